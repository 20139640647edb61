// The answer of --yes and the report a run leaves for the program to deliver.
#include "script_run.h"

#include "console.h"

#include <utility>

namespace mvx::program {
namespace {

RunReport& pendingReport() {
    static RunReport report;
    return report;
}

} // namespace

std::string answerPrompt(Console& console, const ToolOptions& options, std::size_t maxLength) {
    if (!options.yes)
        return console.readLine(maxLength);
    console.write("y");
    console.lineEnd();
    return "y";
}

void reportLine(std::string line) {
    pendingReport().lines.push_back(std::move(line));
}

void reportSummary(std::string line) {
    pendingReport().summary = std::move(line);
}

void reportNothingDone(std::string why) {
    pendingReport().nothingDone = std::move(why);
}

RunReport takeRunReport() {
    return std::exchange(pendingReport(), RunReport{});
}

} // namespace mvx::program
