// The POSIX table of the seam: errno onto DOS codes, the open modes around links, facts, listings.
#include "dos_codes.h"
#include "special_entries.h"
#include "system_calls.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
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
             Case{ENOENT, 2, Kind::NotFound},     Case{ENOTDIR, 3, Kind::Other},
             Case{ENAMETOOLONG, 3, Kind::Other},  Case{ELOOP, 3, Kind::Other},
             Case{EMFILE, 4, Kind::Other},        Case{ENFILE, 4, Kind::Other},
             Case{EACCES, 5, Kind::Other},        Case{EPERM, 5, Kind::Other},
             Case{EISDIR, 5, Kind::NotPlainFile}, Case{ENXIO, 5, Kind::NotPlainFile},
             Case{ETXTBSY, 5, Kind::Other},       Case{EEXIST, 5, Kind::Exists},
             Case{EWOULDBLOCK, 5, Kind::Busy},    Case{EBADF, 6, Kind::Other},
             Case{EXDEV, 17, Kind::Other},        Case{ENOSPC, 101, Kind::Other},
             Case{EDQUOT, 101, Kind::Other},      Case{EROFS, 150, Kind::Other},
             Case{EINVAL, 156, Kind::Other},      Case{EIO, 162, Kind::Other},
             Case{EINTR, 162, Kind::Other},       Case{0x7FFF, 162, Kind::Other},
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
             Case{"TO_FILE", Mode::LockFile, Kind::NotPlainFile, true},
             Case{"DANGLING", Mode::LockFile, Kind::NotPlainFile, true},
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

// Every open but a folder's takes a plain file only and never waits: a pipe without a writer, a
// socket, a device, a folder are refused at once (and the pipe's open would hang a blocking
// open for ever); the modes that may write refuse a link in the last name too, its target left
// as it was. Reading follows a link to a plain file.
TEST_F(PosixCalls, OpensTakeOnlyPlainFilesAndNeverWait) {
    using Mode = sys::OpenMode;
    ASSERT_TRUE(test::makeFifo("PIPE"));
    ASSERT_TRUE(test::makeSocket("SOCKET"));
    ASSERT_EQ(::symlink("/dev/null", "DEVICE"), 0);
    ASSERT_EQ(::symlink("PIPE", "TO_PIPE"), 0);
    ASSERT_EQ(::symlink("DIR", "TO_DIR"), 0);
    const Mode writingModes[] = {Mode::ReadWrite, Mode::CreateOrCut, Mode::CreateNew,
                                 Mode::LockFile, Mode::WriteOnly};
    test::limitRunTime(20);
    for (const char* path :
         {"PIPE", "SOCKET", "DEVICE", "DIR", "TO_FILE", "DANGLING", "TO_PIPE", "TO_DIR"}) {
        for (const Mode mode : writingModes) {
            SCOPED_TRACE(std::string(path) + " mode " + std::to_string(static_cast<int>(mode)));
            const sys::ErrorKind expected =
                mode == Mode::CreateNew ? sys::ErrorKind::Exists : sys::ErrorKind::NotPlainFile;
            EXPECT_EQ(sys::kindOf(opened(path, mode)), expected);
            EXPECT_EQ(sys::dosCodeOf(opened(path, mode)), dos::kAccessDenied);
        }
    }
    for (const char* path : {"PIPE", "SOCKET", "DEVICE", "DIR", "TO_PIPE", "TO_DIR"}) {
        for (const Mode mode : {Mode::ReadOnly, Mode::ExistingLockFile}) {
            SCOPED_TRACE(std::string(path) + " read, mode " +
                         std::to_string(static_cast<int>(mode)));
            EXPECT_EQ(sys::kindOf(opened(path, mode)), sys::ErrorKind::NotPlainFile);
        }
    }
    test::limitRunTime(0);
    EXPECT_EQ(opened("TO_FILE", Mode::ReadOnly), 0);
    EXPECT_EQ(sys::kindOf(opened("TO_FILE", Mode::ExistingLockFile)), sys::ErrorKind::NotPlainFile);
    EXPECT_EQ(folder.read("FILE"), test::Bytes(5, 1)) << "cut through a link";
    EXPECT_FALSE(folder.exists("NOWHERE")) << "made through a link";

    // A plain file is handed over without the wait-free flag, and a cut file is cut.
    for (const Mode mode : {Mode::ReadWrite, Mode::ReadOnly, Mode::CreateOrCut, Mode::LockFile,
                            Mode::WriteOnly, Mode::ExistingLockFile}) {
        SCOPED_TRACE(static_cast<int>(mode));
        sys::FileHandle handle = sys::kNoHandle;
        ASSERT_EQ(sys::open("FILE", mode, handle), 0);
        const int flags = ::fcntl(static_cast<int>(handle), F_GETFL);
        EXPECT_EQ(flags & O_NONBLOCK, 0);
        EXPECT_NE(::fcntl(static_cast<int>(handle), F_GETFD) & FD_CLOEXEC, 0);
        EXPECT_EQ(sys::close(handle), 0);
    }
    EXPECT_TRUE(folder.read("FILE").empty());
}

