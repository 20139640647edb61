// StepFailure: which file operation of a run failed, and the one line that tells the operator.
#pragma once

#include <cstdint>
#include <string>

namespace mvx {

class Console;

struct StepFailure {
    std::string verb; // "read", "write", "create", ...
    std::string file; // the name as the tool used it
    std::uint16_t code = 0;
};

// Takes the status; on a code, fills failure and answers false.
bool stepSucceeded(StepFailure& failure, const char* verb, const std::string& file);

// "Cannot write users.tmp: disk full (DOS error 101). " followed by consequence.
std::string failureText(const StepFailure& failure, const char* consequence);
// The same told as the reason of the run's end.
void reportFailure(Console& console, const StepFailure& failure, const char* consequence);

// A line for the operator, of its own in white, starting on a fresh row.
void reportLine(Console& console, const std::string& text);

// Why the run ends as it does: a line on the screen, or in a run for a script
// (tellScripts) on standard error alone, after the program's name.
void reportReason(Console& console, const std::string& text);

// From now on, the reasons go to standard error for a script.
void tellScripts(bool on);
bool scriptsAreTold();

} // namespace mvx
