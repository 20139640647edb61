// The POSIX table of the seam: errno onto DOS codes, the open modes around links, facts, listings.
#include "dos_codes.h"
#include "system_calls.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace mvx {
namespace {

TEST(PosixErrors, HostErrorsMapOntoDosCodesAndKinds) {
    struct Case {
        sys::HostError error;
        std::uint16_t code;
        sys::ErrorKind kind;
    };
    using Kind = sys::ErrorKind;
    for (const Case c : {
             Case{ENOENT, 2, Kind::NotFound},    Case{ENOTDIR, 3, Kind::Other},
             Case{ENAMETOOLONG, 3, Kind::Other}, Case{ELOOP, 3, Kind::Other},
             Case{EMFILE, 4, Kind::Other},       Case{ENFILE, 4, Kind::Other},
             Case{EACCES, 5, Kind::Other},       Case{EPERM, 5, Kind::Other},
             Case{EISDIR, 5, Kind::Other},       Case{ETXTBSY, 5, Kind::Other},
             Case{EEXIST, 5, Kind::Exists},      Case{EWOULDBLOCK, 5, Kind::Busy},
             Case{EBADF, 6, Kind::Other},        Case{EXDEV, 17, Kind::Other},
             Case{ENOSPC, 101, Kind::Other},     Case{EDQUOT, 101, Kind::Other},
             Case{EROFS, 150, Kind::Other},      Case{EINVAL, 156, Kind::Other},
             Case{EIO, 162, Kind::Other},        Case{EINTR, 162, Kind::Other},
             Case{0x7FFF, 162, Kind::Other},
         }) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(sys::dosCodeOf(c.error), c.code);
        EXPECT_EQ(sys::kindOf(c.error), c.kind);
    }
}

class PosixCalls : public ::testing::Test {
protected:
    PosixCalls() {
        folder.write("FILE", test::Bytes(5, 1));
        folder.makeFolder("DIR");
        EXPECT_EQ(::symlink("FILE", "TO_FILE"), 0);
        EXPECT_EQ(::symlink("NOWHERE", "DANGLING"), 0);
    }

    static sys::HostError opened(const char* path, sys::OpenMode mode) {
        sys::FileHandle handle = sys::kNoHandle;
        const sys::HostError error = sys::open(path, mode, handle);
        if (error == 0)
            sys::close(handle);
        return error;
    }

    test::TempFolder folder;
};

// What a replacement relies on: a new file is never made through a link or
// over any entry, a lock file is never opened through a link.
TEST_F(PosixCalls, NewFilesAndLockFilesAreNeverMadeThroughALink) {
    struct Case {
        const char* path;
        sys::OpenMode mode;
        sys::ErrorKind kind; // Other stands for success when error is 0
        bool fails;
    };
    using Kind = sys::ErrorKind;
    using Mode = sys::OpenMode;
    for (const Case c : {
             Case{"NEW", Mode::CreateNew, Kind::Other, false},
             Case{"FILE", Mode::CreateNew, Kind::Exists, true},
             Case{"TO_FILE", Mode::CreateNew, Kind::Exists, true},
             Case{"DANGLING", Mode::CreateNew, Kind::Exists, true},
             Case{"DIR", Mode::CreateNew, Kind::Exists, true},
             Case{"LOCK", Mode::LockFile, Kind::Other, false},
             Case{"FILE", Mode::LockFile, Kind::Other, false},
             Case{"TO_FILE", Mode::LockFile, Kind::Other, true},
             Case{"DANGLING", Mode::LockFile, Kind::Other, true},
             Case{"DIR", Mode::Folder, Kind::Other, false},
             Case{"FILE", Mode::Folder, Kind::Other, true},
             Case{"MISSING", Mode::ReadOnly, Kind::NotFound, true},
         }) {
        SCOPED_TRACE(std::string(c.path) + " mode " + std::to_string(static_cast<int>(c.mode)));
        const sys::HostError error = opened(c.path, c.mode);
        EXPECT_EQ(error != 0, c.fails);
        if (c.fails) {
            EXPECT_EQ(sys::kindOf(error), c.kind);
        }
    }
    EXPECT_FALSE(folder.exists("NOWHERE")) << "a link's target was created";
    EXPECT_EQ(folder.read("FILE"), test::Bytes(5, 1));
}

