// runOnScreen: runs a tool's body in a child process on an in-memory screen, and hands back the
// screen.
//
// The child is forked so that a tool may end the program (a stop report, the
// break key, a missing CONFIG.BBS) exactly as it would for real; the parent
// gets the exit status, every row with its colours, and the cursor.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace mvx {
class Console;
}

namespace mvx::test {

struct ScreenRun {
    int exitStatus = -1;                   // the program's exit status, or 128 + signal
    std::vector<std::string> rows;         // 25 rows, trailing spaces removed
    std::vector<std::vector<int>> colours; // 25 rows of 80 colours
    int cursorColumn = 0;
    int cursorRow = 0;
    std::string transcript; // all text written, line ends as "\n"

    // The colour of the first cell of row r (from 1) that holds text.
    int colourAt(int column, int row) const {
        return colours[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
    }
    const std::string& row(int r) const { return rows[static_cast<std::size_t>(r - 1)]; }
};

// body runs in the child with a Console over a MemoryScreen that hands out
// keys; its result is the exit status, as a tool's main returns it.
ScreenRun runOnScreen(const std::string& keys, const std::function<int(Console&)>& body);

} // namespace mvx::test
