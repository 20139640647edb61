// The answer of --yes and the report a run leaves for the program to deliver.
#include "script_run.h"

#include "console.h"
#include "io_status.h"

#include <algorithm>
#include <utility>

namespace mvx::program {
namespace {

// One report for the whole program, built on first use; the functions below add to it until
// takeRunReport empties it.
RunReport& pendingReport() {
    static RunReport report;
    return report;
}

// Stands outside RunReport, so taking the report does not reset it. It must be set before the
// first reportChange, as changes given earlier are dropped.
bool changesKept = false;

} // namespace

std::string answerPrompt(Console& console, const ToolOptions& options, std::size_t maxLength) {
    if (!options.yes)
        return console.readLine(maxLength);
    console.write("y");
    console.lineEnd();
    return "y";
}

void recordLine(std::string line) {
    pendingReport().lines.push_back(std::move(line));
}

void reportChange(JsonMembers change) {
    if (changesKept)
        pendingReport().changes.push_back(std::move(change));
}

void reportSummary(std::string line, std::optional<JsonMembers> counts) {
    pendingReport().summary = std::move(line);
    pendingReport().counts = std::move(counts);
}

void keepChanges(bool keep) {
    changesKept = keep;
}

void reportReason(std::string why) {
    std::vector<std::string>& reasons = pendingReport().reasons;
    // A linear search keeps the reasons in the order they were first given, which a sorted set
    // would lose.
    if (std::find(reasons.begin(), reasons.end(), why) == reasons.end())
        reasons.push_back(std::move(why));
}

void noteBoardChanged() {
    pendingReport().boardChanged = true;
}

void sayReason(Console& console, bool scripted, const std::string& line) {
    if (scripted) {
        reportReason(line);
        return;
    }
    // Column 1 means the row is still unused; elsewhere, as after a prompt, the line end keeps the
    // reason off that text.
    if (console.cursorColumn() != 1)
        console.lineEnd();
    console.setColour(colour::kWhite);
    console.write(line);
    console.lineEnd();
}

void sayReasonAfterStep(Console& console, bool scripted, const std::string& line) {
    takeIoStatus();
    sayReason(console, scripted, line);
}

int refuse(Console& console, bool scripted, const std::string& line, int status) {
    sayReason(console, scripted, line);
    return status;
}

RunReport takeRunReport() {
    // Swaps in a fresh report, so boardChanged goes back to false too and has to be read from the
    // returned one.
    return std::exchange(pendingReport(), RunReport{});
}

} // namespace mvx::program
