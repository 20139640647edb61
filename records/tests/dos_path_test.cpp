// DOS-style names on the host: which file a name finds, what a new name is called, what it costs.
#include "dos_error.h"
#include "dos_path.h"
#include "file_entries.h"
#include "folder_names.h"
#include "io_status.h"
#include "record_file.h"
#include "system_calls.h"
#include "temp_folder.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace mvx {
namespace {

using sys::Call;
using test::Bytes;

constexpr std::uint16_t kSize = 32;

// A file's contents: its own host path (from the scratch folder), padded to one record.
Bytes contentsNaming(const std::string& hostName) {
    Bytes bytes(kSize, 0);
    std::copy(hostName.begin(), hostName.end(), bytes.begin());
    return bytes;
}

std::string namedBy(const Bytes& record) {
    std::string name(record.begin(), record.end());
    return name.substr(0, name.find('\0'));
}

class DosPathTest : public test::DataLayerTest {
protected:
    // Whether two of the files differ only in case.
    static bool spellsANameTwice(const std::vector<std::string>& files) {
        for (std::size_t i = 0; i < files.size(); ++i)
            for (std::size_t j = i + 1; j < files.size(); ++j)
                if (files[i] != files[j] && sameNameIgnoringCase(files[i], files[j]))
                    return true;
        return false;
    }

    ~DosPathTest() override {
        test::unsetEnvironment("MORVALUX_DRIVE_M");
        test::unsetEnvironment("MORVALUX_DRIVE_D");
    }

