// The board lock on the cases only POSIX hosts show: links, named pipes and sockets where the lock
// file goes, a holder in a forked child killed, and root's lock files among other users.
#include "board_lock_test.h"
#include "dos_error.h"
#include "special_entries.h"

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mvx {
namespace {

using test::BoardLockTest;

struct stat statOf(const char* path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path, &info), 0) << path;
    return info;
}

TEST_F(BoardLockTest, NoLinkPipeOrSocketIsEverLocked) {
    using Kind = sys::EntryKind;
    test::checkLockFiles({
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
    });
}

// A share is never taken through a link, nor of what is no plain file.
TEST_F(BoardLockTest, APreviewsShareIsNeverTakenThroughALinkNorOfAPipe) {
    BoardLock preview;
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

} // namespace
} // namespace mvx
