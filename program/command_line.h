// The command line of every tool in GNU style: options, "--", operands, and the texts they ask for.
#pragma once

#include "tool.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mvx::program {

// A status of its own for a command line that is refused, as GNU tools use.
inline constexpr int kUsageStatus = 2;

enum class Action { Run, Help, Version, Refuse };

// An option as it may be given: "--name" or "-letter".
struct OptionName {
    std::string_view name;
    char letter;
};

// The options and operands of a command line, read in GNU style, before
// any program gives them a meaning.
struct OptionLine {
    std::vector<char> taken;           // the letters of the options given, in their order
    std::vector<std::string> operands; // in their order
    std::string problem;               // the first fault, where reading stopped; empty when none
};

// Options may stand anywhere among the operands; "--" ends them; "-" alone
// and "" are operands. Long options may be cut to any unambiguous start;
// short ones may be joined ("-yn"). "-?" is the help option's letter, and on
// Windows "/?" too, as that host's programs take it. Reading stops at the
// first fault.
OptionLine readOptions(std::span<const OptionName> options, const std::vector<std::string>& args);

struct CommandLine {
    Action action = Action::Run;
    ToolOptions options;
    std::string problem; // for Refuse: "unrecognized option '--frob'"
};

// A tool's command line, read with readOptions: from left to right, the
// first of --help, --version or a fault decides.
CommandLine parseCommandLine(const Tool& tool, const std::vector<std::string>& args);

// The texts, each ending in a line end.
std::string helpText(const Tool& tool);
std::string versionText(const Tool& tool);
// The fault and the hint to ask for help, for standard error.
std::string refusalText(const Tool& tool, const std::string& problem);

} // namespace mvx::program
