// Reading a tool's command line, and its help, version and refusal texts.
#include "command_line.h"

#include <algorithm>
#include <string_view>
#include <utility>

#ifndef MORVALUX_VERSION
#error "MORVALUX_VERSION comes from the project's version in CMake"
#endif

namespace mvx::program {
namespace {

constexpr OptionName kOptions[] = {
    {"help", 'h'},
    {"version", 'V'},
    {"yes", 'y'},
    {"dry-run", 'n'},
};

void refuse(CommandLine& line, std::string problem) {
    line.action = Action::Refuse;
    line.problem = std::move(problem);
}

void take(const Tool& tool, char letter, CommandLine& line) {
    switch (letter) {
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

// "--name" or "--name=value", the name whole or an unambiguous start of one;
// the problem when it is none of them.
const OptionName* longOption(std::span<const OptionName> options, const std::string& arg,
                             std::string& problem) {
    const std::string_view text = std::string_view(arg).substr(2);
    const std::size_t equals = text.find('=');
    const std::string_view name = text.substr(0, equals);
    const OptionName* found = nullptr;
    std::string candidates;
    int matches = 0;
    for (const OptionName& option : options) {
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
        problem = "unrecognized option '" + arg + "'";
    else if (matches > 1)
        problem = "option '--" + std::string(name) + "' is ambiguous; possibilities:" + candidates;
    else if (equals != std::string_view::npos)
        problem = "option '--" + std::string(found->name) + "' doesn't allow an argument";
    return problem.empty() ? found : nullptr;
}

// "-?" asks for help as "--help" does, and on Windows "/?" too, as that host's own programs
// take it: the letter of the table's help option, or 0 when it has none.
char helpLetterOf(std::span<const OptionName> options) {
    const auto help = std::find_if(options.begin(), options.end(),
                                   [](const OptionName& option) { return option.name == "help"; });
    return help == options.end() ? '\0' : help->letter;
}

bool isWindowsHelpRequest([[maybe_unused]] const std::string& arg) {
#ifdef _WIN32
    return arg == "/?";
#else
    return false;
#endif
}

} // namespace

OptionLine readOptions(std::span<const OptionName> options, const std::vector<std::string>& args) {
    OptionLine line;
    bool optionsEnded = false;
    const char helpLetter = helpLetterOf(options);
    for (const std::string& arg : args) {
        if (!optionsEnded && helpLetter != '\0' && isWindowsHelpRequest(arg)) {
            line.taken.push_back(helpLetter);
            continue;
        }
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            line.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg[1] == '-') {
            if (const OptionName* option = longOption(options, arg, line.problem))
                line.taken.push_back(option->letter);
        } else {
            for (std::size_t i = 1; i < arg.size() && line.problem.empty(); ++i) {
                const char letter = arg[i] == '?' && helpLetter != '\0' ? helpLetter : arg[i];
                const auto known = [&](const OptionName& option) {
                    return option.letter == letter;
                };
                if (std::any_of(options.begin(), options.end(), known))
                    line.taken.push_back(letter);
                else
                    line.problem = std::string("invalid option -- '") + arg[i] + "'";
            }
        }
        if (!line.problem.empty())
            break;
    }
    return line;
}

CommandLine parseCommandLine(const Tool& tool, const std::vector<std::string>& args) {
    const OptionLine read = readOptions(kOptions, args);
    CommandLine line;
    line.options.operands = read.operands;
    for (const char letter : read.taken) {
        take(tool, letter, line);
        if (line.action != Action::Run)
            return line;
    }
    if (!read.problem.empty())
        refuse(line, read.problem);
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
            "  -V, --version  show the program's name and version and exit\n"
            "      --         end the options: the arguments after it are operands even\n"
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
