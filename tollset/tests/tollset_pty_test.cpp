// A whole TOLLSET run on a pseudo-terminal: what the operator's terminal shows, in its colours.
#include "pty_run.h"
#include "test_board.h"

#include <gtest/gtest.h>

namespace mvx::test {
namespace {

// Runs the built program in a scratch board folder with one typed answer, then checks the screen,
// the restored terminal and the costs left on disk.
TEST(TollsetPty, FullRunOnATerminal) {
    TempFolder folder;
    writeFullRunBoard(folder);
    // Area2.1 is not written, yet its row is still expected: a missing list is skipped silently.
    folder.write("Area1.1", fileListBytes({{3000, 0}}));
    folder.write("Area1.3", fileListBytes({{4500, 0}}));

    const PtyRun run = runOnPty(builtProgram("tollset"), {}, folder.path(), {},
                                {PtyStep::type("Proceed? (y/N):", "y\r")});
    ASSERT_FALSE(run.timedOut) << run.screen();
    EXPECT_EQ(run.exitStatus, 0);

    // Code page 437 byte FE reaches a terminal as U+25A0.
    const std::vector<std::string> rows = fullRunRows("\u25A0");
    for (std::size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(testing::Message() << "row " << r + 1);
        EXPECT_EQ(run.row(static_cast<int>(r + 1)), rows[r]);
    }
    EXPECT_EQ(run.row(17), "");
    EXPECT_EQ(run.colourAt(1, 2), 5);
    EXPECT_EQ(run.colourAt(4, 4), 3);
    EXPECT_EQ(run.colourAt(1, 8), 14);
    // The prompt's 15 characters and a space put the echoed answer at column 17.
    EXPECT_EQ(run.colourAt(17, 8), 14);
    for (int header : {11, 15}) {
        SCOPED_TRACE(header);
        EXPECT_EQ(run.colourAt(1, header), 5);
        EXPECT_EQ(run.colourAt(3, header), 5);
        // The square, a space, "Processing" and a space fill 13 columns, so the section name
        // starts at 14.
        EXPECT_EQ(run.colourAt(14, header), 13);
    }
    for (int row : {12, 13, 16})
        EXPECT_EQ(run.colourAt(4, row), 3);
    EXPECT_EQ(run.cursorRow, 17);
    EXPECT_EQ(run.cursorColumn, 1);
    EXPECT_TRUE(run.modesRestored);
    EXPECT_TRUE(run.colourRestored);

    EXPECT_EQ(costAt(folder.read("Area1.1"), 0), 3);
    EXPECT_EQ(costAt(folder.read("Area1.3"), 0), 5);
}

} // namespace
} // namespace mvx::test
