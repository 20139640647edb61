// The board lock: only its lock file is ever locked, busy for a second holder and for a preview's
// share, free again once its holder is gone, killed or not; root's lock file shuts no one out.
#include "board_lock.h"
#include "dos_error.h"
#include "file_entries.h"
#include "io_status.h"
#include "special_entries.h"
#include "system_calls.h"
#include "temp_folder.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mvx {
namespace {

using test::Bytes;

// Refuses to make or open lock files, as a read-only file system without one would.
sys::HostError lockFilesRefused(const char* path, sys::OpenMode mode, sys::FileHandle& handle) {
    if (mode == sys::OpenMode::LockFile)
        return EROFS;
    return sys::realTable().open(path, mode, handle);
}

sys::HostError locksUnsupported(sys::FileHandle) {
    return ENOLCK;
}

std::size_t openHandles() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

struct stat statOf(const char* path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path, &info), 0) << path;
    return info;
}

class BoardLockTest : public test::DataLayerTest {
protected:
    ~BoardLockTest() override { sys::restoreRealTable(); }
};

TEST_F(BoardLockTest, OnlyThePlainLockFileIsEverLocked) {
    struct Case {
        const char* name;
        std::function<void()> lay; // besides USERS
        std::function<void()> standIns;
        LockResult result;
        std::uint16_t code;
        const char* reason;
        sys::EntryKind lockFile; // USERS.LCK afterwards
    };
    using Kind = sys::EntryKind;
    const Case cases[] = {
        {"a lock file made", [] {}, [] {}, LockResult::Held, 0, "", Kind::PlainFile},
        {"a lock file there", [] { test::TempFolder::writeHere("users.lck", "x"); }, [] {},
         LockResult::Held, 0, "", Kind::PlainFile},
        {"no lock file can be made", [] {}, [] { sys::table().open = lockFilesRefused; },
         LockResult::Unavailable, dos::kWriteProtected,
         "USERS.LCK can be neither made nor opened: write-protected disk (DOS error 150)",
         Kind::None},
        {"a link as the lock file", [] { ASSERT_EQ(::symlink("outside/TARGET", "USERS.LCK"), 0); },
         [] {}, LockResult::Unavailable, dos::kAccessDenied, "USERS.LCK is a symbolic link",
         Kind::Link},
        {"a dangling link as the lock file",
         [] { ASSERT_EQ(::symlink("outside/NEW", "USERS.LCK"), 0); }, [] {},
         LockResult::Unavailable, dos::kAccessDenied, "USERS.LCK is a symbolic link", Kind::Link},
        {"a named pipe as the lock file", [] { ASSERT_TRUE(test::makeFifo("USERS.LCK")); }, [] {},
         LockResult::Unavailable, dos::kAccessDenied, "USERS.LCK is a named pipe (FIFO)",
         Kind::Fifo},
        {"a socket as the lock file", [] { ASSERT_TRUE(test::makeSocket("USERS.LCK")); }, [] {},
         LockResult::Unavailable, dos::kAccessDenied, "USERS.LCK is a socket", Kind::Socket},
        {"a folder as the lock file", [] { ASSERT_EQ(::mkdir("USERS.LCK", 0755), 0); }, [] {},
         LockResult::Unavailable, dos::kAccessDenied, "USERS.LCK is a folder", Kind::Folder},
        {"no USERS beside it", [] { ::unlink("USERS"); }, [] {}, LockResult::Held, 0, "",
         Kind::PlainFile},
        {"no locks on this disk", [] {}, [] { sys::table().lock = locksUnsupported; },
         LockResult::Unavailable, dos::kGeneralFailure,
         "USERS.LCK cannot be locked: general failure (DOS error 162)", Kind::PlainFile},
    };
    test::limitRunTime(20); // an open that waits on the pipe would hang here
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TempFolder scratch;
        scratch.makeFolder("outside");
        scratch.write("outside/TARGET", Bytes(4, 9));
        scratch.write("USERS", Bytes(10, 1));
        c.lay();
        c.standIns();
        const std::size_t handlesBefore = openHandles();
        {
            BoardLock first;
            EXPECT_EQ(first.acquire("USERS.LCK"), c.result);
            EXPECT_EQ(takeIoStatus(), c.code);
            EXPECT_EQ(first.code(), c.code);
            EXPECT_EQ(first.reason(), c.reason);
            EXPECT_EQ(first.held(), c.result == LockResult::Held);
            if (c.result == LockResult::Held) {
                BoardLock second;
                EXPECT_EQ(second.acquire("USERS.LCK"), LockResult::Busy);
                EXPECT_FALSE(second.held());
                first.release();
                EXPECT_EQ(second.acquire("USERS.LCK"), LockResult::Held);
            } else {
                EXPECT_FALSE(first.held());
            }
            EXPECT_EQ(takeIoStatus(), 0);
        }
        EXPECT_EQ(openHandles(), handlesBefore) << "every handle a lock opened is closed again";
        sys::restoreRealTable();
        const EntryFacts lockFile = entryFactsOf("USERS.LCK");
        EXPECT_EQ(lockFile.kind, c.lockFile);
        if (c.lockFile == Kind::PlainFile) {
            EXPECT_LE(lockFile.size, 1u) << "a lock file is never written";
        }
        EXPECT_EQ(scratch.read("outside/TARGET"), Bytes(4, 9));
        EXPECT_EQ(scratch.entries("outside"), std::vector<std::string>{"TARGET"});
        EXPECT_EQ(scratch.read("USERS"),
                  c.name == std::string("no USERS beside it") ? Bytes{} : Bytes(10, 1))
            << "the guarded file is never opened";
        takeIoStatus();
    }
}

