// Reading a tool's command line, and its help, version and refusal texts.
#include "command_line.h"

#include "report_text.h"

#include <algorithm>
#include <string_view>
#include <utility>

#ifndef MORVALUX_VERSION
#error "MORVALUX_VERSION comes from the project's version in CMake"
#endif

namespace mvx::program {
namespace {

// The letters are the keys the rest of this file works with. readOptions reports them in taken,
// and take gives each its meaning, so a new entry also needs a case there or it is accepted and
// does nothing. 'C' has no case because parseCommandLine collects its values through valuesOf.
constexpr OptionName kOptions[] = {
    kBoardOption,     {"help", 'h'},  {"version", 'V'}, {"yes", 'y'},
    {"dry-run", 'n'}, {"quiet", 'q'}, {"verbose", 'v'}, {"json", 'j'},
};

// The options that shape a run for scripts, and so need --yes or --dry-run:
// the name of the first one given, or null when none is.
const char* scriptOnlyOption(const std::vector<char>& taken) {
    // The order given decides which name is reported: "-jq" answers "--json".
    for (const char letter : taken)
        switch (letter) {
        case 'q':
            return "--quiet";
        case 'v':
            return "--verbose";
        case 'j':
            return "--json";
        }
    return nullptr;
}

void refuse(CommandLine& line, std::string problem) {
    line.action = Action::Refuse;
    line.problem = std::move(problem);
}

// Only help, version and a refusal move the action away from Run, and parseCommandLine stops at
// the first that does.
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
    case 'q':
        line.options.quiet = true;
        return;
    case 'v':
        line.options.verbose = true;
        return;
    case 'j':
        line.options.json = true;
        return;
    }
}

// "--name" or "--name=value", the name whole or an unambiguous start of one;
// the problem when it is none of them. An option that takes a value and has
// none after "=" takes the next word, which is then used up.
const OptionName* longOption(std::span<const OptionName> options, const std::string& arg,
                             const std::string* next, bool& usedNext, OptionLine& line) {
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
    std::string& problem = line.problem;
    if (matches == 0) {
        problem = "unrecognized option " + quotedName(arg);
        return nullptr;
    }
    const std::string fullName = "'--" + std::string(found->name) + "'";
    if (matches > 1)
        problem = "option '--" + std::string(name) + "' is ambiguous; possibilities:" + candidates;
    else if (!found->takesValue && equals != std::string_view::npos)
        problem = "option " + fullName + " doesn't allow an argument";
    else if (found->takesValue && equals != std::string_view::npos)
        line.values.push_back({found->letter, std::string(text.substr(equals + 1))});
    else if (found->takesValue && next == nullptr)
        problem = "option " + fullName + " requires an argument";
    else if (found->takesValue) {
        line.values.push_back({found->letter, *next});
        usedNext = true;
    }
    return problem.empty() ? found : nullptr;
}

