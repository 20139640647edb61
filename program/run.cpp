// The run context's speech, its report and its locks.
#include "run.h"

#include "common_lines.h"
#include "console.h"
#include "exit_status.h"
#include "io_status.h"

#include <algorithm>
#include <utility>

namespace mvx::program {

// Sends what a run has to say either to the screen or into a report held until the program
// collects it. A scripted run's reasons go into the report, while an operator's are written at the
// console. The calls that end a run take the latched I/O status before they speak, because a
// pending code would silence the line.
std::string Run::answerPrompt(std::size_t maxLength) {
    if (!options_.yes)
        return console_.readLine(maxLength);
    console_.write("y");
    console_.lineEnd();
    return "y";
}

void Run::recordLine(std::string line) {
    report_.lines.push_back(std::move(line));
}

void Run::reportChange(JsonMembers change) {
    if (options_.json)
        report_.changes.push_back(std::move(change));
}

void Run::reportSummary(std::string line, std::optional<JsonMembers> counts) {
    report_.summary = std::move(line);
    report_.counts = std::move(counts);
}

void Run::reportReason(std::string why) {
    std::vector<std::string>& reasons = report_.reasons;
    // The first occurrence keeps its place, so reasons stay in the order they were first given.
    if (std::find(reasons.begin(), reasons.end(), why) == reasons.end())
        reasons.push_back(std::move(why));
}

void Run::noteBoardChanged() {
    report_.boardChanged = true;
}

void Run::sayReason(const std::string& line) {
    if (scripted()) {
        reportReason(line);
        return;
    }
    // A writer set by the tool replaces writeOnScreen altogether, including its fresh row and its
    // white.
    if (screenLine_ != nullptr) {
        screenLine_(console_, line);
        return;
    }
    writeOnScreen(line);
}

void Run::writeOnScreen(const std::string& line) {
    // With the cursor at column 5 the reason moves to the next row; at column 1 no empty row is
    // made.
    if (console_.cursorColumn() != 1)
        console_.lineEnd();
    console_.setColour(colour::kWhite);
    console_.write(line);
    console_.lineEnd();
}

void Run::sayReasonAfterStep(const std::string& line) {
    takeIoStatus();
    sayReason(line);
}

int Run::refuse(const std::string& line, int status) {
    sayReasonAfterStep(line);
    return status;
}

void Run::reportFailure(const StepFailure& failure, const char* consequence) {
    sayReasonAfterStep(failureText(failure, consequence));
}

std::optional<int> Run::takeLock(BoardLock& lock, std::string_view lockName) {
    // Held lets the caller go on. Unavailable leaves the switch for the refusal below, worded by
    // the lock itself.
    switch (previewing() ? lock.acquireForPreview(lockName) : lock.acquire(lockName)) {
    case LockResult::Held:
        return std::nullopt;
    case LockResult::Busy:
        return refuse(lines::boardBusy(std::string(lockName)), exit_status::kBoardBusy);
    case LockResult::Unavailable:
        break;
    }
    return refuse(lines::lockUnavailable(lock.reason()), exit_status::kRefused);
}

RunReport Run::takeReport() {
    // A second call gives an empty report, so the caller must keep the first.
    return std::exchange(report_, RunReport{});
}

// Goes straight to writeOnScreen, so a writer set with sayOnScreenWith has no part in it.
void Run::sayOnScreen(const std::string& line) {
    takeIoStatus();
    writeOnScreen(line);
}

int Run::refuseInUse(const std::string& line) {
    takeIoStatus(); // the run ends here: nothing latched may silence it
    if (!scripted())
        writeOnScreen(line);
    reportReason(line);
    return exit_status::kBoardBusy;
}

} // namespace mvx::program