TEST_F(BoardLockTest, ALockFileInAMissingFolderOrTwoSpellingsIsUnavailable) {
    BoardLock lock;
    EXPECT_EQ(lock.acquire("NODIR\\USERS.LCK"), LockResult::Unavailable);
    EXPECT_EQ(takeIoStatus(), dos::kPathNotFound);
    EXPECT_EQ(lock.reason(),
              "NODIR\\USERS.LCK can be neither made nor opened: path not found (DOS error 3)");
    if (test::foldersTellCaseApart()) {
        folder.write("Users.lck", {});
        folder.write("users.LCK", {});
        EXPECT_EQ(lock.acquire("USERS.LCK"), LockResult::Unavailable);
        EXPECT_EQ(takeIoStatus(), dos::kAccessDenied);
        EXPECT_EQ(lock.reason(), "USERS.LCK matches both Users.lck and users.LCK");
    }
}

// A preview shares the lock while it reads: runs are kept off meanwhile, a run keeps previews
// off, and previews never make a lock file.
TEST_F(BoardLockTest, APreviewsShareKeepsRunsOffAndMakesNothing) {
    BoardLock preview;
    EXPECT_EQ(preview.acquireShared("USERS.LCK"), LockResult::Held);
    EXPECT_FALSE(preview.held());
    EXPECT_TRUE(preview.lockFileMissing());
    EXPECT_FALSE(folder.exists("USERS.LCK")) << "a preview made the lock file";
    EXPECT_EQ(preview.acquireShared("NODIR\\USERS.LCK"), LockResult::Held);
    EXPECT_TRUE(preview.lockFileMissing());
    EXPECT_EQ(takeIoStatus(), 0);

    {
        BoardLock run;
        ASSERT_EQ(run.acquire("USERS.LCK"), LockResult::Held);
        EXPECT_EQ(preview.acquireShared("users.lck"), LockResult::Busy);
        EXPECT_FALSE(preview.held());
    }
    const auto mode = statOf("USERS.LCK").st_mode;
    ::chmod("USERS.LCK", 0444); // readable is enough for a share
    EXPECT_EQ(preview.acquireShared("USERS.LCK"), LockResult::Held);
    EXPECT_TRUE(preview.held());
    EXPECT_FALSE(preview.lockFileMissing());
    BoardLock secondPreview;
    EXPECT_EQ(secondPreview.acquireShared("USERS.LCK"), LockResult::Held);
    BoardLock run;
    EXPECT_EQ(run.acquire("USERS.LCK"), LockResult::Busy);
    preview.release();
    EXPECT_EQ(run.acquire("USERS.LCK"), LockResult::Busy) << "the second preview holds it still";
    secondPreview.release();
    EXPECT_EQ(run.acquire("USERS.LCK"), LockResult::Held);
    EXPECT_EQ(takeIoStatus(), 0);
    ::chmod("USERS.LCK", mode & 07777);

    // A share is never taken through a link, nor of what is no plain file.
    run.release();
    ::unlink("USERS.LCK");
    folder.write("outside", {});
    ASSERT_EQ(::symlink("outside", "USERS.LCK"), 0);
    EXPECT_EQ(preview.acquireShared("USERS.LCK"), LockResult::Unavailable);
    EXPECT_EQ(takeIoStatus(), dos::kAccessDenied);
    EXPECT_EQ(preview.reason(), "USERS.LCK is a symbolic link");
    ::unlink("USERS.LCK");
    ASSERT_TRUE(test::makeFifo("USERS.LCK"));
    test::limitRunTime(20);
    EXPECT_EQ(preview.acquireShared("USERS.LCK"), LockResult::Unavailable);
    EXPECT_EQ(preview.reason(), "USERS.LCK is a named pipe (FIFO)");
    test::limitRunTime(0);
    EXPECT_EQ(takeIoStatus(), dos::kAccessDenied);
}

