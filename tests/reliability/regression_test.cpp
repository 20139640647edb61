// Faults the sweeps found, each kept as a case of its own.
#include "board_check.h"
#include "file_cost.h"
#include "io_status.h"
#include "run.h"
#include "sample_board.h"
#include "screen_run.h"
#include "slimroll.h"
#include "slimroll_run.h"
#include "system_calls.h"
#include "temp_folder.h"
#include "tollset.h"
#include "tool.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace mvx::reliability {
namespace {

int transfersAtStart = 0;

// The first read or write of record 0 fails.
sys::HostError readFailingAtStart(sys::FileHandle handle, void* buffer, std::size_t count,
                                  sys::FileOffset offset, std::size_t& got) {
    if (offset == 0 && ++transfersAtStart == 1)
        return sys::errorFromName("EIO");
    return sys::realTable().readAt(handle, buffer, count, offset, got);
}
sys::HostError writeFailingAtStart(sys::FileHandle handle, const void* buffer, std::size_t count,
                                   sys::FileOffset offset, std::size_t& put) {
    if (offset == 0 && ++transfersAtStart == 1)
        return sys::errorFromName("EIO");
    return sys::realTable().writeAt(handle, buffer, count, offset, put);
}

// The seek back before the write of record 0 failed, and the pass wrote
// record 0's bytes over record 1. Seeks make no request now: the transfers
// of record 0 are what can fail, and still nothing lands where it was not read.
TEST(Regression, TollsetWritesNoRecordWhereItWasNotRead) {
    for (const bool failingRead : {true, false}) {
        SCOPED_TRACE(failingRead ? "failing read" : "failing write");
        const test::TempFolder folder;
        restoreSnapshot(folder.path(), sampleBoard());
        const Snapshot before = takeSnapshot(folder.path());
        transfersAtStart = 0;
        if (failingRead)
            sys::table().readAt = readFailingAtStart;
        else
            sys::table().writeAt = writeFailingAtStart;
        recostArea("AREA1.1", uploadFactorOf(before), ListAccess::recosting());
        sys::restoreRealTable();
        EXPECT_NE(takeIoStatus(), 0) << "the failure stays latched";
        EXPECT_GE(transfersAtStart, 1);
        const Verdict verdict = checkTollset(before, takeSnapshot(folder.path()), {0, "", 0});
        EXPECT_TRUE(verdict.ok()) << verdict.text();
    }
}

// From the open of the first file list on, every call fails.
sys::HostError openThenFailOnward(const char* path, sys::OpenMode mode, sys::FileHandle& handle) {
    const sys::HostError error = sys::realTable().open(path, mode, handle);
    if (std::strstr(path, "AREA1.1") != nullptr)
        sys::armFault(
            {sys::FaultMode::FailOnward, sys::callCount() + 1, sys::errorFromName("EIO")});
    return error;
}

// An open of an existing file, not one that creates.
bool opensExisting(sys::OpenMode mode) {
    return mode == sys::OpenMode::ReadWrite || mode == sys::OpenMode::ReadOnly ||
           mode == sys::OpenMode::WriteOnly;
}

// A disk that failed from some call on kept the end test answering "not at
// the end" and the pass going forever.
TEST(Regression, TollsetEndsWhenTheDiskFailsForGood) {
    const test::TempFolder folder;
    restoreSnapshot(folder.path(), sampleBoard());
    const Snapshot before = takeSnapshot(folder.path());
    // A hung run is ended, with this whole test, by the alarm.
    const test::ScreenRun run = test::runOnScreen("y", [](Console& console) {
        test::limitRunTime(10);
        sys::table().open = openThenFailOnward;
        const program::ToolOptions options;
        program::Run tollsetRun(console, options);
        return tollset::runTollset(tollsetRun);
    });
    EXPECT_EQ(run.exitStatus, 0);
    const Verdict verdict =
        checkTollset(before, takeSnapshot(folder.path()), {run.exitStatus, "", 0});
    EXPECT_TRUE(verdict.ok()) << verdict.text();
}

// Refuses the open of EMAIL itself, as a system that denies access does.
sys::HostError openRefusingEmail(const char* path, sys::OpenMode mode, sys::FileHandle& handle) {
    const std::size_t length = std::strlen(path);
    if (length >= 5 && std::strcmp(path + length - 5, "EMAIL") == 0 && opensExisting(mode))
        return sys::errorFromName("EACCES");
    return sys::realTable().open(path, mode, handle);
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
            if (refuses)
                sys::table().open = openRefusingEmail;
            return test::slimrollAtPrompt(console);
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
bool notFoundSaid = false;

sys::HostError openSayingEmailIsMissing(const char* path, sys::OpenMode mode,
                                        sys::FileHandle& handle) {
    if (!notFoundSaid && names(path, "EMAIL") && opensExisting(mode)) {
        notFoundSaid = true;
        return sys::errorFromName("ENOENT");
    }
    return sys::realTable().open(path, mode, handle);
}

sys::HostError renameSayingTemporaryIsMissing(const char* from, const char* to) {
    if (!notFoundSaid) {
        notFoundSaid = true;
        return sys::errorFromName("ENOENT");
    }
    return sys::realTable().rename(from, to);
}

sys::HostError unlinkSayingJournalIsMissing(const char* path) {
    if (!notFoundSaid && names(path, "SLIMROLL.JNL")) {
        notFoundSaid = true;
        return sys::errorFromName("ENOENT");
    }
    return sys::realTable().unlink(path);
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
        // The renames made are undone from the backups: the old set stands.
        {"a temporary at its rename", Lie::Rename, 3},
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
            if (lie == Lie::EmailOpen)
                sys::table().open = openSayingEmailIsMissing;
            if (lie == Lie::Rename)
                sys::table().rename = renameSayingTemporaryIsMissing;
            if (lie == Lie::JournalErase)
                sys::table().unlink = unlinkSayingJournalIsMissing;
            return test::slimrollAtPrompt(console);
        });
        EXPECT_EQ(run.exitStatus, c.status) << run.transcript;
        const Verdict verdict =
            checkSlimroll(before, takeSnapshot(folder.path()), {run.exitStatus, run.transcript, 0},
                          Leftovers::UntilNextRun);
        EXPECT_TRUE(verdict.ok()) << verdict.text();

        const test::ScreenRun settle = test::runOnScreen(
            "y", [](Console& console) { return test::slimrollAtPrompt(console); });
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
