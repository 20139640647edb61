// The command line of every tool in GNU style: options, "--", operands, and the texts they ask for.
#pragma once

#include "tool.h"

#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mvx::program {

// A status of its own for a command line that is refused, as GNU tools use.
inline constexpr int kUsageStatus = 2;

enum class Action { Run, Help, Version, Refuse };

// An option as it may be given: "--name" or "-letter", and whether it takes
// a value ("--name=VALUE", "--name VALUE", "-xVALUE", "-x VALUE").
struct OptionName {
    std::string_view name;
    char letter;
    bool takesValue = false;
};

// An option's value, with the letter of the option it was given to.
struct OptionValue {
    char letter;
    std::string value;
};

// The options and operands of a command line, read in GNU style, before
// any program gives them a meaning.
struct OptionLine {
    std::vector<char> taken;           // the letters of the options given, in their order
    std::vector<OptionValue> values;   // of the options that take one, in their order
    std::vector<std::string> operands; // in their order
    // How many of the operands stood before "--"; all of them without it.
    std::size_t operandsBeforeDashes = std::numeric_limits<std::size_t>::max();
    std::string problem;        // the first fault, where reading stopped; empty when none
    bool windowsSwitch = false; // the fault is a word given as a Windows switch ("/n")

    // The values given to the option of this letter, in their order.
    std::vector<std::string> valuesOf(char letter) const;
};

// Options may stand anywhere among the operands; "--" ends them; "-" alone
// and "" are operands. Long options may be cut to any unambiguous start;
// short ones may be joined ("-yn", "-yCDIR"). An option that takes a value
// takes the rest of its word, or else the next word whatever it is, as GNU
// getopt does. "-?" is the help option's letter, and on Windows "/?" too, as
// that host's programs take it; any other word that starts with "/" before
// "--" is a fault there (a switch of that host's style), and an operand on
// POSIX (a path). Reading stops at the first fault.
OptionLine readOptions(std::span<const OptionName> options, const std::vector<std::string>& args);

// -C, --board: the option every program takes to be pointed at a board.
inline constexpr OptionName kBoardOption{"board", 'C', true};

struct CommandLine {
    Action action = Action::Run;
    ToolOptions options;
    // -C DIR, --board=DIR: the folders entered in turn before the run, each
    // relative to the one before.
    std::vector<std::string> boardFolders;
    std::string problem;       // for Refuse: "unrecognized option '--frob'"
    bool pointsAtHelp = false; // the problem says where help is, so no line is added for it
};

// A tool's command line, read with readOptions: from left to right, the
// first of --help, --version or a fault decides.
CommandLine parseCommandLine(const Tool& tool, const std::vector<std::string>& args);

// The texts, each ending in a line end.
std::string helpText(const Tool& tool);
// Every status the program can end with, its row's and every program's, by number ("other"
// last): the one list --help prints and the manual page and docs/json.md are checked against.
std::vector<ExitStatus> exitStatusesOf(std::span<const ExitStatus> own);
std::vector<ExitStatus> exitStatusesOf(const Tool& tool);
// The list as --help prints it, one status a paragraph.
std::string exitStatusText(std::span<const ExitStatus> own);
std::string versionText(const Tool& tool);
// The version text of any program of the package: its name, the package's
// and the version, then the copyright and the licence.
std::string versionText(std::string_view program);
// The row of every program's exit statuses for the signals that end a run
// (SIGHUP, SIGQUIT, SIGTERM), its text from textColumn (counted from 0).
std::string signalStatusesRow(std::size_t textColumn);
// The last line of every program's help: where to report bugs.
std::string bugReportText();
// The fault and the hint to ask for help, for standard error.
std::string refusalText(const Tool& tool, const std::string& problem);
// A refused command line's text: the fault, and the hint unless the fault gives it.
std::string refusalText(const Tool& tool, const CommandLine& line);

} // namespace mvx::program
