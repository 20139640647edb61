// Two real runs of a tool on one board: the second started while the first stands held at a
// gate in its pass, with the board's lock taken.
#include "board_lock.h"
#include "common_lines.h"
#include "exit_status.h"
#include "program_gate.h"
#include "program_run.h"
#include "temp_folder.h"
#include "test_board.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace mvx {
namespace {

TEST(HeldRuns, ASecondRunWhileTheFirstIsInItsPassChangesNothingAndSaysSo) {
    const struct {
        const char* tool;
        const char* lockName;
    } cases[] = {{"zeromark", kUsersLockName}, {"tollset", kAreasLockName}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        const test::TempFolder scratch;
        const std::string board = scratch.pathOf("board");
        ASSERT_TRUE(test::makeTestBoard(board::BoardPlan{}, board));
        const std::string program = std::string(MORVALUX_BIN_DIR) + "/" + c.tool;

        // Held before its first write, past the lock and the looks before the pass.
        test::ProgramGate gate(1, "write");
        std::map<std::string, std::string> held;
        std::map<std::string, std::string> afterSecond;
        test::ProgramRun second;
        gate.whileHeld([&] {
            held = test::folderState(board);
            second = test::runProgram(board, {program, "--yes"});
            afterSecond = test::folderState(board);
        });
        test::RunPlan plan;
        plan.environment.push_back(gate.setting());
        const test::ProgramRun first = test::runProgram(board, {program, "--yes"}, plan);
        ASSERT_TRUE(gate.finish()) << "the first run never wrote:\n" << first.out << first.err;

        EXPECT_EQ(second.exitStatus, exit_status::kBoardBusy) << second.out << second.err;
        EXPECT_NE(second.err.find(lines::boardBusy(c.lockName)), std::string::npos) << second.err;
        EXPECT_TRUE(afterSecond == held) << "the second run changed the board";
        EXPECT_EQ(first.exitStatus, 0) << first.out << first.err;
        EXPECT_TRUE(test::folderState(board) != held) << "the first run went on to its end";
    }
}

} // namespace
} // namespace mvx