    // Makes the files (folders on the way included) in the scratch folder.
    static void lay(const test::TempFolder& scratch, const std::vector<std::string>& files) {
        for (const std::string& file : files) {
            for (std::size_t slash = file.find('/'); slash != std::string::npos;
                 slash = file.find('/', slash + 1))
                scratch.makeFolder(file.substr(0, slash));
            if (file.back() != '/')
                scratch.write(file, contentsNaming(file));
        }
    }
};

// Each case runs in board/ of a fresh scratch folder; "@" in a name stands for
// the scratch folder's host path.
TEST_F(DosPathTest, NamesFindTheFileAnOperatorExpects) {
    // Where the file system ignores case, the cases that need two spellings
    // of one name on disk cannot be laid out; the others hold there too.
    const bool spellingsApart = test::foldersTellCaseApart();
    struct Case {
        std::string name;
        std::vector<std::string> files; // host names under the scratch folder
        std::string found;              // the file opened, or empty
        std::uint16_t code;             // when none is
    };
    const std::vector<Case> cases = {
        {"users.", {"board/USERS"}, "board/USERS", 0},
        {"users.", {"board/users"}, "board/users", 0},
        {"users.", {"board/Users", "board/users.dat"}, "board/Users", 0},
        {"users.", {"board/users.dat", "board/USERS.BAK"}, "", dos::kFileNotFound},
        {"USERS", {"board/uSeRs"}, "board/uSeRs", 0},
        {"CONFIG.BBS", {"board/config.bbs"}, "board/config.bbs", 0},
        {"CONFIG.BBS", {"board/Config.Bbs"}, "board/Config.Bbs", 0},
        {"Area7.3", {"board/AREA7.3"}, "board/AREA7.3", 0},
        {"Area7.3", {"board/area7.3", "board/AREA7.30"}, "board/area7.3", 0},
        {"Area7.3", {"board/AREA7.3", "board/Area7.3"}, "board/Area7.3", 0},
        {"Area7.3", {"board/AREA7.3", "board/area7.3"}, "", dos::kAccessDenied}, // neither exact
        {"USERS", {"board/USERS", "board/users"}, "board/USERS", 0},
        {"users.", {"board/USERS", "board/users"}, "board/users", 0}, // "users." is "users"
        {"users.", {"board/Users", "board/USERS"}, "", dos::kAccessDenied},
        {"users.", {"board/Users", "board/USERS.TMP"}, "board/Users", 0},
        {"DATA\\AREADIR.1",
         {"board/data/AREADIR.1", "board/Data/AREADIR.1"},
         "",
         dos::kAccessDenied},
        {"aREA7.3", {"board/AREA7.3", "board/aREA7.3", "board/area7.3"}, "board/aREA7.3", 0},
        {"Area7.3", {"board/AREA7.30", "board/AREA7", "board/AREA17.3"}, "", dos::kFileNotFound},
        {"DATA\\AREADIR.1", {"board/data/areadir.1"}, "board/data/areadir.1", 0},
        {"data\\areadir.1", {"board/Data/AreaDir.1"}, "board/Data/AreaDir.1", 0},
        {"DATA/AREADIR.1", {"board/DATA/AREADIR.1"}, "board/DATA/AREADIR.1", 0},
        {"DATA\\\\AREADIR.1", {"board/DATA/AREADIR.1"}, "board/DATA/AREADIR.1", 0},
        {"DATA\\AREADIR.1", {"board/DATA/AREADIR.2"}, "", dos::kFileNotFound},
        {"DATA\\AREADIR.1", {"board/"}, "", dos::kPathNotFound},
        {"DATA\\AREADIR.1", {"board/DATA"}, "", dos::kPathNotFound}, // a file, not a folder
        {".\\users.", {"board/USERS"}, "board/USERS", 0},
        {"..\\BOARD\\users.", {"board/USERS"}, "board/USERS", 0},
        {"..\\Other\\Area1.1", {"board/", "OTHER/AREA1.1"}, "OTHER/AREA1.1", 0},
        {"M:\\BBS\\DATA\\AREADIR.1",
         {"board/", "mdrive/bbs/data/AREADIR.1"},
         "mdrive/bbs/data/AREADIR.1",
         0},
        {"m:\\bbs\\data\\areadir.1",
         {"board/", "mdrive/BBS/DATA/AREADIR.1"},
         "mdrive/BBS/DATA/AREADIR.1",
         0},
        {"M:CONFIG.BBS", {"board/", "mdrive/CONFIG.BBS"}, "mdrive/CONFIG.BBS", 0},
#ifndef _WIN32
        {"D:\\USERS", {"board/USERS"}, "", dos::kPathNotFound}, // D: is not mapped
#endif
        {"@/BOARD/users.", {"board/USERS"}, "board/USERS", 0},
        {"@\\Board\\Data\\Area7.3", {"board/data/AREA7.3"}, "board/data/AREA7.3", 0},
        {"DATA", {"board/data/"}, "", dos::kAccessDenied},
        {"DATA\\", {"board/data/"}, "", dos::kAccessDenied},
        {"M:", {"board/", "mdrive/"}, "", dos::kAccessDenied},
    };
    for (const Case& c : cases) {
        if (!spellingsApart && spellsANameTwice(c.files))
            continue;
        test::TempFolder scratch;
        std::string name = c.name;
        if (name.starts_with("@"))
            name = scratch.path() + name.substr(1);
        SCOPED_TRACE(name);
        lay(scratch, c.files);
        ASSERT_EQ(::chdir(scratch.pathOf("board").c_str()), 0);
        test::setEnvironment("MORVALUX_DRIVE_M", scratch.pathOf("mdrive").c_str());
        test::unsetEnvironment("MORVALUX_DRIVE_D");

        RecordFile file;
        file.setName(name);
        file.openExisting(kSize);
        EXPECT_EQ(takeIoStatus(), c.code);
        if (c.found.empty()) {
            EXPECT_EQ(file.state(), RecordFile::State::Closed);
            continue;
        }
        Bytes record(kSize, 0);
        file.readRecord(record);
        EXPECT_EQ(takeIoStatus(), 0);
        EXPECT_EQ(namedBy(record), c.found);
        file.close();
    }
}

// A name spelt as the board spells it costs a stat per component and the
// open; any other spelling has its folder listed, the first time in a run,
// to be sure that only one entry matches it.
TEST_F(DosPathTest, ExactSpellingsCostAStatAndOthersOneListing) {
    // Where the file system itself ignores case, every spelling costs one stat.
    if (!test::foldersTellCaseApart())
        GTEST_SKIP() << "this file system cannot hold two spellings of one name";
    struct Case {
        std::string name;
        std::string onDisk;
        std::uint64_t stats;
        std::uint64_t listings;
    };
    const std::vector<Case> cases = {
        {"AREA12.3", "AREA12.3", 1, 0},
        {"CONFIG.BBS", "CONFIG.BBS", 1, 0},
        {"users.", "users", 1, 0},
        {"DATA\\AREADIR.1", "DATA/AREADIR.1", 2, 0},
        {"Area12.3", "AREA12.3", 2, 1},
        {"USERS", "users", 2, 1},
        {"data\\areadir.1", "DATA/AREADIR.1", 4, 2},
    };
    for (int i = 0; i < 200; ++i)
        folder.write("AREA" + std::to_string(i) + ".1", {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " as " + c.onDisk);
        forgetFolderNames(); // each case is a run of its own, on files laid by another hand
        if (c.onDisk.find('/') != std::string::npos)
            folder.makeFolder(c.onDisk.substr(0, c.onDisk.find('/')));
        folder.write(c.onDisk, Bytes(kSize, 1));
        RecordFile file;
        file.setName(c.name);
        sys::resetCallCounts();
        file.openExisting(kSize);
        EXPECT_EQ(takeIoStatus(), 0);
        // The last name's is an lstat: the open follows no link there.
        EXPECT_EQ(sys::callCount(Call::PathFacts) + sys::callCount(Call::LinkFacts), c.stats);
        EXPECT_EQ(sys::callCount(Call::OpenFolder), c.listings);
        EXPECT_EQ(sys::callCount(Call::CloseFolder), c.listings);
        EXPECT_EQ(sys::callCount(Call::Open), 1u);
        file.close();
        ::unlink(c.onDisk.c_str());
    }
}

// Two entries that match a name without regard to case, neither spelt as
// asked: every operation refuses the name with 5 and leaves both as they
// are, and the clash names the two; a lookup that meets none clears it.
TEST_F(DosPathTest, TwoSpellingsNeitherExactAreRefusedAndNamed) {
    if (!test::foldersTellCaseApart())
        GTEST_SKIP() << "this file system cannot hold two spellings of one name";
    folder.makeFolder("data");
    folder.makeFolder("Data");
    folder.write("Users", Bytes(kSize, 1));
    folder.write("users", Bytes(kSize, 2));
    folder.write("OTHER", Bytes(kSize, 3));
    struct Case {
        const char* operation;
        std::function<void()> run;
        NameClash clash;
    };
    const NameClash users{"USERS", "Users", "users"};
    const NameClash data{"DATA", "Data", "data"};
    const std::vector<Case> cases = {
        {"openExisting",
         [] {
             RecordFile f;
             f.setName("USERS");
             f.openExisting(kSize);
         },
         users},
        {"create",
         [] {
             RecordFile f;
             f.setName("USERS.");
             f.create(kSize);
         },
         users},
        {"createNew",
         [] {
             RecordFile f;
             f.setName("USERS");
             f.createNew(kSize);
         },
         users},
        {"erase",
         [] {
             RecordFile f;
             f.setName("USERS");
             f.erase();
         },
         users},
        {"renameTo",
         [] {
             RecordFile f;
             f.setName("OTHER");
             f.renameTo("USERS");
         },
         users},
        {"a folder on the way",
         [] {
             RecordFile f;
             f.setName("DATA\\NEW");
             f.create(kSize);
         },
         data},
        {"removeEntry", [] { removeEntry("USERS"); }, users},
        {"replaceEntry", [] { replaceEntry("OTHER", "USERS"); }, users},
        {"openReadOnly",
         [] {
             RecordFile f;
             f.setName("USERS");
             f.openReadOnly(kSize);
         },
         users},
        {"checkWritable", [] { checkWritable("USERS"); }, users},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        c.run();
        EXPECT_EQ(takeIoStatus(), dos::kAccessDenied);
        ASSERT_TRUE(lastNameClash().has_value());
        EXPECT_EQ(*lastNameClash(), c.clash);
        EXPECT_EQ(folder.entries(),
                  (std::vector<std::string>{"Data", "OTHER", "Users", "data", "users"}));
        EXPECT_EQ(folder.read("Users"), Bytes(kSize, 1));
        EXPECT_EQ(folder.read("users"), Bytes(kSize, 2));
        EXPECT_EQ(folder.entries("data"), std::vector<std::string>{});
    }
    EXPECT_EQ(describeClash(users), "USERS matches both Users and users");
    EXPECT_EQ(resolveDosPath("OTHER", Lookup::Existing).code, 0);
    EXPECT_FALSE(lastNameClash().has_value());
}

TEST_F(DosPathTest, NewFilesAreNamedInUpperCaseAndExistingOnesKeepTheirName) {
    folder.makeFolder("data");
    folder.write("Config.bbs", Bytes(5, 1));
    struct Case {
        const char* name;
        std::vector<std::string> entries; // of the scratch folder after create
    };
    RecordFile file;
    for (const Case& c : {
             Case{"users.", {"Config.bbs", "USERS", "data"}},
             Case{"userindx", {"Config.bbs", "USERINDX", "USERS", "data"}},
             Case{"CONFIG.BBS", {"Config.bbs", "USERINDX", "USERS", "data"}},
             Case{"Data\\Area7.3", {"Config.bbs", "USERINDX", "USERS", "data"}},
         }) {
        SCOPED_TRACE(c.name);
        file.setName(c.name);
        file.create(kSize);
        file.close();
        EXPECT_EQ(takeIoStatus(), 0);
        EXPECT_EQ(folder.entries(), c.entries);
    }
    EXPECT_TRUE(folder.read("Config.bbs").empty()); // cut, under its own name
    EXPECT_EQ(folder.entries("data"), std::vector<std::string>{"AREA7.3"});

    file.setName("users.");
    file.renameTo("Users.Old");
    EXPECT_EQ(takeIoStatus(), 0);
    EXPECT_TRUE(folder.exists("USERS.OLD"));
    EXPECT_FALSE(folder.exists("USERS"));
}

TEST_F(DosPathTest, LookupFailuresOtherThanAMissingEntryKeepTheirCode) {
    folder.makeFolder("data");
    folder.write("data/Area7.3", {});
    // On any host: whichever call of a lookup fails, the name is not taken
    // for missing, and a failure before the file is open leaves none open.
    for (const char* name : {"DATA\\Area7.3", "DATA\\Missing", "data\\area7.3"}) {
        forgetFolderNames(); // each lookup below is the first of a run
        sys::resetCallCounts();
        {
            RecordFile file;
            file.setName(name);
            file.openExisting(kSize);
            file.close(); // going away, a RecordFile would leave its handle open
            takeIoStatus();
        }
        const std::uint64_t calls = sys::callCount();
        for (std::uint64_t failing = 1; failing <= calls; ++failing) {
            SCOPED_TRACE(std::string(name) + " call " + std::to_string(failing));
            RecordFile file;
            file.setName(name);
            forgetFolderNames();
            sys::resetCallCounts();
            sys::armFault({sys::FaultMode::FailOnce, failing, sys::errorFromName("EIO")});
            file.openExisting(kSize);
            sys::disarmFault();
            const std::uint16_t code = takeIoStatus();
            EXPECT_NE(code, dos::kPathNotFound);
            if (std::string_view(name).ends_with("Missing"))
                EXPECT_TRUE(code == dos::kGeneralFailure || code == dos::kFileNotFound) << code;
            else
                EXPECT_TRUE(code == dos::kGeneralFailure || code == 0) << code;
            EXPECT_EQ(code == 0, file.state() != RecordFile::State::Closed);
            file.close();
            takeIoStatus();
        }
    }
}

TEST_F(DosPathTest, EachFailingCallOfALookupOfAnotherSpellingKeepsItsCode) {
    if (!test::foldersTellCaseApart())
        GTEST_SKIP() << "the calls counted are those of a file system that tells case apart";
    folder.makeFolder("data");
    folder.write("data/Area7.3", {});
    struct Case {
        const char* name;
        std::uint64_t failingCall;
        std::uint16_t code;
    };
    // DATA is not spelt so: the stat (1) misses, the folder is opened (2),
    // read (3, 4 its end) and closed (5), and data found by a stat (6); then
    // Area7.3 by a stat (7), or Missing missed by one (7) and its folder
    // opened (8) and read (9). The close of a listing read to its end may
    // fail without harm.
    for (const Case c :
         {Case{"DATA\\Area7.3", 1, dos::kGeneralFailure},
          Case{"DATA\\Area7.3", 2, dos::kGeneralFailure},
          Case{"DATA\\Area7.3", 3, dos::kGeneralFailure}, Case{"DATA\\Area7.3", 5, 0},
          Case{"DATA\\Area7.3", 6, dos::kGeneralFailure},
          Case{"DATA\\Area7.3", 7, dos::kGeneralFailure},
          Case{"DATA\\Missing", 7, dos::kGeneralFailure},
          Case{"DATA\\Missing", 8, dos::kGeneralFailure},
          Case{"DATA\\Missing", 9, dos::kGeneralFailure}}) {
        SCOPED_TRACE(std::string(c.name) + " call " + std::to_string(c.failingCall));
        RecordFile file;
        file.setName(c.name);
        forgetFolderNames();
        sys::resetCallCounts();
        sys::armFault({sys::FaultMode::FailOnce, c.failingCall, sys::errorFromName("EIO")});
        file.openExisting(kSize);
        sys::disarmFault();
        EXPECT_EQ(takeIoStatus(), c.code);
    }
}

// The board's names are code page 437 (Ö is 0x99, ö 0x94, Ä 0x8E, á 0xA0); the host spells its
// names in UTF-8. Letters that code page 437 holds in both cases match either case, as DOS
// upper-cases names; a letter without a capital there matches only itself.
TEST_F(DosPathTest, BoardBytesAboveAsciiFindTheHostsSpelling) {
#ifdef _WIN32
    GTEST_SKIP() << "the test's own files are made with narrow names, which Windows reads in its "
                    "ANSI code page, not as the UTF-8 the seam gives it";
#endif
    const bool spellingsApart = test::foldersTellCaseApart();
    struct Case {
        std::string name; // the board's bytes
        std::vector<std::string> files;
        std::string found;
        std::uint16_t code;
    };
    const std::vector<Case> cases = {
        {"D\x99S\\AREADIR.1", {"board/DÖS/AREADIR.1"}, "board/DÖS/AREADIR.1", 0},
        {"d\x94s\\areadir.1", {"board/DÖS/AREADIR.1"}, "board/DÖS/AREADIR.1", 0},
        {"D\x99S\\AREADIR.1", {"board/dös/AREADIR.1"}, "board/dös/AREADIR.1", 0},
        {"M\x8EIL\\EMAIL", {"board/MäIL/EMAIL"}, "board/MäIL/EMAIL", 0},
        {"\x99", {"board/Ö"}, "board/Ö", 0},
        {"\x94", {"board/ö"}, "board/ö", 0}, // exact
        {"\x99", {"board/Ö", "board/ö"}, "board/Ö", 0},
        {"\x8E", {"board/Ö", "board/ö"}, "", dos::kFileNotFound},
        {"\xA0REA\\X", {"board/AREA/X"}, "", dos::kPathNotFound}, // á is no A
        {"\xA0REA\\X", {"board/áREA/X"}, "board/áREA/X", 0},
        {"D\x99S\\AREADIR.1", {"board/DOS/AREADIR.1"}, "", dos::kPathNotFound},
        {"\x94", {"board/Ö", "board/ÖÖ"}, "board/Ö", 0},
#ifndef _WIN32
        // A board copied from a DOS disk by a tool that kept the bytes as they were.
        {"D\x99S\\AREADIR.1", {"board/D\x99S/AREADIR.1"}, "board/D\x99S/AREADIR.1", 0},
        {"D\x99S\\AREADIR.1",
         {"board/D\x99S/AREADIR.1", "board/DÖS/AREADIR.1"},
         "board/DÖS/AREADIR.1",
         0},
        {"d\x94s\\AREADIR.1", {"board/D\x99S/AREADIR.1"}, "", dos::kPathNotFound}, // exact only
#endif
    };
    for (const Case& c : cases) {
        if (!spellingsApart && spellsANameTwice(c.files))
            continue;
        SCOPED_TRACE(c.files.front() + " for " + c.name);
        test::TempFolder scratch;
        lay(scratch, c.files);
        ASSERT_EQ(::chdir(scratch.pathOf("board").c_str()), 0);
        forgetFolderNames();
        RecordFile file;
        file.setName(c.name);
        file.openExisting(kSize);
        EXPECT_EQ(takeIoStatus(), c.code);
        if (c.found.empty())
            continue;
        Bytes record(kSize, 0);
        file.readRecord(record);
        EXPECT_EQ(takeIoStatus(), 0);
        EXPECT_EQ(namedBy(record), c.found);
        file.close();
    }
}

// A new name is made in upper case as the host spells it: the letters of code page 437 that
// have a capital there take it, the others stay as they are.
// The folder is listed through the seam, which gives UTF-8 on either host.
TEST_F(DosPathTest, NewBoardNamesAboveAsciiAreMadeInTheHostsSpelling) {
    struct Case {
        const char* name;
        const char* made;
    };
    for (const Case& c :
         {Case{"n\x94tig.dat", "NÖTIG.DAT"}, Case{"\x87\x81\x91", "ÇÜÆ"}, Case{"\xA0\xE1", "áß"}}) {
        SCOPED_TRACE(c.made);
        RecordFile file;
        file.setName(c.name);
        file.create(kSize);
        file.close();
        EXPECT_EQ(takeIoStatus(), 0);
        std::vector<std::string> listed;
        EXPECT_EQ(listFolder("",
                             [&listed](std::string&& name) {
                                 listed.push_back(std::move(name));
                                 return true;
                             }),
                  0);
        EXPECT_NE(std::find(listed.begin(), listed.end(), c.made), listed.end());
        const HostPath again = resolveDosPath(c.name, Lookup::Existing);
        EXPECT_EQ(again.code, 0);
#ifndef _WIN32 // Windows finds the name as asked, its file system ignoring case
        EXPECT_EQ(again.path, c.made);
#endif
    }
}

TEST(DosNames, DriveLettersAndCaseFolding) {
    EXPECT_EQ(driveLetterOf("c:\\BBS"), 'C');
    EXPECT_EQ(driveLetterOf("Z:"), 'Z');
    EXPECT_EQ(driveLetterOf("1:\\X"), 0);
    EXPECT_EQ(driveLetterOf("USERS"), 0);
    EXPECT_EQ(driveLetterOf("C"), 0);
    EXPECT_TRUE(sameNameIgnoringCase("Area7.3", "AREA7.3"));
    EXPECT_FALSE(sameNameIgnoringCase("Area7.3", "AREA7.30"));
    EXPECT_FALSE(sameNameIgnoringCase("USERS", "USERT"));
    struct Fold {
        const char* a;
        const char* b;
        bool same;
    };
    for (const Fold& f : {Fold{"dös", "DÖS", true}, Fold{"çüéäåæñ", "ÇÜÉÄÅÆÑ", true},
                          Fold{"á", "Á", false}, Fold{"ÿ", "Ÿ", false}, Fold{"ö", "Ä", false},
                          Fold{"\xB6", "\x96", false}}) { // continuation bytes alone fold not
        SCOPED_TRACE(std::string(f.a) + " and " + f.b);
        EXPECT_EQ(sameNameIgnoringCase(f.a, f.b), f.same);
        EXPECT_EQ(sameNameIgnoringCase(f.b, f.a), f.same);
    }
    test::setEnvironment("MORVALUX_DRIVE_Q", "");
    EXPECT_EQ(driveFolder('q'), "");
    test::setEnvironment("MORVALUX_DRIVE_Q", "/srv/bbs");
    EXPECT_EQ(driveFolder('q'), "/srv/bbs");
    test::unsetEnvironment("MORVALUX_DRIVE_Q");
    EXPECT_EQ(resolveDosPath("Q:\\USERS", Lookup::ForCreate).code, dos::kPathNotFound);
}

// The advice for an unmapped drive is the host's way of mapping one; a
// mapped letter, and on Windows a drive the host has, is no unmapped drive.
TEST(DosNames, AnUnmappedDriveIsAdvisedTheHostsWayOfMappingIt) {
    test::unsetEnvironment("MORVALUX_DRIVE_Q");
    EXPECT_TRUE(driveUnmapped('q'));
    test::setEnvironment("MORVALUX_DRIVE_Q", "/srv/bbs");
    EXPECT_FALSE(driveUnmapped('Q'));
    test::unsetEnvironment("MORVALUX_DRIVE_Q");
#ifdef _WIN32
    EXPECT_FALSE(driveUnmapped('C'));
    EXPECT_EQ(driveMappingAdvice('q'),
              "map it, e.g. subst Q: C:\\boards\\main or net use Q: \\\\server\\board");
#else
    EXPECT_EQ(driveMappingAdvice('q'), "set MORVALUX_DRIVE_Q");
#endif
}

} // namespace
} // namespace mvx
