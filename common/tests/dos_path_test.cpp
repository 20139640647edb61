// DOS-style names on the host: which file a name finds, what a new name is called, what it costs.
#include "dos_error.h"
#include "dos_path.h"
#include "io_status.h"
#include "record_file.h"
#include "system_calls.h"
#include "temp_folder.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace mvx {
namespace {

using sys::Call;
using test::Bytes;

// Opens, creates and renames files by DOS-style names in scratch folders on the host, then checks
// the latched status and what is on disk. In the lookup table each file holds its own path, so
// reading one record shows which of several similar names was opened. Other tests count system
// calls or fail one by its number, which ties them to the exact order of the lookup's guesses. The
// tests share process-wide state (working directory, drive variables, call counts, the armed
// fault), so each sets up what it needs just before the call it measures.
constexpr std::uint16_t kSize = 32;

// A file's contents: its own host path (from the scratch folder), padded to one record.
Bytes contentsNaming(const std::string& hostName) {
    Bytes bytes(kSize, 0);
    // The copy is not bounded by the record, so a host name must fit in kSize bytes; the longest
    // in the table, cdrive/bbs/data/AREADIR.1, takes 25 of the 32.
    std::copy(hostName.begin(), hostName.end(), bytes.begin());
    return bytes;
}

std::string namedBy(const Bytes& record) {
    std::string name(record.begin(), record.end());
    // A name that fills the record has no zero byte; find then gives npos and substr keeps all 32
    // characters.
    return name.substr(0, name.find('\0'));
}

class DosPathTest : public test::DataLayerTest {
protected:
    ~DosPathTest() override {
        ::unsetenv("MORVALUX_DRIVE_C");
        ::unsetenv("MORVALUX_DRIVE_D");
    }

