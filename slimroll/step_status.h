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

// "Cannot write users.tmp: disk full (DOS error 101). " followed by consequence,
// on a line of its own in white.
void reportFailure(Console& console, const StepFailure& failure, const char* consequence);

// A line of its own in white, starting on a fresh row; in a run for a script
// (tellScripts) also on standard error, after the program's name.
void reportLine(Console& console, const std::string& text);

// From now on, every report line also goes to standard error, "slimroll: ..."
void tellScripts(bool on);
// One line on standard error only, for an ending a script must be told of.
void tellScript(Console& console, const std::string& text);
// One line of a report for a script on standard output, after the screen's
// pending output: as it is, never wrapped at the screen's edge.
void reportToScript(Console& console, const std::string& text);

} // namespace mvx
