// The folders' name index: listed once per run, kept true by the run's own changes, and safe when
// another hand changes a folder.
#include "board_lock.h"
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

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace mvx {
namespace {

using sys::Call;

namespace fs = std::filesystem;

constexpr std::uint16_t kSize = 8;

TEST(FolderNames, MatchesEverySpellingInByteOrderAndKeepsEachNameOnce) {
    FolderNames names;
    // A listing's names come in any order; those added later go into their place.
    for (const char* name : {"area7.3", "ZZZ", "AREA7.30", "Area7.3", "Area7.3"})
        names.append(name);
    names.putInOrder();
    for (const char* name : {"AREA7", "AREA7.3", "Area7.3", "\xC9TE", "\xE9TE", "ZZZ"})
        names.add(name);
    EXPECT_EQ(names.size(), 8u);
    struct Case {
        const char* asked;
        std::vector<std::string> found;
    };
    const std::vector<Case> cases = {
        {"AREA7.3", {"AREA7.3", "Area7.3", "area7.3"}},
        {"aREA7.30", {"AREA7.30"}},
        {"area7", {"AREA7"}},
        {"AREA7.", {}},
        {"\xC9te", {"\xC9TE"}}, // DOS folds ASCII letters only
        {"zz", {}},
        {"ZZZZ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(names.matching(c.asked), c.found);
    }
    names.remove("AREA7.3");
    names.remove("area7.30"); // not an entry's spelling: nothing goes
    EXPECT_EQ(names.matching("area7.3"), (std::vector<std::string>{"Area7.3", "area7.3"}));
    EXPECT_EQ(names.matching("area7.30"), std::vector<std::string>{"AREA7.30"});
    names.add("AREA7.3");
    EXPECT_EQ(names.matching("area7.3"),
              (std::vector<std::string>{"AREA7.3", "Area7.3", "area7.3"}));
}

class FolderIndexTest : public test::DataLayerTest {
protected:
    void SetUp() override {
        if (!test::foldersTellCaseApart())
            GTEST_SKIP() << "this file system matches every spelling itself: no index is kept";
    }
    ~FolderIndexTest() override { sys::restoreRealTable(); }

    static std::uint64_t listings() { return sys::callCount(Call::OpenFolder); }
    // A lookup's stats, a final link followed or not.
    static std::uint64_t stats() {
        return sys::callCount(Call::PathFacts) + sys::callCount(Call::LinkFacts);
    }
};

// What a lookup answers, for comparing one made with the index against one made afresh.
struct Answer {
    std::uint16_t code;
    std::string path;
    std::optional<NameClash> clash;
    bool operator==(const Answer&) const = default;
};

Answer answerFor(const std::string& name) {
    const HostPath host = resolveDosPath(name, Lookup::Existing);
    return {host.code, host.path, host.clash};
}

// A board of 200 file lists spelt as the board spells them, in two folders: each folder is
// listed once, by the first name not found as asked, and never again in the run.
TEST_F(FolderIndexTest, FoldedLookupsAfterTheFirstInAFolderCostNoListing) {
    folder.makeFolder("data");
    constexpr int kLists = 200;
    for (int k = 1; k <= kLists; ++k) {
        folder.write("Area" + std::to_string(k) + ".1", test::Bytes(kSize, 1));
        folder.write("data/area" + std::to_string(k) + ".2", test::Bytes(kSize, 2));
    }
    folder.write("Users", {});
    folder.write("users", {});

    sys::resetCallCounts();
    EXPECT_EQ(answerFor("Area7.1").path, "Area7.1"); // spelt as on disk: one stat
    EXPECT_EQ(stats(), 1u);
    EXPECT_EQ(listings(), 0u);

    // The first folded lookup in each folder lists it: the board's folder, then data.
    EXPECT_EQ(answerFor("AREA1.1").path, "Area1.1");
    EXPECT_EQ(answerFor("DATA\\AREA1.2").path, "data/area1.2");
    EXPECT_EQ(listings(), 2u);
    const std::uint64_t entriesRead = sys::callCount(Call::ReadFolder);

    sys::resetCallCounts();
    for (int k = 1; k <= kLists; ++k) {
        const std::string n = std::to_string(k);
        SCOPED_TRACE(n);
        RecordFile list;
        list.setName("AREA" + n + ".1");
        list.openExisting(kSize);
        EXPECT_EQ(takeIoStatus(), 0);
        list.close();
        EXPECT_EQ(answerFor("data\\AREA" + n + ".2").path, "data/area" + n + ".2");
    }
    EXPECT_EQ(answerFor("AREA201.1").code, dos::kFileNotFound);
    EXPECT_EQ(answerFor("users.").path, "users"); // spelt as asked: it wins over Users
    // Two spellings, neither as asked, are refused from the index as from a listing.
    const Answer clash = answerFor("USERS");
    EXPECT_EQ(clash.code, dos::kAccessDenied);
    EXPECT_EQ(clash.clash, (NameClash{"USERS", "Users", "users"}));
    EXPECT_EQ(listings(), 0u);
    EXPECT_EQ(sys::callCount(Call::ReadFolder), 0u);
    // A name not spelt as asked costs the stat that misses it and the stat of the entry found:
    // two for each list opened, and for the name in data after the stat of data, spelt as on
    // disk; one for each of the last three.
    EXPECT_EQ(stats(), 5u * kLists + 3);
    EXPECT_EQ(sys::callCount(Call::Open), static_cast<std::uint64_t>(kLists));
    // The two listings read the lists, data, Users and users, and each its end.
    EXPECT_EQ(entriesRead, 2u * kLists + 3 + 2);
}

// Each change the run makes through the record layer is in the index at once: every lookup after
// it answers as a fresh listing would, and lists nothing.
TEST_F(FolderIndexTest, TheRunsOwnChangesAreSeenAtOnce) {
    struct Case {
        const char* change;
        std::function<void()> run;
        const char* nowFound; // asked in another spelling than the entry's
        const char* nowGone;
        bool listsAgain; // a failed request may have done its work: the folder is listed again
    };
    // A stand-in open that makes the file and then reports a failure.
    static const auto kOpenThenFail = [](const char* path, sys::OpenMode mode,
                                         sys::FileHandle& handle) {
        if (const sys::HostError error = sys::realTable().open(path, mode, handle))
            return error;
        sys::realTable().close(handle);
        return sys::errorFromName("EIO");
    };
    const std::vector<Case> cases = {
        {"create",
         [] {
             RecordFile f;
             f.setName("new.tmp");
             f.create(kSize);
             f.close();
         },
         "new.tmp", nullptr, false},
        {"createNew",
         [] {
             RecordFile f;
             f.setName("Fresh.Tmp");
             f.createNew(kSize);
             f.close();
         },
         "fresh.tmp", nullptr, false},
        {"erase",
         [] {
             RecordFile f;
             f.setName("AREA2.1");
             f.erase();
         },
         nullptr, "area2.1", false},
        {"renameTo",
         [] {
             RecordFile f;
             f.setName("AREA3.1");
             f.renameTo("moved.1");
         },
         "Moved.1", "AREA3.1", false},
        {"replaceEntry over another", [] { replaceEntry("AREA4.1", "AREA1.1"); }, "area1.1",
         "AREA4.1", false},
        {"removeEntry of one of two spellings", [] { removeEntry("users"); }, "USERS", nullptr,
         false},
        {"linkEntry", [] { linkEntry("AREA2.1", "second.1"); }, "Second.1", nullptr, false},
        {"a lock file made",
         [] {
             BoardLock lock;
             EXPECT_EQ(lock.acquire("areas.lck"), LockResult::Held);
         },
         "Areas.Lck", nullptr, false},
        {"a create that failed after making the file",
         [] {
             sys::table().open = kOpenThenFail;
             RecordFile f;
             f.setName("FAILED.TMP");
             f.create(kSize);
             sys::restoreRealTable();
         },
         "failed.tmp", nullptr, true},
    };
    // The names made by the cases are asked in other spellings than the upper case they are made
    // in, so that only the index can find them.
    const std::vector<std::string> asked = {"AREA1.1", "AREA2.1",   "area3.1",    "AREA4.1",
                                            "new.tmp", "fresh.tmp", "Moved.1",    "USERS",
                                            "users.",  "areas.lck", "failed.tmp", "Second.1"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        const test::TempFolder scratch;
        for (const char* name : {"Area1.1", "Area2.1", "Area3.1", "Area4.1", "Users", "users"})
            scratch.write(name, test::Bytes(kSize, 1));
        answerFor("AREA1.1"); // the index of the board's folder is made
        c.run();
        takeIoStatus();

        sys::resetCallCounts();
        std::vector<Answer> withIndex;
        for (const std::string& name : asked)
            withIndex.push_back(answerFor(name));
        EXPECT_EQ(listings() > 0, c.listsAgain);
        forgetFolderNames();
        for (std::size_t i = 0; i < asked.size(); ++i) {
            SCOPED_TRACE(asked[i]);
            EXPECT_EQ(withIndex[i], answerFor(asked[i]));
        }
        if (c.nowFound != nullptr) {
            EXPECT_EQ(answerFor(c.nowFound).code, 0) << c.nowFound;
        }
        if (c.nowGone != nullptr) {
            EXPECT_EQ(answerFor(c.nowGone).code, dos::kFileNotFound) << c.nowGone;
        }
    }
}

// One folder reached by two paths has two indexes: a change made through one path is seen
// through the other, since a change drops the index of every other folder.
TEST_F(FolderIndexTest, AChangeIsSeenThroughAnotherPathToTheFolder) {
    folder.makeFolder("data");
    folder.write("data/Area1.2", test::Bytes(kSize, 1));
    fs::create_directory_symlink("data", folder.pathOf("Alias"));
    EXPECT_EQ(answerFor("DATA\\AREA1.2").path, "data/Area1.2");
    EXPECT_EQ(answerFor("ALIAS\\AREA1.2").path, "Alias/Area1.2");
    RecordFile made;
    made.setName("data\\new.tmp");
    made.create(kSize);
    made.close();
    EXPECT_EQ(takeIoStatus(), 0);
    EXPECT_EQ(answerFor("alias\\New.Tmp").path, "Alias/NEW.TMP");
    made.erase();
    EXPECT_EQ(answerFor("ALIAS\\new.tmp").code, dos::kFileNotFound);
}

// Another hand changing the folder after it was listed: an entry of the index that has gone
// has the folder listed afresh, so that no lookup takes what is not there; a dangling link the
// index holds is not found, as without the index, and lists nothing again.
TEST_F(FolderIndexTest, AnEntryGoneSinceTheListingHasTheFolderListedAfresh) {
    for (const char* name : {"Area1.1", "Area5.1", "Area6.1"})
        folder.write(name, test::Bytes(kSize, 1));
    fs::create_symlink("nowhere", folder.pathOf("Area7.1"));
    EXPECT_EQ(answerFor("AREA1.1").code, 0); // the index is made
    struct Case {
        const char* name;
        std::function<void()> change; // by another hand, just before the lookup
        Answer answer;
        std::uint64_t listings;
    };
    const std::vector<Case> cases = {
        {"AREA5.1",
         [this] { fs::rename(folder.pathOf("Area5.1"), folder.pathOf("area5.1")); },
         {0, "area5.1", std::nullopt},
         1},
        {"AREA6.1",
         [this] { fs::remove(folder.pathOf("Area6.1")); },
         {dos::kFileNotFound, "AREA6.1", std::nullopt},
         1},
        {"AREA7.1", [] {}, {dos::kFileNotFound, "AREA7.1", std::nullopt}, 0},
        {"AREA5.1", [] {}, {0, "area5.1", std::nullopt}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        sys::resetCallCounts();
        EXPECT_EQ(answerFor(c.name), c.answer);
        EXPECT_EQ(listings(), c.listings);
    }
}

} // namespace
} // namespace mvx
