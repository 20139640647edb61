// Faults the sweeps found, each kept as a case of its own.
#include "board_check.h"
#include "file_cost.h"
#include "io_status.h"
#include "sample_board.h"
#include "screen_run.h"
#include "slimroll.h"
#include "system_calls.h"
#include "temp_folder.h"
#include "tollset.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace mvx::reliability {
namespace {

int seeksToStart = 0;
int failingSeek = 0;

// Fails the failingSeek-th move to the start of a file.
off_t seekFailingOnce(int fd, off_t offset, int whence) {
    if (whence == SEEK_SET && offset == 0 && ++seeksToStart == failingSeek) {
        errno = EIO;
        return -1;
    }
    return ::lseek(fd, offset, whence);
}

// The seek back before the write of record 0 failed, and the pass wrote
// record 0's bytes over record 1.
TEST(Regression, TollsetWritesNoRecordWhereItWasNotRead) {
    for (int seek : {1, 2}) {
        SCOPED_TRACE("failing seek " + std::to_string(seek));
        const test::TempFolder folder;
        restoreSnapshot(folder.path(), sampleBoard());
        const Snapshot before = takeSnapshot(folder.path());
        seeksToStart = 0;
        failingSeek = seek;
        sys::table().lseek = seekFailingOnce;
        recostArea("AREA1.1", uploadFactorOf(before));
        sys::restoreRealTable();
        EXPECT_NE(takeIoStatus(), 0) << "the failure stays latched";
        EXPECT_GE(seeksToStart, seek);
        const Verdict verdict = checkTollset(before, takeSnapshot(folder.path()), {0, "", 0});
        EXPECT_TRUE(verdict.ok()) << verdict.text();
    }
}

int (*realOpen)(const char*, int, mode_t) = nullptr;

// From the open of the first file list on, every call fails.
int openThenFailOnward(const char* path, int flags, mode_t mode) {
    const int fd = realOpen(path, flags, mode);
    if (std::strstr(path, "AREA1.1") != nullptr)
        sys::armFault({sys::FaultMode::FailOnward, sys::callCount() + 1, EIO});
    return fd;
}

// A disk that failed from some call on kept the end test answering "not at
// the end" and the pass going forever.
TEST(Regression, TollsetEndsWhenTheDiskFailsForGood) {
    const test::TempFolder folder;
    restoreSnapshot(folder.path(), sampleBoard());
    const Snapshot before = takeSnapshot(folder.path());
    // A hung run is ended, with this whole test, by the alarm.
    const test::ScreenRun run = test::runOnScreen("y", [](Console& console) {
        ::alarm(10);
        realOpen = sys::table().open;
        sys::table().open = openThenFailOnward;
        return runTollset(console, {});
    });
    EXPECT_EQ(run.exitStatus, 0);
    const Verdict verdict =
        checkTollset(before, takeSnapshot(folder.path()), {run.exitStatus, "", 0});
    EXPECT_TRUE(verdict.ok()) << verdict.text();
}

// Refuses the open of EMAIL itself, as a system that denies access does.
int openRefusingEmail(const char* path, int flags, mode_t mode) {
    const std::size_t length = std::strlen(path);
    if (length >= 5 && std::strcmp(path + length - 5, "EMAIL") == 0 && (flags & O_CREAT) == 0) {
        errno = EACCES;
        return -1;
    }
    return realOpen(path, flags, mode);
}

// An EMAIL the system refused to open counted as no EMAIL: USERS was packed
// and EMAIL's numbers were left to name other users. An EMAIL that cannot be
// changed, for whatever reason, stops the run before anything changes.
TEST(Regression, SlimrollPacksNothingWhenEmailIsThereButRefused) {
    struct Case {
        const char* name;
        bool markReadOnly;
        bool systemRefuses;
        int status;
    };
    const Case kCases[] = {
        {"refused by the system", false, true, 2},
        {"marked read-only", true, false, 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const test::TempFolder folder;
        restoreSnapshot(folder.path(), sampleBoard());
        if (c.markReadOnly)
            folder.makeReadOnly("EMAIL");
        const Snapshot before = takeSnapshot(folder.path());
        const bool refuses = c.systemRefuses;
        const test::ScreenRun run = test::runOnScreen("y", [refuses](Console& console) {
            realOpen = sys::table().open;
            if (refuses)
                sys::table().open = openRefusingEmail;
            return runSlimroll(console, {});
        });
        EXPECT_EQ(run.exitStatus, c.status) << run.transcript;
        const Snapshot after = takeSnapshot(folder.path());
        const Verdict verdict =
            checkSlimroll(before, after, {run.exitStatus, run.transcript, 0}, Leftovers::Forbidden);
        EXPECT_TRUE(verdict.ok()) << verdict.text();
        EXPECT_TRUE(after == before);
        EXPECT_NE(run.transcript.find("EMAIL (EMAIL) "), std::string::npos) << run.transcript;
    }
}

// The last component of a host path is name.
bool names(const char* path, const char* name) {
    const char* slash = std::strrchr(path, '/');
    return std::strcmp(slash == nullptr ? path : slash + 1, name) == 0;
}

// A system that says "not found" of a file that is there, once: of EMAIL at
// its open, of the first temporary at its rename, of the journal at its erase.
int (*realRename)(const char*, const char*) = nullptr;
int (*realUnlink)(const char*) = nullptr;
bool notFoundSaid = false;

int openSayingEmailIsMissing(const char* path, int flags, mode_t mode) {
    if (!notFoundSaid && names(path, "EMAIL") && (flags & O_CREAT) == 0) {
        notFoundSaid = true;
        errno = ENOENT;
        return -1;
    }
    return realOpen(path, flags, mode);
}

int renameSayingTemporaryIsMissing(const char* from, const char* to) {
    if (!notFoundSaid) {
        notFoundSaid = true;
        errno = ENOENT;
        return -1;
    }
    return realRename(from, to);
}

int unlinkSayingJournalIsMissing(const char* path) {
    if (!notFoundSaid && names(path, "SLIMROLL.JNL")) {
        notFoundSaid = true;
        errno = ENOENT;
        return -1;
    }
    return realUnlink(path);
}

// "Not found" of a file still there was taken at its word: EMAIL counted as
// absent (USERS packed, mail left to other users), a rename or the journal's
// erase counted as done (exit 0 with the set half replaced or the journal
// left). Such a run now stops, and the next start settles the board.
TEST(Regression, SlimrollChecksANotFoundOfAFileThatIsThere) {
    enum class Lie { EmailOpen, Rename, JournalErase };
    struct Case {
        const char* name;
        Lie lie;
        int status;
    };
    const Case kCases[] = {
        {"EMAIL at its open", Lie::EmailOpen, 3},
        {"a temporary at its rename", Lie::Rename, 4},
        {"the journal at its erase", Lie::JournalErase, 4},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const test::TempFolder folder;
        restoreSnapshot(folder.path(), sampleBoard());
        const Snapshot before = takeSnapshot(folder.path());
        const Lie lie = c.lie;
        const test::ScreenRun run = test::runOnScreen("y", [lie](Console& console) {
            notFoundSaid = false;
            realOpen = sys::table().open;
            realRename = sys::table().rename;
            realUnlink = sys::table().unlink;
            if (lie == Lie::EmailOpen)
                sys::table().open = openSayingEmailIsMissing;
            if (lie == Lie::Rename)
                sys::table().rename = renameSayingTemporaryIsMissing;
            if (lie == Lie::JournalErase)
                sys::table().unlink = unlinkSayingJournalIsMissing;
            return runSlimroll(console, {});
        });
        EXPECT_EQ(run.exitStatus, c.status) << run.transcript;
        const Verdict verdict =
            checkSlimroll(before, takeSnapshot(folder.path()), {run.exitStatus, run.transcript, 0},
                          Leftovers::UntilNextRun);
        EXPECT_TRUE(verdict.ok()) << verdict.text();

        const test::ScreenRun settle =
            test::runOnScreen("y", [](Console& console) { return runSlimroll(console, {}); });
        EXPECT_EQ(settle.exitStatus, 0) << settle.transcript;
        const Snapshot settled = takeSnapshot(folder.path());
        const Verdict settledVerdict =
            checkSlimroll(before, settled, {0, settle.transcript, 0}, Leftovers::Forbidden);
        EXPECT_TRUE(settledVerdict.ok()) << settledVerdict.text();
        EXPECT_TRUE(userSetOf(settled, {}) == packedSet(userSetOf(before, {})));
    }
}

} // namespace
} // namespace mvx::reliability
