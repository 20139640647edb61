// What a run for scripts adds to the dialogue: the answer given for the operator, and its last
// words.
#pragma once

#include "tool.h"

#include <cstddef>
#include <string>
#include <vector>

namespace mvx::program {

// The answer to the tool's prompt. With --yes it is "y", shown as if typed
// (the letter and the line end that Enter gives) and no input is read;
// otherwise the line typed.
std::string answerPrompt(Console& console, const ToolOptions& options, std::size_t maxLength = 255);

// The last words of a run for scripts: the program delivers them once the
// screen's output is out and the terminal put back, so that they stand apart
// from the screen, as plain lines that no screen width wraps. The summary and
// the reason are one line each, named by the program.
struct RunReport {
    std::vector<std::string> lines; // for standard output: a preview's list, in its order
    std::string summary;            // for standard output, last: what the run did
    std::string nothingDone;        // for standard error: why the run did nothing
};
void reportLine(std::string line);
void reportSummary(std::string line);
void reportNothingDone(std::string why);
// The report so far, which is then empty again.
RunReport takeRunReport();

} // namespace mvx::program