    // Makes the files (folders on the way included) in the scratch folder.
    static void lay(const test::TempFolder& scratch, const std::vector<std::string>& files) {
        for (const std::string& file : files) {
            // Makes every parent in turn, outermost first: cdrive/bbs/data/AREADIR.1 makes cdrive,
            // cdrive/bbs and cdrive/bbs/data. Files that share a folder ask for it again, so
            // makeFolder has to accept one that is there.
            for (std::size_t slash = file.find('/'); slash != std::string::npos;
                 slash = file.find('/', slash + 1))
                scratch.makeFolder(file.substr(0, slash));
            // An entry ending in a slash is a folder only: "board/" makes board and writes no
            // file.
            if (file.back() != '/')
                scratch.write(file, contentsNaming(file));
        }
    }
};

// Each case runs in board/ of a fresh scratch folder; "@" in a name stands for
// the scratch folder's host path.
TEST_F(DosPathTest, NamesFindTheFileAnOperatorExpects) {
    struct Case {
        std::string name;
        std::vector<std::string> files; // host names under the scratch folder
        std::string found;              // the file opened, or empty
        std::uint16_t code;             // when none is
    };
    // With several spellings on disk the exact one wins: Area7.3 opens board/Area7.3 although
    // AREA7.3 is there too. A trailing dot means no extension, so "users." never falls back to
    // users.dat. A missing or unmapped folder on the way gives PathNotFound, a missing last part
    // FileNotFound, and a name that ends at a folder AccessDenied.
    const std::vector<Case> cases = {
        {"users.", {"board/USERS"}, "board/USERS", 0},
        {"users.", {"board/users"}, "board/users", 0},
        {"users.", {"board/Users", "board/users.dat"}, "board/Users", 0},
        {"users.", {"board/users.dat", "board/USERS.BAK"}, "", dos::FileNotFound},
        {"USERS", {"board/uSeRs"}, "board/uSeRs", 0},
        {"CONFIG.BBS", {"board/config.bbs"}, "board/config.bbs", 0},
        {"CONFIG.BBS", {"board/Config.Bbs"}, "board/Config.Bbs", 0},
        {"Area7.3", {"board/AREA7.3"}, "board/AREA7.3", 0},
        {"Area7.3", {"board/area7.3", "board/AREA7.30"}, "board/area7.3", 0},
        {"Area7.3", {"board/AREA7.3", "board/Area7.3"}, "board/Area7.3", 0},
        {"aREA7.3", {"board/AREA7.3", "board/aREA7.3", "board/area7.3"}, "board/aREA7.3", 0},
        {"Area7.3", {"board/AREA7.30", "board/AREA7", "board/AREA17.3"}, "", dos::FileNotFound},
        {"DATA\\AREADIR.1", {"board/data/areadir.1"}, "board/data/areadir.1", 0},
        {"data\\areadir.1", {"board/Data/AreaDir.1"}, "board/Data/AreaDir.1", 0},
        {"DATA/AREADIR.1", {"board/DATA/AREADIR.1"}, "board/DATA/AREADIR.1", 0},
        {"DATA\\\\AREADIR.1", {"board/DATA/AREADIR.1"}, "board/DATA/AREADIR.1", 0},
        {"DATA\\AREADIR.1", {"board/DATA/AREADIR.2"}, "", dos::FileNotFound},
        {"DATA\\AREADIR.1", {"board/"}, "", dos::PathNotFound},
        {"DATA\\AREADIR.1", {"board/DATA"}, "", dos::PathNotFound}, // a file, not a folder
        {".\\users.", {"board/USERS"}, "board/USERS", 0},
        {"..\\BOARD\\users.", {"board/USERS"}, "board/USERS", 0},
        {"..\\Other\\Area1.1", {"board/", "OTHER/AREA1.1"}, "OTHER/AREA1.1", 0},
        {"C:\\BBS\\DATA\\AREADIR.1",
         {"board/", "cdrive/bbs/data/AREADIR.1"},
         "cdrive/bbs/data/AREADIR.1",
         0},
        {"c:\\bbs\\data\\areadir.1",
         {"board/", "cdrive/BBS/DATA/AREADIR.1"},
         "cdrive/BBS/DATA/AREADIR.1",
         0},
        {"C:CONFIG.BBS", {"board/", "cdrive/CONFIG.BBS"}, "cdrive/CONFIG.BBS", 0},
        {"D:\\USERS", {"board/USERS"}, "", dos::PathNotFound}, // D: is not mapped
        {"@/BOARD/users.", {"board/USERS"}, "board/USERS", 0},
        {"@\\Board\\Data\\Area7.3", {"board/data/AREA7.3"}, "board/data/AREA7.3", 0},
        {"DATA", {"board/data/"}, "", dos::AccessDenied},
        {"DATA\\", {"board/data/"}, "", dos::AccessDenied},
        {"C:", {"board/", "cdrive/"}, "", dos::AccessDenied},
    };
    for (const Case& c : cases) {
        // A new folder for each case keeps one case's files from answering the next case's name.
        test::TempFolder scratch;
        std::string name = c.name;
        if (name.starts_with("@"))
            name = scratch.path() + name.substr(1);
        SCOPED_TRACE(name);
        lay(scratch, c.files);
        // Relative names start from board, so a case whose file lies elsewhere, or that has none,
        // still lists "board/" to make this step succeed.
        ASSERT_EQ(::chdir(scratch.pathOf("board").c_str()), 0);
        ::setenv("MORVALUX_DRIVE_C", scratch.pathOf("cdrive").c_str(), 1);
        ::unsetenv("MORVALUX_DRIVE_D");

        RecordFile file;
        file.setName(name);
        file.openExisting(kSize);
        // openExisting reports through the latched status, so the code is taken here, before the
        // read below can latch one of its own.
        EXPECT_EQ(takeIoStatus(), c.code);
        if (c.found.empty()) {
            // A failed open must leave the object closed, not half open on some other file.
            EXPECT_EQ(file.state(), RecordFile::State::Closed);
            continue;
        }
        // Success alone would not tell AREA7.3 from Area7.3; the record's contents do.
        Bytes record(kSize, 0);
        file.readRecord(record);
        EXPECT_EQ(takeIoStatus(), 0);
        EXPECT_EQ(namedBy(record), c.found);
        file.close();
    }
}

// The tools' own spellings of a board's files, as the board keeps them,
// cost a stat or two and an open: the folder is never listed for them.
TEST_F(DosPathTest, CommonNamesAreFoundWithoutListingTheFolder) {
    struct Case {
        std::string name;
        std::string onDisk;
        std::uint64_t calls; // stat guesses and the open
    };
    // The guesses are the name as spelled, in upper case, then in lower case, and the open adds
    // one. Area12.3 kept as area12.3 costs three stats and an open, 4 calls. DATA\AREADIR.1 costs
    // one stat for the folder, one for the file and the open, 3 calls.
    const std::vector<Case> cases = {
        {"Area12.3", "Area12.3", 2},     {"Area12.3", "AREA12.3", 3},
        {"Area12.3", "area12.3", 4},     {"users.", "USERS", 3},
        {"CONFIG.BBS", "CONFIG.BBS", 2}, {"DATA\\AREADIR.1", "DATA/AREADIR.1", 3},
    };
    // Fills the folder with AREA0.1 to AREA199.1; none of them matches a name looked up below,
    // whatever its case.
    for (int i = 0; i < 200; ++i)
        folder.write("AREA" + std::to_string(i) + ".1", {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " as " + c.onDisk);
        if (c.onDisk.find('/') != std::string::npos)
            folder.makeFolder(c.onDisk.substr(0, c.onDisk.find('/')));
        // The file is removed again at the end of each pass: a leftover Area12.3 would be found as
        // spelled in the second case, for 2 calls instead of 3.
        folder.write(c.onDisk, Bytes(kSize, 1));
        RecordFile file;
        file.setName(c.name);
        // Reset after the setup and read before close, so that the count covers openExisting
        // alone.
        sys::resetCallCounts();
        file.openExisting(kSize);
        EXPECT_EQ(takeIoStatus(), 0);
        EXPECT_EQ(sys::callCount(), c.calls);
        EXPECT_EQ(sys::callCount(Call::OpenFolder), 0u);
        file.close();
        ::unlink(c.onDisk.c_str());
    }
    // A name in none of those spellings lists the folder once.
    folder.write("aReA500.1", Bytes(kSize, 1));
    RecordFile file;
    file.setName("Area500.1");
    sys::resetCallCounts();
    file.openExisting(kSize);
    EXPECT_EQ(takeIoStatus(), 0);
    EXPECT_EQ(sys::callCount(Call::OpenFolder), 1u);
    // The folder opened for the listing must also be closed, or each such lookup would leak a
    // handle.
    EXPECT_EQ(sys::callCount(Call::CloseFolder), 1u);
    file.close();
}

TEST_F(DosPathTest, NewFilesAreNamedInUpperCaseAndExistingOnesKeepTheirName) {
    folder.makeFolder("data");
    folder.write("Config.bbs", Bytes(5, 1));
    struct Case {
        const char* name;
        std::vector<std::string> entries; // of the scratch folder after create
    };
    RecordFile file;
    // The cases build on each other in one folder, so their order matters: the USERS made by the
    // first is still expected in the lists after it.
    for (const Case& c : {
             // The lists are compared in order, by byte value: capitals come before small letters,
             // and USERINDX before USERS.
             Case{"users.", {"Config.bbs", "USERS", "data"}},
             Case{"userindx", {"Config.bbs", "USERINDX", "USERS", "data"}},
             Case{"CONFIG.BBS", {"Config.bbs", "USERINDX", "USERS", "data"}},
             Case{"Data\\Area7.3", {"Config.bbs", "USERINDX", "USERS", "data"}},
         }) {
        SCOPED_TRACE(c.name);
        file.setName(c.name);
        // For CONFIG.BBS this must empty the existing Config.bbs and not add a second file beside
        // it.
        file.create(kSize);
        file.close();
        EXPECT_EQ(takeIoStatus(), 0);
        EXPECT_EQ(folder.entries(), c.entries);
    }
    EXPECT_TRUE(folder.read("Config.bbs").empty()); // cut, under its own name
    EXPECT_EQ(folder.entries("data"), std::vector<std::string>{"AREA7.3"});

    file.setName("users.");
    // The old name is looked up ignoring case, while the new one is made in upper case like a
    // created file.
    file.renameTo("Users.Old");
    EXPECT_EQ(takeIoStatus(), 0);
    EXPECT_TRUE(folder.exists("USERS.OLD"));
    EXPECT_FALSE(folder.exists("USERS"));
}

TEST_F(DosPathTest, LookupFailuresOtherThanAMissingEntryKeepTheirCode) {
    folder.makeFolder("data");
    folder.write("data/Area7.3", {});
    struct Case {
        const char* name;
        std::uint64_t failingCall;
        std::uint16_t code;
    };
    // DATA is found as data by calls 1 and 2; Missing is then looked for as
    // spelled, in upper and in lower case (3 to 5), then the folder is opened
    // (6) and read (7 on).
    for (const Case c : {Case{"DATA\\Area7.3", 1, dos::GeneralFailure},
                         Case{"DATA\\Area7.3", 2, dos::GeneralFailure},
                         Case{"DATA\\Missing", 5, dos::GeneralFailure},
                         Case{"DATA\\Missing", 6, dos::GeneralFailure},
                         Case{"DATA\\Missing", 7, dos::GeneralFailure}}) {
        SCOPED_TRACE(std::string(c.name) + " call " + std::to_string(c.failingCall));
        RecordFile file;
        file.setName(c.name);
        sys::resetCallCounts();
        // The number counts calls from the reset above, starting at 1, so a change in the lookup's
        // guesses moves every case here.
        sys::armFault({sys::FaultMode::FailOnce, c.failingCall, EIO});
        file.openExisting(kSize);
        // Disarmed at once, so a fault that was not reached cannot strike a later call.
        sys::disarmFault();
        EXPECT_EQ(takeIoStatus(), c.code);
    }
}

TEST(DosNames, DriveLettersAndCaseFolding) {
    EXPECT_EQ(driveLetterOf("c:\\BBS"), 'C');
    EXPECT_EQ(driveLetterOf("Z:"), 'Z');
    // Only a letter followed by a colon is a drive: a digit, a plain name or a letter alone gives
    // 0.
    EXPECT_EQ(driveLetterOf("1:\\X"), 0);
    EXPECT_EQ(driveLetterOf("USERS"), 0);
    EXPECT_EQ(driveLetterOf("C"), 0);
    EXPECT_TRUE(sameNameIgnoringCase("Area7.3", "AREA7.3"));
    // A name that is merely the beginning of the other is not the same name.
    EXPECT_FALSE(sameNameIgnoringCase("Area7.3", "AREA7.30"));
    EXPECT_FALSE(sameNameIgnoringCase("USERS", "USERT"));
    ::setenv("MORVALUX_DRIVE_Q", "", 1);
    EXPECT_EQ(driveFolder('q'), "");
    ::setenv("MORVALUX_DRIVE_Q", "/srv/bbs", 1);
    // The new value shows at once, so the variable is read at each call and not cached; the letter
    // may be given in lower case.
    EXPECT_EQ(driveFolder('q'), "/srv/bbs");
    ::unsetenv("MORVALUX_DRIVE_Q");
    // With the variable gone the drive is unmapped, which fails even a lookup for creating a file.
    EXPECT_EQ(resolveDosPath("Q:\\USERS", Lookup::ForCreate).code, dos::PathNotFound);
}

} // namespace
} // namespace mvx
