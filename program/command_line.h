// The command line of every tool in GNU style: options, "--", operands, and the texts they ask for.
#pragma once

#include "tool.h"

#include <string>
#include <vector>

namespace mvx::program {

// A status of its own for a command line that is refused, as GNU tools use.
inline constexpr int kUsageStatus = 2;

enum class Action { Run, Help, Version, Refuse };

struct CommandLine {
    Action action = Action::Run;
    ToolOptions options;
    std::string problem; // for Refuse: "unrecognized option '--frob'"
};

// Options may stand anywhere among the operands; "--" ends them; "-" alone
// is an operand. Long options may be cut to any unambiguous start; short
// ones may be joined ("-yn"). Read from left to right: the first of --help,
// --version or a fault decides.
CommandLine parseCommandLine(const Tool& tool, const std::vector<std::string>& args);

// The texts, each ending in a line end.
std::string helpText(const Tool& tool);
std::string versionText(const Tool& tool);
// The fault and the hint to ask for help, for standard error.
std::string refusalText(const Tool& tool, const std::string& problem);

} // namespace mvx::program
