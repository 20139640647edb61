// Taking the status after each step of a run, and the failure line.
#include "step_status.h"

#include "common_lines.h"
#include "dos_error.h"
#include "io_status.h"

namespace mvx::program {

bool stepSucceeded(StepFailure& failure, const char* verb, const std::string& file) {
    // Taking the code also clears it, so a second call for the same step would report success.
    // Call this once, right after the step and before another file operation.
    const std::uint16_t code = takeIoStatus();
    if (code == 0)
        return true;
    failure.verb = verb;
    failure.file = file;
    failure.code = code;
    return false;
}

std::string failureText(const StepFailure& failure, const char* consequence) {
    std::string text = "Cannot " + failure.verb + " " + shownText(failure.file) + ": " +
                       dos::describeCode(failure.code) + " (DOS error " +
                       std::to_string(failure.code) + ").";
    // consequence must point to a string; an empty one leaves the line ending at the full stop.
    if (*consequence != '\0')
        text += std::string(" ") + consequence;
    return text;
}

} // namespace mvx::program
