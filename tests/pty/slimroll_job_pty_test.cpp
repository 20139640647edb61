// SLIMROLL as a shell's job on a pseudo-terminal: its single-key prompt stopped by the suspend key
// and continued.
#include "pty_run.h"
#include "temp_folder.h"
#include "test_board.h"

#include <gtest/gtest.h>

#include <csignal>

namespace mvx::test {
namespace {

constexpr const char* kPrompt = "Proceed to pack user file? (y/N)";
constexpr int kPromptRow = 10;

// The board's files, each with its bytes.
std::vector<std::pair<std::string, Bytes>> filesOf(const TempFolder& folder) {
    std::vector<std::pair<std::string, Bytes>> files;
    for (const std::string& name : folder.entries())
        files.emplace_back(name, folder.read(name));
    return files;
}

// A key typed to the shell while the job is stopped (the y a sysop answers
// out of habit) is dropped: the prompt stands again below its echo, in its
// colour, and only the key typed then answers it.
TEST(SlimrollAsAJob, SuspendAtTheSingleKeyPrompt) {
    TempFolder folder;
    board::BoardPlan plan;
    plan.users = 20;
    ASSERT_TRUE(test::makeTestBoard(plan, folder.path()));
    const auto before = filesOf(folder);

    const PtyRun run = runOnPty(builtProgram("slimroll"), {}, folder.path(), {},
                                {
                                    PtyStep::type(kPrompt, "\x1a"),
                                    PtyStep::awaitStop(),
                                    PtyStep::type("", "y\r"),
                                    PtyStep::foreground(std::string(kPrompt) + " y"),
                                    PtyStep::noteModes(kPrompt).onRow(kPromptRow + 1),
                                    PtyStep::type("", "n"),
                                });
    ASSERT_FALSE(run.timedOut) << run.screen();
    EXPECT_EQ(run.exitStatus, 1) << run.screen();
    ASSERT_EQ(run.stops.size(), 1u);
    EXPECT_EQ(run.stops[0].signal, SIGTSTP);
    EXPECT_TRUE(run.stops[0].modes.asFound);
    ASSERT_EQ(run.notedModes.size(), 1u);
    EXPECT_TRUE(run.notedModes[0].raw);
    EXPECT_EQ(run.row(kPromptRow), std::string(kPrompt) + " y");
    const int echoColumn = static_cast<int>(std::string(kPrompt).size()) + 2;
    EXPECT_EQ(run.colourAt(echoColumn, kPromptRow), kTerminalColour) << "the colour was put back";
    EXPECT_EQ(run.row(kPromptRow + 1), kPrompt);
    EXPECT_EQ(run.colourAt(1, kPromptRow + 1), 14);
    EXPECT_EQ(run.row(kPromptRow + 2), "Aborted.");
    EXPECT_EQ(run.cursorRow, kPromptRow + 3);
    EXPECT_TRUE(run.modesRestored);
    EXPECT_TRUE(run.colourRestored);
    EXPECT_EQ(filesOf(folder), before);
}

} // namespace
} // namespace mvx::test