TEST_F(PosixCalls, FactsOfALinkAreItsOwnOrItsTargetsAsAsked) {
    sys::PathFacts facts;
    ASSERT_EQ(sys::linkFacts("TO_FILE", facts), 0);
    EXPECT_TRUE(facts.exists && facts.isLink && !facts.isFolder);
    ASSERT_EQ(sys::pathFacts("TO_FILE", facts), 0);
    EXPECT_TRUE(facts.exists && !facts.isLink && facts.writable);
    EXPECT_EQ(facts.size, 5);
    ASSERT_EQ(sys::linkFacts("DANGLING", facts), 0);
    EXPECT_TRUE(facts.isLink);
    EXPECT_EQ(sys::kindOf(sys::pathFacts("DANGLING", facts)), sys::ErrorKind::NotFound);
    EXPECT_FALSE(facts.exists);
    ASSERT_EQ(sys::pathFacts("DIR", facts), 0);
    EXPECT_TRUE(facts.isFolder);
    folder.makeReadOnly("FILE");
    ASSERT_EQ(sys::pathFacts("FILE", facts), 0);
    EXPECT_FALSE(facts.writable);
}

TEST_F(PosixCalls, AListingGivesEveryEntryOnceWithoutDotAndDotDot) {
    sys::FolderHandle listing = nullptr;
    ASSERT_EQ(sys::openFolder(".", listing), 0);
    std::vector<std::string> names;
    sys::FolderEntry entry;
    for (bool end = false; !end;) {
        ASSERT_EQ(sys::readFolder(listing, entry, end), 0);
        if (!end)
            names.push_back(entry.name);
    }
    EXPECT_EQ(sys::closeFolder(listing), 0);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"DANGLING", "DIR", "FILE", "TO_FILE"}));
    EXPECT_EQ(sys::kindOf(sys::openFolder("MISSING", listing)), sys::ErrorKind::NotFound);
}

// A change of folder moves where relative names are found, through a link
// too; what is no folder leaves the current one as it was.
TEST_F(PosixCalls, AChangeOfFolderMovesWhereRelativeNamesAreFound) {
    EXPECT_EQ(::symlink("DIR", "TO_DIR"), 0);
    sys::PathFacts facts;
    ASSERT_EQ(sys::changeFolder("TO_DIR"), 0);
    EXPECT_EQ(sys::kindOf(sys::pathFacts("FILE", facts)), sys::ErrorKind::NotFound);
    EXPECT_EQ(sys::pathFacts("../FILE", facts), 0);
    ASSERT_EQ(sys::changeFolder(".."), 0);
    EXPECT_EQ(sys::changeFolder("FILE"), ENOTDIR);
    EXPECT_EQ(sys::kindOf(sys::changeFolder("MISSING")), sys::ErrorKind::NotFound);
    EXPECT_EQ(sys::kindOf(sys::changeFolder("DANGLING")), sys::ErrorKind::NotFound);
    EXPECT_EQ(sys::pathFacts("FILE", facts), 0) << "still in the folder it started in";
}

// Two open files of one name exclude each other, within a process too; the
// lock goes with its handle.
TEST_F(PosixCalls, ALockIsExclusiveUntilItsHandleCloses) {
    sys::FileHandle first = sys::kNoHandle;
    sys::FileHandle second = sys::kNoHandle;
    ASSERT_EQ(sys::open("LOCK", sys::OpenMode::LockFile, first), 0);
    ASSERT_EQ(sys::open("LOCK", sys::OpenMode::LockFile, second), 0);
    EXPECT_EQ(sys::lock(first), 0);
    EXPECT_EQ(sys::kindOf(sys::lock(second)), sys::ErrorKind::Busy);
    EXPECT_EQ(sys::close(first), 0);
    EXPECT_EQ(sys::lock(second), 0);
    EXPECT_EQ(sys::close(second), 0);
}

} // namespace
} // namespace mvx