// "-?" asks for help as "--help" does, and on Windows "/?" too, as that host's own programs
// take it: the letter of the table's help option, or 0 when it has none.
char helpLetterOf(std::span<const OptionName> options) {
    // Looked up by name, so a table may give help whatever letter it likes. The 0 for a table
    // without help turns off both "-?" and "/?".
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

// On Windows a word that starts with "/" is how that host's own programs take a switch: "/n" typed
// for a preview must not be read as the folder "/n", nor a run started without the switch meant.
// On POSIX it is a path.
bool isWindowsSwitch([[maybe_unused]] const std::string& arg) {
#ifdef _WIN32
    return arg.starts_with('/');
#else
    return false;
#endif
}

// "-abc": each letter an option ("?" the help option's), until one that takes
// a value takes the rest of the word, or the next word when the rest is empty.
void shortOptions(std::span<const OptionName> options, char helpLetter, const std::string& arg,
                  const std::string* next, bool& usedNext, OptionLine& line) {
    // Starts past the dash. For "-yCDIR", y is taken first, then C takes "DIR" and ends the word.
    for (std::size_t i = 1; i < arg.size(); ++i) {
        // Only the lookup and taken see the help letter; the messages below quote arg[i], the
        // character as typed.
        const char letter = arg[i] == '?' && helpLetter != '\0' ? helpLetter : arg[i];
        const auto known = [&](const OptionName& option) { return option.letter == letter; };
        const auto option = std::find_if(options.begin(), options.end(), known);
        if (option == options.end()) {
            // Letters before the bad one stay in taken, so "-hx" still shows the help.
            line.problem = std::string("invalid option -- '") + arg[i] + "'";
            return;
        }
        line.taken.push_back(letter);
        if (!option->takesValue)
            continue;
        if (i + 1 < arg.size()) {
            // Everything after the letter is the value, an "=" included: "-C=dir" gives "=dir".
            line.values.push_back({letter, arg.substr(i + 1)});
        } else if (next != nullptr) {
            line.values.push_back({letter, *next});
            usedNext = true;
        } else {
            // The letter was recorded before its value was known. It is taken back so that taken
            // holds no option lacking its value, as with longOption, whose null result records
            // nothing.
            line.taken.pop_back();
            line.problem = std::string("option requires an argument -- '") + arg[i] + "'";
        }
        return;
    }
}

} // namespace

// Repeats are kept, which lets several -C folders be entered one after another. The result is
// empty when the option was not given.
std::vector<std::string> OptionLine::valuesOf(char letter) const {
    std::vector<std::string> given;
    for (const OptionValue& value : values)
        if (value.letter == letter)
            given.push_back(value.value);
    return given;
}

OptionLine readOptions(std::span<const OptionName> options, const std::vector<std::string>& args) {
    OptionLine line;
    bool optionsEnded = false;
    const char helpLetter = helpLetterOf(options);
    for (std::size_t at = 0; at < args.size(); ++at) {
        const std::string& arg = args[at];
        if (!optionsEnded && helpLetter != '\0' && isWindowsHelpRequest(arg)) {
            line.taken.push_back(helpLetter);
            continue;
        }
        if (!optionsEnded && isWindowsSwitch(arg)) {
            line.problem = "unknown switch " + quotedName(arg) + ": options start with '-'";
            line.windowsSwitch = true;
            break;
        }
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            line.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            line.operandsBeforeDashes = line.operands.size();
            continue;
        }
        const std::string* next = at + 1 < args.size() ? &args[at + 1] : nullptr;
        bool usedNext = false;
        if (arg[1] == '-') {
            if (const OptionName* option = longOption(options, arg, next, usedNext, line))
                line.taken.push_back(option->letter);
        } else {
            shortOptions(options, helpLetter, arg, next, usedNext, line);
        }
        if (!line.problem.empty())
            break;
        if (usedNext)
            ++at;
    }
    return line;
}

CommandLine parseCommandLine(const Tool& tool, const std::vector<std::string>& args) {
    const OptionLine read = readOptions(kOptions, args);
    CommandLine line;
    line.options.operands = read.operands;
    line.boardFolders = read.valuesOf(kBoardOption.letter);
    for (const char letter : read.taken) {
        take(tool, letter, line);
        if (line.action != Action::Run)
            return line;
    }
    if (read.windowsSwitch) {
        // One line that says what to type instead, the help request included.
        refuse(line, read.problem + (tool.takesDryRun ? " (-n for a preview)" : "") + "; see " +
                         tool.name + " /?");
        line.pointsAtHelp = true;
        return line;
    }
    if (!read.problem.empty()) {
        refuse(line, read.problem);
        return line;
    }
    // A screen left out, a record or a document: what only a run for scripts has.
    if (const char* option = scriptOnlyOption(read.taken);
        option != nullptr && !line.options.yes && !line.options.dryRun)
        refuse(line, std::string("option '") + option + "' requires '--yes' or '--dry-run'");
    return line;
}

