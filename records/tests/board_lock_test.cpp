// The board lock on either host: only its lock file is ever locked, busy for a second holder and
// for a preview's share, and each of its calls can fail through the seam.
#include "board_lock_test.h"
#include "dos_error.h"

#include <filesystem>
#include <optional>

namespace mvx {
namespace {

using test::BoardLockTest;
using test::Bytes;
using test::LockFileCase;

// Errors as fault plans name them, the same situation on either host.
const sys::HostError kIoError = sys::errorFromName("EIO");
const sys::HostError kNoLocks = sys::errorFromName("ENOLCK");

// The error that the make of a lock file meets, given by lockFilesRefused.
sys::HostError makeError = 0;

// Refuses to make or open lock files, as a file system without one would.
sys::HostError lockFilesRefused(const char* path, sys::OpenMode mode, sys::FileHandle& handle) {
    if (mode == sys::OpenMode::LockFile)
        return makeError;
    return sys::realTable().open(path, mode, handle);
}

sys::HostError locksUnsupported(sys::FileHandle) {
    return kNoLocks;
}

TEST_F(BoardLockTest, OnlyThePlainLockFileIsEverLocked) {
    using Kind = sys::EntryKind;
    test::checkLockFiles({
        {"a lock file made", [] {}, [] {}, LockResult::Held, 0, "", Kind::PlainFile},
        {"a lock file there", [] { test::TempFolder::writeHere("users.lck", "x"); }, [] {},
         LockResult::Held, 0, "", Kind::PlainFile},
        {"a folder as the lock file",
         [] { ASSERT_TRUE(std::filesystem::create_directory("USERS.LCK")); }, [] {},
         LockResult::Unavailable, dos::kAccessDenied, "USERS.LCK is a folder", Kind::Folder},
        {"no USERS beside it", [] { ASSERT_TRUE(std::filesystem::remove("USERS")); }, [] {},
         LockResult::Held, 0, "", Kind::PlainFile},
        {"no locks on this disk", [] {}, [] { sys::table().lock = locksUnsupported; },
         LockResult::Unavailable, dos::kGeneralFailure,
         "USERS.LCK cannot be locked: general failure (DOS error 162)", Kind::PlainFile},
    });
}

// A lock file that a write-protected disk keeps from being made guards nothing, since no run can
// write there: the run goes on, holding nothing. Any other reason is still a refusal.
TEST_F(BoardLockTest, NoLockFileIsNeededWhereNoOneCanWrite) {
    struct Case {
        const char* error;
        LockResult result;
        std::uint16_t code;
        const char* reason;
    };
    const Case cases[] = {
        {"EROFS", LockResult::Held, 0, ""},
        {"EACCES", LockResult::Unavailable, dos::kAccessDenied,
         "USERS.LCK can be neither made nor opened: access denied (DOS error 5)"},
        {"EIO", LockResult::Unavailable, dos::kGeneralFailure,
         "USERS.LCK can be neither made nor opened: general failure (DOS error 162)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        makeError = sys::errorFromName(c.error);
        sys::table().open = lockFilesRefused;
        BoardLock lock;
        EXPECT_EQ(lock.acquire("USERS.LCK"), c.result);
        EXPECT_EQ(takeIoStatus(), c.code);
        EXPECT_EQ(lock.code(), c.code);
        EXPECT_EQ(lock.reason(), c.reason);
        EXPECT_FALSE(lock.held());
        EXPECT_EQ(lock.lockFileMissing(), c.result == LockResult::Held);
        sys::restoreRealTable();
        EXPECT_FALSE(folder.exists("USERS.LCK"));
    }
}

// A preview judges the missing lock file as the run's lock would: none needed on a read-only
// mount, a refusal where the folder may not be written.
TEST_F(BoardLockTest, APreviewNeedsNoLockFileWhereNoOneCanWrite) {
    struct Case {
        sys::ReplaceObstacle obstacle;
        LockResult result;
        std::uint16_t code;
    };
    static sys::ReplaceObstacle found = sys::ReplaceObstacle::None;
    for (const Case c : {Case{sys::ReplaceObstacle::ReadOnlyFileSystem, LockResult::Held, 0},
                         Case{sys::ReplaceObstacle::FolderNotWritable, LockResult::Unavailable,
                              dos::kAccessDenied},
                         Case{sys::ReplaceObstacle::None, LockResult::Held, 0}}) {
        SCOPED_TRACE(static_cast<int>(c.obstacle));
        found = c.obstacle;
        sys::table().replaceCheck = [](const char*, sys::ReplaceObstacle& obstacle) {
            obstacle = found;
            return sys::HostError{0};
        };
        BoardLock preview;
        EXPECT_EQ(preview.acquireForPreview("USERS.LCK"), c.result);
        EXPECT_EQ(takeIoStatus(), c.code);
        EXPECT_FALSE(preview.held());
        sys::restoreRealTable();
        EXPECT_FALSE(folder.exists("USERS.LCK")) << "a preview made the lock file";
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
    namespace fs = std::filesystem;
    const fs::perms mode = fs::status("USERS.LCK").permissions();
    constexpr fs::perms kReadable =
        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    fs::permissions("USERS.LCK", kReadable); // readable is enough for a share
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
    fs::permissions("USERS.LCK", mode);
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
            const std::optional<std::size_t> handlesBefore = test::openHandles();
            BoardLock lock;
            sys::resetCallCounts();
            failCallFromNow(k, kIoError);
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
            if (handlesBefore) {
                EXPECT_EQ(test::openHandles(), handlesBefore);
            }
        }
    }
}

TEST(BoardLockNames, LockFilesAreKnownInAnyCaseAndFolder) {
    for (const char* name : {"USERS.LCK", "users.lck", "data/EMAIL.LCK", "C:\\BBS\\Areas.Lck"})
        EXPECT_TRUE(isBoardLockName(name)) << name;
    for (const char* name : {"USERS", "USERS.LCK.OLD", "XUSERS.LCK", "lck", "USERS.LCK/"})
        EXPECT_FALSE(isBoardLockName(name)) << name;
}

} // namespace
} // namespace mvx
