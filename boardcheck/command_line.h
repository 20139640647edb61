// boardcheck's own small GNU-style command-line parser, kept apart so a shared one can replace it.
#pragma once

#include <string>
#include <vector>

namespace mvx::boardcheck {

struct CommandLine {
    enum class Action { Check, Help, Version, Refused };
    Action action = Action::Check;
    bool json = false;
    std::vector<std::string> operands; // in order; options may come between them
    std::string refusal;               // the line for standard error when Refused
};

// The first of --help/-h, --version/-V and an unknown option decides what
// the line does; "--" ends the options, and a lone "-" is an operand. Short
// options may be bundled (-jh).
CommandLine parseCommandLine(const std::string& program, const std::vector<std::string>& args);

} // namespace mvx::boardcheck