std::string helpText(const Tool& tool) {
    std::string text = std::string("Usage: ") + tool.name + " [OPTION]...";
    if (*tool.operands != '\0')
        text += std::string(" ") + tool.operands;
    text += "\n";
    text += tool.description;
    // The options every tool's run for scripts shares, after the tool's own.
    text += "  -q, --quiet    with -y or -n: no screen, only the summary line (and why,\n"
            "                 on standard error)\n"
            "  -j, --json     with -y or -n: the report as one JSON document on standard\n"
            "                 output, and no screen\n";
    text += "\nOptions:\n"
            "  -C, --board=DIR\n"
            "                 work on the board in the folder DIR, as if started there\n"
            "  -h, --help     show this help and exit\n"
            "  -V, --version  show the program's name and version and exit\n"
            "      --         end the options: the arguments after it are operands even\n"
            "                 when they begin with '-'\n"
            "\nExit status:\n";
    text += exitStatusText(tool.exitStatuses);
    text += "\n" + bugReportText();
    return text;
}

std::string signalStatusesRow(std::size_t textColumn) {
    return "  129, 131, 143\n" + std::string(textColumn, ' ') +
           "ended by SIGHUP, SIGQUIT or SIGTERM (128 + the signal's number)\n";
}

std::vector<ExitStatus> exitStatusesOf(const Tool& tool) {
    return exitStatusesOf(tool.exitStatuses);
}

std::vector<ExitStatus> exitStatusesOf(std::span<const ExitStatus> own) {
    std::vector<ExitStatus> all(own.begin(), own.end());
    all.insert(all.end(), std::begin(kEveryProgramStatuses), std::end(kEveryProgramStatuses));
    // By number, and "other" after every number; rows of one number keep their order.
    const auto key = [](const ExitStatus& row) {
        return row.status == kOtherStatuses ? 1000u : static_cast<unsigned>(row.status);
    };
    for (std::size_t i = 1; i < all.size(); ++i)
        for (std::size_t j = i; j > 0 && key(all[j]) < key(all[j - 1]); --j)
            std::swap(all[j], all[j - 1]);
    return all;
}

std::string exitStatusText(std::span<const ExitStatus> own) {
    std::string text;
    bool signalsShown = false;
    for (const ExitStatus& row : exitStatusesOf(own)) {
        // The signals' row in its numeric place, before the break key's and "other".
        if (!signalsShown && (row.status > 128 || row.status == kOtherStatuses)) {
            text += signalStatusesRow(9);
            signalsShown = true;
        }
        std::string number = row.status == kOtherStatuses ? "other" : std::to_string(row.status);
        number.resize(7, ' ');
        text += "  " + number;
        for (const char* c = row.meaning; *c != '\0'; ++c)
            text += *c == '\n' ? std::string("\n         ") : std::string(1, *c);
        text += "\n";
    }
    if (!signalsShown)
        text += signalStatusesRow(9);
    return text;
}

std::string versionText(const Tool& tool) {
    return versionText(tool.name);
}

std::string versionText(std::string_view program) {
    // MORVALUX_VERSION must expand to a quoted string, as it is joined to the literals around it
    // at compile time.
    return std::string(program) +
           " (Morvalux maintenance tools) " MORVALUX_VERSION "\n"
           "Copyright (C) 2026 The Morvalux maintainers\n"
           "License MIT: <https://opensource.org/licenses/MIT>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

std::string bugReportText() {
    return "Report bugs to: maintainers@morvalux.invalid\n";
}

std::string refusalText(const Tool& tool, const std::string& problem) {
    // The problem comes without tool name or line end; both are added here.
    return std::string(tool.name) + ": " + problem + "\nTry '" + tool.name +
           " --help' for more information.\n";
}

std::string refusalText(const Tool& tool, const CommandLine& line) {
    if (line.pointsAtHelp)
        return std::string(tool.name) + ": " + line.problem + "\n";
    return refusalText(tool, line.problem);
}

} // namespace mvx::program
