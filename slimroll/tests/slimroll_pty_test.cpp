// SLIMROLL on a pseudo-terminal: the dialogue, the progress line redrawn in place, declines and
// break.
#include "pty_run.h"
#include "test_board.h"

#include <gtest/gtest.h>

namespace mvx::test {
namespace {

constexpr int kPromptRow = 10;
constexpr int kPackingRow = 12;
constexpr int kProgressRow = 13;
constexpr const char* kPrompt = "Proceed to pack user file? (y/N)";

Board sixUsersTwoDeleted() {
    Board board;
    for (int i = 0; i <= 6; ++i)
        board.users.push_back(userRecord(i == 2 || i == 5 ? 0 : static_cast<std::uint8_t>(3 + i),
                                         40 + static_cast<std::uint32_t>(i)));
    board.mailNumbers = {6, 2, 4, 1, 5, 3, 0};
    return board;
}

PtyRun runSlimroll(const TempFolder& folder, const std::vector<PtyStep>& steps) {
    return runOnPty(builtProgram("slimroll"), {}, folder.path(), {}, steps);
}

TEST(SlimrollPty, PackingRunAsTheTerminalShowsIt) {
    TempFolder folder;
    const Board board = sixUsersTwoDeleted();
    writeBoard(folder, board);

    // Letters, a space and a function key are dropped without a trace before the y.
    const PtyRun run =
        runSlimroll(folder, {PtyStep::type(kPrompt, "xq \x1b[17~"), PtyStep::type(kPrompt, "y")});
    ASSERT_FALSE(run.timedOut) << run.screen();
    EXPECT_EQ(run.exitStatus, 0) << run.screen();

    std::vector<std::string> rows = dialogueRows();
    rows.insert(rows.end(), {"", "Packing user file. Please wait.",
                             "Original user total: 6   New user total: 4", ""});
    for (std::size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(testing::Message() << "row " << r + 1);
        EXPECT_EQ(run.row(static_cast<int>(r + 1)), rows[r]);
    }
    EXPECT_EQ(run.colourAt(1, 2), 5);
    for (int row = 4; row <= 8; ++row)
        EXPECT_EQ(run.colourAt(4, row), 3) << "row " << row;
    EXPECT_EQ(run.colourAt(1, kPromptRow), 14);
    EXPECT_EQ(run.colourAt(1, kPackingRow), 14);
    EXPECT_EQ(run.colourAt(1, kProgressRow), 13);
    // The last progress line is ended at the end, so that the shell's prompt
    // begins a line of its own.
    EXPECT_EQ(run.cursorRow, kProgressRow + 1);
    EXPECT_EQ(run.cursorColumn, 1);
    EXPECT_TRUE(run.modesRestored);
    EXPECT_TRUE(run.colourRestored);

    EXPECT_EQ(readBoard(folder, board), packedFiles(board));
    EXPECT_TRUE(presentLeftovers(folder, board).empty());
}

void enterAbortsAndTouchesNothing(const char* keys) {
    TempFolder folder;
    const Board board = sixUsersTwoDeleted();
    writeBoard(folder, board);
    const BoardFiles before = readBoard(folder, board);

    const PtyRun run = runSlimroll(folder, {PtyStep::type(kPrompt, keys)});
    ASSERT_FALSE(run.timedOut) << run.screen();
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.row(kPromptRow), kPrompt);
    EXPECT_EQ(run.row(kPromptRow + 1), "Aborted.");
    EXPECT_EQ(run.colourAt(1, kPromptRow + 1), 15);
    EXPECT_EQ(run.cursorRow, kPromptRow + 2);
    EXPECT_TRUE(run.modesRestored);
    EXPECT_EQ(readBoard(folder, board), before);
}

// Alt+Y arrives as ESC and y in one read: a two-character key, which the prompt drops, so
// Enter after it still declines.
TEST(SlimrollPty, EnterAtThePromptAbortsAndTouchesNothing) {
    for (const char* keys : {"\r", "\x1by\r"}) {
        SCOPED_TRACE(keys[0] == '\r' ? "Enter" : "Alt+Y, Enter");
        enterAbortsAndTouchesNothing(keys);
    }
}

TEST(SlimrollPty, BreakAtThePromptEndsWith255AndTouchesNothing) {
    TempFolder folder;
    const Board board = sixUsersTwoDeleted();
    writeBoard(folder, board);
    const BoardFiles before = readBoard(folder, board);

    const PtyRun run = runSlimroll(folder, {PtyStep::type(kPrompt, "\x03")});
    ASSERT_FALSE(run.timedOut) << run.screen();
    EXPECT_EQ(run.exitStatus, 255);
    EXPECT_EQ(run.row(kPromptRow), std::string(kPrompt) + " ^C");
    EXPECT_TRUE(run.modesRestored);
    EXPECT_TRUE(run.colourRestored);
    EXPECT_EQ(readBoard(folder, board), before);
    EXPECT_TRUE(presentLeftovers(folder, board).empty());
}

// On a terminal narrower than the progress line, each redraw stays on its
// row: one progress row, cut at the last column, and the dialogue above it
// never scrolled away; the board is packed as on any terminal.
TEST(SlimrollPty, OnANarrowTerminalTheProgressLineStaysOnItsRow) {
    TempFolder folder;
    const Board board = randomBoard(7, 300, 300);
    writeBoard(folder, board);
    PtyOptions narrow;
    narrow.columns = 40;
    narrow.rows = 30;
    const PtyRun run = runOnPty(builtProgram("slimroll"), {}, folder.path(), {},
                                {PtyStep::type(kPrompt, "y")}, narrow);
    ASSERT_FALSE(run.timedOut) << run.screen();
    EXPECT_EQ(run.exitStatus, 0) << run.screen();
    // The banner's row wraps as any text does, and still stands at the top.
    EXPECT_EQ(run.row(2), dialogueRows()[1].substr(0, 40)) << run.screen();
    int progressRows = 0;
    int progressRow = 0;
    for (int r = 1; r <= narrow.rows; ++r)
        if (run.row(r).find("user total") != std::string::npos) {
            ++progressRows;
            progressRow = r;
        }
    ASSERT_EQ(progressRows, 1) << run.screen();
    EXPECT_EQ(run.row(progressRow - 1), "Packing user file. Please wait.");
    EXPECT_EQ(run.row(progressRow), "Original user total: 300   New user tota");
    EXPECT_EQ(run.cursorRow, progressRow + 1);
    EXPECT_EQ(run.cursorColumn, 1);
    EXPECT_EQ(readBoard(folder, board), packedFiles(board));
}

} // namespace
} // namespace mvx::test
