// The small sample board the sweeps run on, made with the board maker, and the tools' runs over it.
#pragma once

#include "board_check.h"
#include "system_calls.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mvx {
class Console;
}

namespace mvx::reliability {

// A board of every file the three tools use: six users (some deleted), eight
// mails, two sections of two areas of three files each; all in one folder.
const Snapshot& sampleBoard();

enum class Tool : std::uint8_t { Zeromark, Tollset, Slimroll };
const char* toolName(Tool tool);

// Skips the disk's own flush for the rest of this process: the seam still
// counts each one and fails it when armed, and what a flush makes durable is
// the power-loss sweep's business, which keeps its own record of them.
void skipDiskFlushes();

// The tool's whole run as its program's main makes it, answering "y".
int runTool(Tool tool, Console& console);
Verdict checkTool(Tool tool, const Snapshot& before, const Snapshot& after, const RunEnd& end,
                  Leftovers leftovers);

// The calls a clean run of the tool makes over the sample board, by kind.
struct CallCounts {
    std::uint64_t total = 0;
    std::array<std::uint64_t, sys::kCallKinds> byKind{};
};
CallCounts callsOfACleanRun(Tool tool);

// Appends one line to the figures file named by MORVALUX_RELIABILITY_FIGURES,
// when it is set; tools/reliability.sh gathers them into docs/reliability.md.
void recordFigure(const std::string& line);

} // namespace mvx::reliability