// Each call of the locks can fail through the seam: the lock is then Unavailable with the
// failure's code, nothing is left open, and no fault is taken for a busy board.
TEST_F(BoardLockTest, EachCallOfALockFailsThroughTheSeam) {
    for (const bool shared : {false, true}) {
        for (std::uint64_t k = 1;; ++k) {
            SCOPED_TRACE(std::string(shared ? "shared" : "exclusive") + ", call " +
                         std::to_string(k));
            const test::TempFolder scratch;
            scratch.write("USERS.LCK", {});
            const std::size_t handlesBefore = openHandles();
            BoardLock lock;
            sys::resetCallCounts();
            failCallFromNow(k, EIO);
            const LockResult result =
                shared ? lock.acquireShared("USERS.LCK") : lock.acquire("USERS.LCK");
            const std::uint64_t made = sys::callCount();
            sys::disarmFault();
            if (made < k) {
                EXPECT_EQ(result, LockResult::Held);
                break;
            }
            EXPECT_EQ(result, LockResult::Unavailable);
            EXPECT_EQ(takeIoStatus(), dos::kGeneralFailure);
            EXPECT_EQ(lock.code(), dos::kGeneralFailure);
            EXPECT_NE(lock.reason().find("USERS.LCK"), std::string::npos) << lock.reason();
            lock.release();
            EXPECT_EQ(openHandles(), handlesBefore);
        }
    }
}

// The lock is the system's: a holder killed without a chance to clean up
// leaves it free, and the lock file stays, for the next run to lock again.
TEST_F(BoardLockTest, AKilledHolderLeavesTheLockFree) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        BoardLock lock;
        const char held = lock.acquire("USERS.LCK") == LockResult::Held ? 'y' : 'n';
        [[maybe_unused]] const ssize_t put = ::write(ready[1], &held, 1);
        ::pause();
        ::_exit(0);
    }
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(held, 'y');
    BoardLock second;
    EXPECT_EQ(second.acquire("USERS.LCK"), LockResult::Busy);
    BoardLock preview;
    EXPECT_EQ(preview.acquireShared("USERS.LCK"), LockResult::Busy);
    ASSERT_EQ(::kill(holder, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(second.acquire("USERS.LCK"), LockResult::Held);
    EXPECT_TRUE(folder.exists("USERS.LCK"));
    EXPECT_EQ(takeIoStatus(), 0);
}

// Root's lock file takes its folder's owner and group and mode 0664 whatever the umask, so that
// the board's own user opens it for writing; and a user who may only read a lock file (another
// user's, not in its group) still locks through it, so that no lock file shuts anyone out.
TEST_F(BoardLockTest, RootsLockFileShutsNoOneOut) {
    if (!test::runningAsRoot())
        GTEST_SKIP() << "needs root: lock files made by root, and a second user";
    ASSERT_EQ(::chmod(".", 0777), 0);
    folder.makeFolder("board");
    ASSERT_EQ(::chown("board", test::kOtherUser, test::kOtherGroup), 0);
    const mode_t umask = ::umask(077);
    {
        BoardLock root;
        ASSERT_EQ(root.acquire("board\\USERS.LCK"), LockResult::Held);
        BoardLock rootHere;
        ASSERT_EQ(rootHere.acquire("AREAS.LCK"), LockResult::Held);
    }
    ::umask(umask);
    const struct stat made = statOf("board/USERS.LCK");
    EXPECT_EQ(made.st_uid, test::kOtherUser);
    EXPECT_EQ(made.st_gid, test::kOtherGroup);
    EXPECT_EQ(made.st_mode & 07777, 0664u);
    const struct stat here = statOf("AREAS.LCK");
    EXPECT_EQ(here.st_uid, 0u) << "the folder's owner is root here";
    EXPECT_EQ(here.st_mode & 07777, 0664u);

    // The board's user: its own lock file for writing; root's (0664, group root) for reading.
    const int answer = test::runAsUser(test::kOtherUser, test::kOtherGroup, {}, [] {
        BoardLock users;
        BoardLock areas;
        if (users.acquire("board\\USERS.LCK") != LockResult::Held ||
            areas.acquire("AREAS.LCK") != LockResult::Held)
            return 1;
        BoardLock again;
        if (again.acquire("AREAS.LCK") != LockResult::Busy)
            return 2;
        areas.release();
        BoardLock preview;
        if (preview.acquireShared("AREAS.LCK") != LockResult::Held || !preview.held())
            return 3;
        return takeIoStatus() == 0 ? 0 : 4;
    });
    EXPECT_EQ(answer, 0);
}

TEST(BoardLockNames, LockFilesAreKnownInAnyCaseAndFolder) {
    for (const char* name : {"USERS.LCK", "users.lck", "data/EMAIL.LCK", "C:\\BBS\\Areas.Lck"})
        EXPECT_TRUE(isBoardLockName(name)) << name;
    for (const char* name : {"USERS", "USERS.LCK.OLD", "XUSERS.LCK", "lck", "USERS.LCK/"})
        EXPECT_FALSE(isBoardLockName(name)) << name;
}

} // namespace
} // namespace mvx
