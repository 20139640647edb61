// What a run for scripts adds to the dialogue: the answer given for the operator, and its last
// words.
#pragma once

#include "tool.h"

#include <cstddef>
#include <string>

namespace mvx::program {

// The answer to the tool's prompt. With --yes it is "y", shown as if typed
// (the letter and the line end that Enter gives) and no input is read;
// otherwise the line typed.
std::string answerPrompt(Console& console, const ToolOptions& options, std::size_t maxLength = 255);

// The last words of a run for scripts, each one line without the program's
// name: the program delivers them, named, once the screen's output is out
// and the terminal put back, so that they stand apart from the screen.
struct RunReport {
    std::string summary;     // for standard output: what the run did
    std::string nothingDone; // for standard error: why the run did nothing
};
void reportSummary(std::string line);
void reportNothingDone(std::string why);
// The report so far, which is then empty again.
RunReport takeRunReport();

} // namespace mvx::program
