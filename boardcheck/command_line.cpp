// Options in GNU style: long and short forms, bundles, "--" as the end of options.
#include "command_line.h"

#include <utility>

namespace mvx::boardcheck {
namespace {

struct Option {
    const char* longName;
    char shortName;
    CommandLine::Action action; // Check: a switch that sets json
};

// Long and short forms share this table, so an option added here is recognized in both, bundles
// included.
constexpr Option kOptions[] = {
    {"help", 'h', CommandLine::Action::Help},
    {"version", 'V', CommandLine::Action::Version},
    {"json", 'j', CommandLine::Action::Check},
};

} // namespace

// The whole line is scanned even after the action is decided, so "--help -j board" gives Help with
// json set and "board" as an operand. If nothing decides, the action stays Check.
CommandLine parseCommandLine(const std::string& program, const std::vector<std::string>& args) {
    CommandLine line;
    // The first of --help, --version and a refused option decides, as a
    // parser that acts on each option in turn would.
    bool decided = false;
    // Later calls are dropped along with their refusal text: "-hx" is Help, and the unknown x goes
    // unmentioned.
    const auto decide = [&](CommandLine::Action action, std::string refusal = {}) {
        if (decided)
            return;
        decided = true;
        line.action = action;
        line.refusal = std::move(refusal);
    };
    const auto take = [&](const Option& option) {
        if (option.action == CommandLine::Action::Check)
            line.json = true;
        else
            decide(option.action);
    };
    bool optionsEnded = false;
    for (const std::string& arg : args) {
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            line.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg.rfind("--", 0) == 0) {
            // For "--json=1" the '=' is at 6, so 4 characters are taken. Without an '=' the count
            // is npos - 2, which substr cuts to the end of the text. The name must then match in
            // full; "--js" is unrecognized.
            const std::string name = arg.substr(2, arg.find('=') - 2);
            const Option* found = nullptr;
            for (const Option& option : kOptions)
                if (name == option.longName)
                    found = &option;
            if (found == nullptr)
                decide(CommandLine::Action::Refused,
                       program + ": unrecognized option '" + arg + "'");
            else if (arg.find('=') != std::string::npos)
                decide(CommandLine::Action::Refused,
                       program + ": option '--" + name + "' doesn't allow an argument");
            else
                take(*found);
            continue;
        }
        // Each letter is handled in turn, with no arguments to options: "-j=1" sets json and is
        // then refused for the '='.
        for (std::size_t i = 1; i < arg.size(); ++i) {
            const Option* found = nullptr;
            for (const Option& option : kOptions)
                if (arg[i] == option.shortName)
                    found = &option;
            if (found != nullptr)
                take(*found);
            else
                decide(CommandLine::Action::Refused,
                       program + ": invalid option -- '" + std::string(1, arg[i]) + "'");
        }
    }
    return line;
}

} // namespace mvx::boardcheck
