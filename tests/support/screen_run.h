// runOnScreen: runs a tool's body on an in-memory screen in this process, and hands back the
// screen.
//
// A tool may end the program (a stop report, the break key, a missing
// CONFIG.BBS) exactly as it would for real: the end comes back here as the
// run's exit status. What a run may leave in the process is put back after
// it: the working directory, the system-call table, an armed fault, the
// latched status, a pending break, an alarm, and the descriptors it left
// open. runInChild makes the same run in a forked child, for a run that a
// signal or a kill is to end.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace mvx {
class Console;
}

namespace mvx::test {

struct ScreenRun {
    int exitStatus = -1;                   // the program's exit status; 128 + signal in a child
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

// body runs with a Console over a MemoryScreen that hands out keys; its
// result is the exit status, as a tool's main returns it.
ScreenRun runOnScreen(const std::string& keys, const std::function<int(Console&)>& body);
#ifndef _WIN32
ScreenRun runInChild(const std::string& keys, const std::function<int(Console&)>& body);
#endif

} // namespace mvx::test
