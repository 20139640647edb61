// The run context's speech, its report and its locks.
#include "run.h"

#include "board_in_use.h"
#include "common_lines.h"
#include "console.h"
#include "exit_status.h"
#include "io_status.h"

#include <utility>

namespace mvx::program {

std::string Run::answerPrompt(std::size_t maxLength) {
    return program::answerPrompt(console_, options_, maxLength);
}

void Run::recordLine(std::string line) {
    program::recordLine(std::move(line));
}

void Run::reportChange(JsonMembers change) {
    program::reportChange(std::move(change));
}

void Run::reportSummary(std::string line, std::optional<JsonMembers> counts) {
    program::reportSummary(std::move(line), std::move(counts));
}

void Run::reportReason(std::string why) {
    program::reportReason(std::move(why));
}

void Run::noteBoardChanged() {
    program::noteBoardChanged();
}

void Run::sayReason(const std::string& line) {
    if (screenLine_ != nullptr && !scripted()) {
        screenLine_(console_, line);
        return;
    }
    program::sayReason(console_, scripted(), line);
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
    return takeRunReport();
}

void Run::sayOnScreen(const std::string& line) {
    program::sayReasonAfterStep(console_, false, line);
}

int Run::refuseInUse(const std::string& line) {
    return program::refuseInUse(console_, scripted(), line);
}

} // namespace mvx::program