TEST_F(PosixCalls, FactsTellWhatAnEntryIs) {
    ASSERT_TRUE(test::makeFifo("PIPE"));
    ASSERT_TRUE(test::makeSocket("SOCKET"));
    using Kind = sys::EntryKind;
    struct Case {
        const char* path;
        Kind entry;  // not followed
        Kind target; // followed
    };
    for (const Case c :
         {Case{"FILE", Kind::PlainFile, Kind::PlainFile}, Case{"DIR", Kind::Folder, Kind::Folder},
          Case{"TO_FILE", Kind::Link, Kind::PlainFile}, Case{"PIPE", Kind::Fifo, Kind::Fifo},
          Case{"SOCKET", Kind::Socket, Kind::Socket},
          Case{"/dev/null", Kind::CharacterDevice, Kind::CharacterDevice}}) {
        SCOPED_TRACE(c.path);
        sys::PathFacts facts;
        ASSERT_EQ(sys::linkFacts(c.path, facts), 0);
        EXPECT_EQ(facts.kind, c.entry);
        EXPECT_EQ(facts.isPlainFile, c.entry == Kind::PlainFile);
        ASSERT_EQ(sys::pathFacts(c.path, facts), 0);
        EXPECT_EQ(facts.kind, c.target);
    }
}

// A lock file is made with mode 0664 whatever the umask, so that the board's group can open it
// for writing; one there is opened for reading only where this user may not write it.
TEST_F(PosixCalls, LockFilesHaveTheirModeAndOpenForReadingWhereWritingIsRefused) {
    const mode_t umask = ::umask(077);
    sys::FileHandle handle = sys::kNoHandle;
    ASSERT_EQ(sys::open("NEW.LCK", sys::OpenMode::LockFile, handle), 0);
    ::umask(umask);
    EXPECT_EQ(sys::close(handle), 0);
    struct stat info {};
    ASSERT_EQ(::stat("NEW.LCK", &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0664u);
    // One made before keeps its mode.
    ASSERT_EQ(::chmod("NEW.LCK", 0600), 0);
    ASSERT_EQ(sys::open("NEW.LCK", sys::OpenMode::LockFile, handle), 0);
    EXPECT_EQ(sys::close(handle), 0);
    ASSERT_EQ(::stat("NEW.LCK", &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    if (!test::runningAsRoot())
        GTEST_SKIP() << "needs root: a second user for the lock file it may only read";
    ASSERT_EQ(::chmod(".", 0777), 0);
    ASSERT_EQ(::chmod("NEW.LCK", 0644), 0);
    const int answer = test::runAsUser(test::kOtherUser, test::kOtherGroup, {}, [] {
        sys::FileHandle lockHandle = sys::kNoHandle;
        if (sys::open("NEW.LCK", sys::OpenMode::LockFile, lockHandle) != 0)
            return 1;
        // Opened for reading only, and locked all the same.
        if ((::fcntl(static_cast<int>(lockHandle), F_GETFL) & O_ACCMODE) != O_RDONLY)
            return 2;
        if (sys::lock(lockHandle) != 0)
            return 3;
        // A folder it may not write, and no lock file there: nothing to open.
        return sys::open("/NEW.LCK", sys::OpenMode::LockFile, lockHandle) == EACCES ? 0 : 4;
    });
    EXPECT_EQ(answer, 0);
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
// lock goes with its handle. Shares go together, and exclude the exclusive lock both ways.
TEST_F(PosixCalls, ALockIsExclusiveUntilItsHandleCloses) {
    sys::FileHandle first = sys::kNoHandle;
    sys::FileHandle second = sys::kNoHandle;
    ASSERT_EQ(sys::open("LOCK", sys::OpenMode::LockFile, first), 0);
    ASSERT_EQ(sys::open("LOCK", sys::OpenMode::LockFile, second), 0);
    EXPECT_EQ(sys::lock(first), 0);
    EXPECT_EQ(sys::kindOf(sys::lock(second)), sys::ErrorKind::Busy);
    sys::FileHandle reader = sys::kNoHandle;
    ASSERT_EQ(sys::open("LOCK", sys::OpenMode::ExistingLockFile, reader), 0);
    EXPECT_EQ(sys::kindOf(sys::lockShared(reader)), sys::ErrorKind::Busy);
    EXPECT_EQ(sys::close(first), 0);
    EXPECT_EQ(sys::lockShared(reader), 0);
    sys::FileHandle otherReader = sys::kNoHandle;
    ASSERT_EQ(sys::open("LOCK", sys::OpenMode::ExistingLockFile, otherReader), 0);
    EXPECT_EQ(sys::lockShared(otherReader), 0);
    EXPECT_EQ(sys::kindOf(sys::lock(second)), sys::ErrorKind::Busy);
    EXPECT_EQ(sys::close(reader), 0);
    EXPECT_EQ(sys::kindOf(sys::lock(second)), sys::ErrorKind::Busy);
    EXPECT_EQ(sys::close(otherReader), 0);
    EXPECT_EQ(sys::lock(second), 0);
    EXPECT_EQ(sys::close(second), 0);
    EXPECT_EQ(sys::kindOf(sys::open("NONE.LCK", sys::OpenMode::ExistingLockFile, reader)),
              sys::ErrorKind::NotFound);
    EXPECT_FALSE(folder.exists("NONE.LCK"));
}

} // namespace
} // namespace mvx
