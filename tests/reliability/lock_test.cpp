// The board lock between runs: a second run on a held board changes nothing, and a run killed
// while it holds the lock leaves the board free for the next.
#include "board_lock.h"
#include "common_lines.h"
#include "exit_status.h"
#include "sample_board.h"
#include "screen_run.h"
#include "system_calls.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <csignal>

namespace mvx::reliability {
namespace {

struct LockedTool {
    const char* tool;
    const char* lockName;
};
const LockedTool kLockedTools[] = {
    {"zeromark", kUsersLockName},
    {"tollset", kAreasLockName},
};

// A run in a process of its own, as a second run of a tool would be.
test::ScreenRun runAnswering(const ToolUnderTest& tool, const sys::FaultPlan& plan = {}) {
    return test::runInChild("y\r", [&tool, plan](Console& console) {
        sys::resetCallCounts();
        sys::armFault(plan);
        return runTool(tool, console);
    });
}

TEST(BoardLocks, ASecondRunOnAHeldBoardChangesNothingAndSaysSo) {
    for (const LockedTool& locked : kLockedTools) {
        const ToolUnderTest& tool = toolUnderTest(locked.tool);
        SCOPED_TRACE(tool.title());
        const test::TempFolder folder;
        restoreSnapshot(folder.path(), sampleBoard());
        // The first run is this process; the second a process of its own.
        BoardLock first;
        ASSERT_EQ(first.acquire(locked.lockName), LockResult::Held);

        const test::ScreenRun second = runAnswering(tool);

        EXPECT_EQ(second.exitStatus, exit_status::kBoardBusy) << second.transcript;
        EXPECT_NE(second.transcript.find(lines::boardBusy(locked.lockName) + "\n"),
                  std::string::npos)
            << second.transcript;
        EXPECT_EQ(second.transcript.find("Proceed?"), std::string::npos) << "asked all the same";
        EXPECT_EQ(takeSnapshot(folder.path()), sampleBoard());

        first.release();
        const test::ScreenRun after = runAnswering(tool);
        EXPECT_EQ(after.exitStatus, 0) << after.transcript;
        const Snapshot done = takeSnapshot(folder.path());
        EXPECT_NE(done, sampleBoard());
        EXPECT_TRUE(tool.check(sampleBoard(), done, {after.exitStatus, after.transcript, 0},
                               Leftovers::Forbidden)
                        .ok());
    }
}

TEST(BoardLocks, ARunKilledWhileItHoldsTheLockLeavesTheBoardFree) {
    for (const LockedTool& locked : kLockedTools) {
        const ToolUnderTest& tool = toolUnderTest(locked.tool);
        SCOPED_TRACE(tool.title());
        // Killed before its last call, with every record written and the lock still held.
        const std::uint64_t lastCall = callsOfACleanRun(tool).total;
        const test::TempFolder folder;
        restoreSnapshot(folder.path(), sampleBoard());

        const test::ScreenRun killed = runAnswering(tool, {sys::FaultMode::Crash, lastCall, 0});
        ASSERT_EQ(killed.exitStatus, 128 + SIGKILL) << killed.transcript;
        ASSERT_TRUE(folder.exists(locked.lockName)) << "the lock file stays where it was made";

        const test::ScreenRun next = runAnswering(tool);
        EXPECT_EQ(next.exitStatus, 0) << next.transcript;
        EXPECT_TRUE(tool.check(sampleBoard(), takeSnapshot(folder.path()),
                               {next.exitStatus, next.transcript, 0}, Leftovers::Forbidden)
                        .ok());
    }
}

} // namespace
} // namespace mvx::reliability
