// Run: one run of a tool, made once by the program frame: its console, its options, how it
// speaks, and the report it leaves for the program to deliver.
#pragma once

#include "board_lock.h"
#include "json_writer.h"
#include "step_status.h"
#include "tool.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mvx::program {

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

// The one rule of what "scripted" means: a run with --yes or --dry-run is read by a script,
// not by an operator at the screen. Its reasons go to standard error alone, once, after the
// screen is put back; at the screen they are written in white on a row of their own.
//
// A preview (--dry-run) is the run itself in another mode: the same pass, which asks every
// question the run asks and records what it would write instead of writing it.
class Run {
public:
    Run(Console& console, const ToolOptions& options) : console_(console), options_(options) {}
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    [[nodiscard]] Console& console() const { return console_; }
    [[nodiscard]] const ToolOptions& options() const { return options_; }
    [[nodiscard]] bool previewing() const { return options_.dryRun; }
    [[nodiscard]] bool scripted() const { return options_.yes || options_.dryRun; }
    [[nodiscard]] bool keepsRecord() const { return options_.keepsRecord(); }

    // The answer to the tool's prompt: with --yes "y", shown as if typed (the letter and the
    // line end that Enter gives) and no input read; otherwise the line typed.
    [[nodiscard]] std::string answerPrompt(std::size_t maxLength = 255);

    // The report (RunReport says what each part is for).
    //
    // A line of the record, for standard output: a preview's list, or a verbose run's record.
    void recordLine(std::string line);
    // The same change for --json: kept only for a run with --json, the one that has any use
    // for them.
    void reportChange(JsonMembers change);
    // The summary and its counts for --json; a summary of nothing done has none.
    void reportSummary(std::string line, std::optional<JsonMembers> counts);
    // A line of why the run did nothing, or stopped, for standard error; a line already given
    // is not repeated.
    void reportReason(std::string why);
    // The run has changed the board.
    void noteBoardChanged();

    // Why the run ends as it does, said once, by the rule above. The caller takes care that no
    // latched status silences it.
    void sayReason(const std::string& line);
    // The same after a step whose code may still be latched: the code is taken first, as it
    // would silence the screen's line.
    void sayReasonAfterStep(const std::string& line);
    // A refusal, or a run that did nothing: its reason said after its step, and its status.
    [[nodiscard]] int refuse(const std::string& line, int status);
    // A failed step told as the reason of the run's end.
    void reportFailure(const StepFailure& failure, const char* consequence);

    // The named board lock, as this run takes it: made and held for a run, a share of the
    // existing one for a preview (which makes nothing). Empty when held; otherwise the
    // refusal is said and its status given: another run holds the board (75), or no lock
    // could be taken (2).
    [[nodiscard]] std::optional<int> takeLock(BoardLock& lock, std::string_view lockName);

    // What the run left for the program to deliver; the report is empty again.
    [[nodiscard]] RunReport takeReport();

    // A line of what the run did, on the screen in every mode: a script has it in the record.
    void sayOnScreen(const std::string& line);
    // A run refused because a board file is in use (board_in_use.h): said as every refusal
    // is, and for an operator at the screen given on standard error too; its status.
    [[nodiscard]] int refuseInUse(const std::string& line);

private:
    // The white row of a reason at the screen; the caller has taken any latched code.
    void writeOnScreen(const std::string& line);

    Console& console_;
    const ToolOptions& options_;
    RunReport report_;

public:
    // A tool whose screen is checked as its files are writes its reasons at the screen its own
    // way, in place of the white row above (ZEROMARK: a line of its dialogue, each operation
    // checked, so that a line it cannot write stops it).
    using ScreenLine = void (*)(Console& console, const std::string& line);
    void sayOnScreenWith(ScreenLine writeLine) { screenLine_ = writeLine; }

private:
    ScreenLine screenLine_ = nullptr;
};

} // namespace mvx::program
