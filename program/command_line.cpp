// Reading a tool's command line, and its help, version and refusal texts.
#include "command_line.h"

#include <string_view>

#ifndef MORVALUX_VERSION
#error "MORVALUX_VERSION comes from the project's version in CMake"
#endif

namespace mvx::program {
namespace {

struct Option {
    std::string_view name;
    char letter;
};

constexpr Option kOptions[] = {
    {"help", 'h'},
    {"version", 'V'},
    {"yes", 'y'},
    {"dry-run", 'n'},
};

const Option* byLetter(char letter) {
    for (const Option& option : kOptions)
        if (option.letter == letter)
            return &option;
    return nullptr;
}

void refuse(CommandLine& line, std::string problem) {
    line.action = Action::Refuse;
    line.problem = std::move(problem);
}

void take(const Tool& tool, const Option& option, CommandLine& line) {
    switch (option.letter) {
    case 'h':
        line.action = Action::Help;
        return;
    case 'V':
        line.action = Action::Version;
        return;
    case 'y':
        if (!tool.takesYes)
            return refuse(line, "option '--yes' is not available yet");
        line.options.yes = true;
        return;
    case 'n':
        if (!tool.takesDryRun)
            return refuse(line, "option '--dry-run' is not available yet");
        line.options.dryRun = true;
        return;
    }
}

// "--name" or "--name=value", the name whole or an unambiguous start of one.
void takeLong(const Tool& tool, const std::string& arg, CommandLine& line) {
    const std::string_view text = std::string_view(arg).substr(2);
    const std::size_t equals = text.find('=');
    const std::string_view name = text.substr(0, equals);
    const Option* found = nullptr;
    std::string candidates;
    int matches = 0;
    for (const Option& option : kOptions) {
        if (option.name == name) {
            found = &option;
            matches = 1;
            break;
        }
        if (option.name.starts_with(name)) {
            found = &option;
            ++matches;
            candidates += " '--" + std::string(option.name) + "'";
        }
    }
    if (matches == 0)
        return refuse(line, "unrecognized option '" + arg + "'");
    if (matches > 1)
        return refuse(line, "option '--" + std::string(name) +
                                "' is ambiguous; possibilities:" + candidates);
    if (equals != std::string_view::npos)
        return refuse(line,
                      "option '--" + std::string(found->name) + "' doesn't allow an argument");
    take(tool, *found, line);
}

} // namespace

CommandLine parseCommandLine(const Tool& tool, const std::vector<std::string>& args) {
    CommandLine line;
    bool optionsEnded = false;
    for (const std::string& arg : args) {
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            line.options.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg[1] == '-') {
            takeLong(tool, arg, line);
        } else {
            for (std::size_t i = 1; i < arg.size() && line.action == Action::Run; ++i) {
                if (const Option* option = byLetter(arg[i]))
                    take(tool, *option, line);
                else
                    refuse(line, std::string("invalid option -- '") + arg[i] + "'");
            }
        }
        if (line.action != Action::Run)
            return line;
    }
    return line;
}

std::string helpText(const Tool& tool) {
    std::string text = std::string("Usage: ") + tool.name + " [OPTION]...";
    if (*tool.operands != '\0')
        text += std::string(" ") + tool.operands;
    text += "\n";
    text += tool.description;
    text += "\nOptions:\n"
            "  -h, --help     show this help and exit\n"
            "  -V, --version  show the program's name and version and exit\n";
    if (tool.takesYes)
        text += "  -y, --yes      answer the prompt yes without reading input, for scripts;\n"
                "                 a run that did nothing says why on standard error and\n"
                "                 ends with a status of its own; a summary line at the end\n";
    if (tool.takesDryRun)
        text += "  -n, --dry-run  change nothing: open every file for reading only and list\n"
                "                 what a run with --yes would change; no answer is asked\n";
    text += "      --         end the options: the arguments after it are operands even\n"
            "                 when they begin with '-'\n"
            "\nExit status:\n";
    text += tool.exitStatuses;
    return text;
}

std::string versionText(const Tool& tool) {
    return std::string(tool.name) + " (Morvalux maintenance tools) " MORVALUX_VERSION "\n";
}

std::string refusalText(const Tool& tool, const std::string& problem) {
    return std::string(tool.name) + ": " + problem + "\nTry '" + tool.name +
           " --help' for more information.\n";
}

} // namespace mvx::program
