// The small sample board the sweeps run on, made with the board maker, and the tools' runs over it.
#pragma once

#include "board_check.h"
#include "system_calls.h"
#include "tool.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mvx {
class Console;
}

namespace mvx::reliability {

// A board of every file the three tools use: six users (some deleted), eight
// mails, two sections of two areas of three files each; all in one folder.
const Snapshot& sampleBoard();
// The same board with EMAIL in a folder of its own, MAIL\ as CONFIG.BBS names it.
const Snapshot& sampleBoardWithMailElsewhere();

// What a tool promises the board, judged by these tests. Each tool gives its
// own as mvx::NAME::promise() in NAME/tests/promise.cpp, which the build adds
// here (tests/reliability/CMakeLists.txt).
struct Promise {
    // What a run may leave, judged from the board before and after it.
    Verdict (*check)(const Snapshot& before, const Snapshot& after, const RunEnd& end,
                     Leftovers leftovers);
    // For a tool whose failed run leaves its work to the next start (one
    // that replaces files): after a clean next run, the board is the one a
    // whole run on `before` leaves. Null for a tool that stops in place.
    Verdict (*checkFinished)(const Snapshot& before, const Snapshot& after);
    // Whether a clean run changes the sample board: the tests that a run did
    // its work expect it to, and a tool that changes nothing to leave it as it was.
    bool changesBoard = true;
};

// A registered tool as these tests hold it to its promise.
struct ToolUnderTest {
    const program::Tool* tool;
    // What a run may leave, judged from the board before and after it;
    // null for a tool whose promise is not written yet.
    Verdict (*check)(const Snapshot& before, const Snapshot& after, const RunEnd& end,
                     Leftovers leftovers);
    // For a tool whose failed run leaves its work to the next start (one
    // that replaces files): after a clean next run, the board is the one a
    // whole run on `before` leaves. Null for a tool that stops in place.
    Verdict (*checkFinished)(const Snapshot& before, const Snapshot& after);
    bool changesBoard = true; // as its promise says

    const char* title() const { return tool->title; }
};

// Every tool of the registry, in its order, with its promise. The checks are
// test code, which no program links: each tool keeps its own in its tests folder.
const std::vector<ToolUnderTest>& toolsUnderTest();
const ToolUnderTest& toolUnderTest(std::string_view name);

// Skips the disk's own flush for the rest of this process: the seam still
// counts each one and fails it when armed, and what a flush makes durable is
// the power-loss sweep's business, which keeps its own record of them.
void skipDiskFlushes();

// The tool's whole run as its program's main makes it.
int runTool(const ToolUnderTest& tool, Console& console);

// The calls a clean run of the tool makes over the sample board, by kind.
struct CallCounts {
    std::uint64_t total = 0;
    std::array<std::uint64_t, sys::kCallKinds> byKind{};
};
CallCounts callsOfACleanRun(const ToolUnderTest& tool);

// Appends one line to the figures file named by MORVALUX_RELIABILITY_FIGURES,
// when it is set; tools/reliability.sh gathers them into docs/reports/reliability.md.
void recordFigure(const std::string& line);

} // namespace mvx::reliability
