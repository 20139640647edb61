// StepFailure: which file operation of a run failed, and the one line that tells the operator.
#pragma once

#include <cstdint>
#include <string>

namespace mvx::program {

struct StepFailure {
    std::string verb; // "read", "write", "create", ...
    std::string file; // the name as the tool used it
    std::uint16_t code = 0;
};

// Takes the status; on a code, fills failure and answers false.
[[nodiscard]] bool stepSucceeded(StepFailure& failure, const char* verb, const std::string& file);

// "Cannot write users.tmp: disk full (DOS error 101). " followed by consequence.
std::string failureText(const StepFailure& failure, const char* consequence);

} // namespace mvx::program
