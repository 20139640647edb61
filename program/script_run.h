// What a run for scripts adds to the dialogue: the answer given for the operator, and its last
// words.
#pragma once

#include "json_writer.h"
#include "tool.h"

#include <cstddef>
#include <optional>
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
    // For standard output: a preview's list, or the record of a run with
    // --verbose, in its order.
    std::vector<std::string> lines;
    std::string summary; // for standard output, last: what the run did
    // For --json: what the run did or would do, one typed object each (its
    // "type" member first), and the summary's counts; none when the run
    // ended without a summary.
    std::vector<JsonMembers> changes;
    std::optional<JsonMembers> counts;
    // For standard error: why the run ended as it did, each line once.
    std::vector<std::string> reasons;
    // The run wrote to the board (a record rewritten, a file replaced), so
    // that an ending that lost its output can say whether the board changed.
    bool boardChanged = false;
};

// How a run tells what it did and why it ended, for the screen and for a script; every tool says
// its endings through these.
//
// A line of the record, for standard output: a preview's list, or a verbose run's record.
void recordLine(std::string line);
// The same change for --json: kept only when the program asked for them (keepChanges).
void reportChange(JsonMembers change);
// The summary and its counts for --json; a summary of nothing done has none.
void reportSummary(std::string line, std::optional<JsonMembers> counts);
// Whether the changes are kept: only a run for --json has any use for them.
void keepChanges(bool keep);
// A line of why the run did nothing, or stopped, for standard error; a line already given is
// not repeated.
void reportReason(std::string why);
// The run has changed the board.
void noteBoardChanged();

// Why a run ends as it does, said once: on the screen, in white on a row of
// its own, for an operator at the prompt; for a script (--yes, --dry-run) on
// standard error alone, since the screen is then a log that a reason must
// not enter twice. The caller takes care that no latched status silences it.
void sayReason(Console& console, bool scripted, const std::string& line);
// The same after a step whose code may still be latched: the code is taken,
// as it would silence the screen's line.
void sayReasonAfterStep(Console& console, bool scripted, const std::string& line);
// A refusal, or a run that did nothing: its reason said (sayReason), and the
// status the run ends with.
[[nodiscard]] int refuse(Console& console, bool scripted, const std::string& line, int status);
// The report so far, which is then empty again.
RunReport takeRunReport();

} // namespace mvx::program
