// boardcheck run by the real program with too little memory: one line and status 71, never an
// abort, whatever it was doing when memory ran out.
#include "program_run.h"
#include "sanitizers.h"
#include "temp_folder.h"
#include "test_board.h"
#include "test_boards.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace mvx::test {
namespace {

constexpr int kOutOfResources = 71;
// What a shell gives when it cannot start the program at all (its libraries do not fit).
constexpr int kNotStarted = 127;

#ifndef MORVALUX_UNDER_ASAN
std::size_t linesIn(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}
#endif

// From too little memory to start up to enough for the whole check, in 512 KiB steps, for each
// of boardcheck's commands: each run ends with its findings (0 or 1) or with 71 and the one
// line, never with an abort (134) on an exception nobody caught.
TEST(BoardcheckLimits, MemoryThatRunsOutEndsWithOneLine) {
#ifdef MORVALUX_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: a limit on it stops "
                    "every start";
#else
    // Enough users, mail and file lists that the check's memory grows well past what the
    // program takes to start, so that some limits fall between the two.
    TempFolder scratch;
    board::BoardPlan plan;
    plan.users = 8000;
    plan.areasPerSection = 40;
    plan.filesPerArea = 50;
    ASSERT_TRUE(test::makeTestBoard(plan, scratch.path()));
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"."}, {"--json", "."}, {"report", "."}, {"diff", ".", "."}}) {
        SCOPED_TRACE(command.back() == "." && command.size() == 1 ? "check" : command.front());
        int ranOut = 0;
        bool finished = false;
        for (int kib = 4096; kib <= 65536 && !finished; kib += 512) {
            SCOPED_TRACE(std::to_string(kib) + " KiB");
            std::vector<std::string> argv{
                "/bin/sh", "-c", "ulimit -v " + std::to_string(kib) + " && exec \"$0\" \"$@\"",
                BOARDCHECK_PROGRAM};
            argv.insert(argv.end(), command.begin(), command.end());
            const ProgramRun run = runProgram(scratch.path(), argv, "", plainLocale());
            ASSERT_FALSE(run.timedOut);
            if (run.exitStatus == kNotStarted) {
                ASSERT_EQ(ranOut, 0) << "a start refused after runs that started";
                continue;
            }
            if (run.exitStatus == 0 || run.exitStatus == 1) {
                finished = true;
                continue;
            }
            ASSERT_EQ(run.exitStatus, kOutOfResources) << run.err;
            ++ranOut;
            EXPECT_EQ(linesIn(run.err), 1u) << run.err;
            EXPECT_EQ(run.err.rfind("boardcheck: out of memory: ", 0), 0u) << run.err;
        }
        EXPECT_TRUE(finished) << "no limit up to 64 MiB was enough";
        EXPECT_GT(ranOut, 0) << "no limit between a start and a whole run";
    }
#endif
}

} // namespace
} // namespace mvx::test
