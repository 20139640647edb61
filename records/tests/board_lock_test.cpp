// The board lock: the lock file or the guarded file's own lock, busy for a second holder, free
// again once its holder is gone, killed or not.
#include "board_lock.h"
#include "dos_error.h"
#include "file_entries.h"
#include "io_status.h"
#include "system_calls.h"
#include "temp_folder.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace mvx {
namespace {

using test::Bytes;

// Refuses to make lock files, as a read-only folder would.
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

class BoardLockTest : public test::DataLayerTest {
protected:
    ~BoardLockTest() override { sys::restoreRealTable(); }
};

TEST_F(BoardLockTest, TheLockFileOrElseTheGuardedFileIsLockedOnce) {
    struct Case {
        const char* name;
        std::function<void(const test::TempFolder&)> lay; // besides USERS
        std::function<void()> standIns;
        LockResult result;
        std::uint16_t code;
        const char* lockFile; // USERS.LCK afterwards: "", "file" or "link"
    };
    const Case cases[] = {
        {"a lock file made", [](const test::TempFolder&) {}, [] {}, LockResult::Held, 0, "file"},
        {"a lock file there", [](const test::TempFolder& f) { f.write("users.lck", {7}); }, [] {},
         LockResult::Held, 0, "file"},
        {"no lock file can be made", [](const test::TempFolder&) {},
         [] { sys::table().open = lockFilesRefused; }, LockResult::Held, 0, ""},
        {"a link as the lock file",
         [](const test::TempFolder&) { ASSERT_EQ(::symlink("outside/TARGET", "USERS.LCK"), 0); },
         [] {}, LockResult::Held, 0, "link"},
        {"a dangling link as the lock file",
         [](const test::TempFolder&) { ASSERT_EQ(::symlink("outside/NEW", "USERS.LCK"), 0); },
         [] {}, LockResult::Held, 0, "link"},
        {"neither file", [](const test::TempFolder&) { ::unlink("USERS"); },
         [] { sys::table().open = lockFilesRefused; }, LockResult::Unavailable, dos::FileNotFound,
         ""},
        {"no locks on this disk", [](const test::TempFolder&) {},
         [] { sys::table().lock = locksUnsupported; }, LockResult::Unavailable, dos::GeneralFailure,
         "file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TempFolder scratch;
        scratch.makeFolder("outside");
        scratch.write("outside/TARGET", Bytes(4, 9));
        scratch.write("USERS", Bytes(10, 1));
        c.lay(scratch);
        c.standIns();
        const std::size_t handlesBefore = openHandles();
        {
            BoardLock first;
            EXPECT_EQ(first.acquire("USERS.LCK", "USERS"), c.result);
            EXPECT_EQ(takeIoStatus(), c.code);
            EXPECT_EQ(first.held(), c.result == LockResult::Held);
            if (c.result == LockResult::Held) {
                BoardLock second;
                EXPECT_EQ(second.acquire("USERS.LCK", "USERS"), LockResult::Busy);
                EXPECT_FALSE(second.held());
                first.release();
                EXPECT_EQ(second.acquire("USERS.LCK", "USERS"), LockResult::Held);
            }
            EXPECT_EQ(takeIoStatus(), 0);
        }
        EXPECT_EQ(openHandles(), handlesBefore) << "every handle a lock opened is closed again";
        sys::restoreRealTable();
        const EntryFacts lockFile = entryFactsOf("USERS.LCK");
        const std::string kind = c.lockFile;
        EXPECT_EQ(lockFile.exists, !kind.empty());
        EXPECT_EQ(lockFile.isLink, kind == "link");
        if (kind == "file") {
            EXPECT_LE(lockFile.size, 1u) << "a lock file is never written";
        }
        EXPECT_EQ(scratch.read("outside/TARGET"), Bytes(4, 9));
        EXPECT_EQ(scratch.entries("outside"), std::vector<std::string>{"TARGET"});
        takeIoStatus();
    }
}

// The lock is the system's: a holder killed without a chance to clean up
// leaves it free, and the lock file stays, for the next run to lock again.
TEST_F(BoardLockTest, AKilledHolderLeavesTheLockFree) {
    folder.write("USERS", Bytes(10, 1));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        BoardLock lock;
        const char held = lock.acquire("USERS.LCK", "USERS") == LockResult::Held ? 'y' : 'n';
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
    EXPECT_EQ(second.acquire("USERS.LCK", "USERS"), LockResult::Busy);
    ASSERT_EQ(::kill(holder, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(second.acquire("USERS.LCK", "USERS"), LockResult::Held);
    EXPECT_TRUE(folder.exists("USERS.LCK"));
    EXPECT_EQ(takeIoStatus(), 0);
}

TEST(BoardLockNames, LockFilesAreKnownInAnyCaseAndFolder) {
    for (const char* name : {"USERS.LCK", "users.lck", "data/EMAIL.LCK", "C:\\BBS\\Areas.Lck"})
        EXPECT_TRUE(isBoardLockName(name)) << name;
    for (const char* name : {"USERS", "USERS.LCK.OLD", "XUSERS.LCK", "lck", "USERS.LCK/"})
        EXPECT_FALSE(isBoardLockName(name)) << name;
}

} // namespace
} // namespace mvx
