// Parses the board maker's options, each checked against the formats' limits.
#include "board_options.h"

#include <charconv>
#include <cstdlib>

namespace mvx::board {

// The limits and defaults are typed into this text, so a change to BoardPlan or to the constants
// in board_maker.h has to be made here as well.
const char* const kUsage =
    "Usage: make-board [OPTION]... FOLDER     make a sample board in FOLDER\n"
    "       make-board report FOLDER          describe the board's data files\n"
    "       make-board diff BEFORE AFTER      show what changed between two copies\n"
    "Writes sample Morvalux boards for tests, demos and benchmarks.\n"
    "\n"
    "Options (defaults in brackets):\n"
    "  --seed N                 pseudo-random seed [1]\n"
    "  --users N                users after record 0, 0 to 32767 [40]\n"
    "  --deleted-percent P      share of deleted slots, 0 to 100 [15]\n"
    "  --deleted-fraction F     the same as a fraction, 0 to 1\n"
    "  --mails N                EMAIL records, 0 to 32767 [3 per user]\n"
    "  --sections N             AREADIR.1 to AREADIR.N are written, 0 to 5 [5]\n"
    "  --areas N                areas per section, 0 to 32767 [6]\n"
    "  --files N                files per area, 0 to 100000 [12]\n"
    "  --upload-factor N        CONFIG.BBS uploadFactor, -32768 to 32767 [10]\n"
    "  --area-list-dir TEXT     CONFIG.BBS areaListDir, e.g. DATA\\ [empty]\n"
    "  --email-dir TEXT         CONFIG.BBS emailDir, e.g. MAIL\\ [empty]\n"
    "  --section-name N=TEXT    name of section N, 1 to 5\n"
    "  --config-bytes N         cut CONFIG.BBS to N bytes, 0 to 5633 [5633]\n"
    "  --force                  write into a folder that is not empty\n"
    "  -h, --help               show this help and exit\n"
    "  -V, --version            show the program's name and version and exit\n"
    "\n"
    "Exit status: 0 done; 1 the board could not be written; 2 a wrong command line\n"
    "or a folder that is not empty.\n";

namespace {

// The whole text must be a number within low and high: "12x", an empty text, a leading space or
// plus sign and a value too large for the type all fail. The caller's value is left alone on
// failure.
template <typename Number>
bool parseNumber(const std::string& text, Number low, Number high, Number& value) {
    Number parsed{};
    const char* end = text.data() + text.size();
    const auto [stop, problem] = std::from_chars(text.data(), end, parsed);
    if (problem != std::errc() || stop != end || parsed < low || parsed > high)
        return false;
    value = parsed;
    return true;
}

// An empty text needs its own test, because strtod then stops where it began, which is also the
// end. The range is written as a negated "within", so that "nan", for which every comparison is
// false, is refused too.
bool parseFraction(const std::string& text, double high, double& value) {
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !(parsed >= 0.0 && parsed <= high))
        return false;
    value = parsed;
    return true;
}

} // namespace

// The command is filled in while reading, so after a failure it may hold part of the options.
bool parseCommand(const std::vector<std::string>& args, Command& command, std::string& error) {
    std::size_t i = 0;
    // These words count as modes only in first place; further on they are taken as folder names.
    if (!args.empty() && (args[0] == "report" || args[0] == "diff")) {
        command.mode = args[0] == "report" ? Mode::Report : Mode::Diff;
        i = 1;
    }
    BoardPlan& plan = command.plan;
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // This returns at once, without reading the rest or counting folders. An option that takes
        // a value swallows the next argument first, so "--seed --help" is a bad seed.
        if (arg == "--help" || arg == "-h") {
            command.mode = Mode::Help;
            return true;
        }
        if (arg == "--version" || arg == "-V") {
            command.mode = Mode::Version;
            return true;
        }
        if (arg == "--force") {
            command.force = true;
            continue;
        }
        if (arg.rfind("--", 0) != 0) {
            command.folders.push_back(arg);
            continue;
        }
        if (i + 1 >= args.size()) {
            error = arg + " needs a value";
            return false;
        }
        // The value is taken whatever it starts with, which lets "--upload-factor -5" through;
        // stepping i here keeps the loop from reading it again as an option.
        const std::string& value = args[++i];
        double percent = 0;
        bool good = true;
        if (arg == "--seed")
            good = parseNumber<std::uint64_t>(value, 0, UINT64_MAX, plan.seed);
        else if (arg == "--users")
            good = parseNumber(value, 0, kMaxUsers, plan.users);
        else if (arg == "--deleted-percent") {
            // The percentage passes through a local, so 15 is stored as 0.15. A bad one stores 0,
            // but the check below then ends the parse.
            good = parseFraction(value, 100.0, percent);
            plan.deletedFraction = percent / 100.0;
        } else if (arg == "--deleted-fraction")
            good = parseFraction(value, 1.0, plan.deletedFraction);
        else if (arg == "--mails")
            good = parseNumber(value, 0, kMaxMails, plan.mails);
        else if (arg == "--sections")
            good = parseNumber(value, 0, kSections, plan.sections);
        else if (arg == "--areas")
            good = parseNumber(value, 0, kMaxAreas, plan.areasPerSection);
        else if (arg == "--files")
            good = parseNumber(value, 0, kMaxFiles, plan.filesPerArea);
        else if (arg == "--upload-factor")
            good = parseNumber<std::int16_t>(value, INT16_MIN, INT16_MAX, plan.uploadFactor);
        else if (arg == "--area-list-dir")
            plan.areaListDir = value;
        else if (arg == "--email-dir")
            plan.emailDir = value;
        else if (arg == "--config-bytes")
            good = parseNumber(value, 0, 5633, plan.configBytes);
        else if (arg == "--section-name") {
            int section = 0;
            // The first equals sign divides number and name, so "2=A=B" calls section 2 "A=B", and
            // "2=" gives it an empty name.
            const std::size_t equals = value.find('=');
            good = equals != std::string::npos &&
                   parseNumber(value.substr(0, equals), 1, kSections, section);
            if (good)
                plan.sectionNames[static_cast<std::size_t>(section - 1)] = value.substr(equals + 1);
        } else {
            error = "unknown option " + arg;
            return false;
        }
        if (!good) {
            error = "bad value for " + arg + ": " + value;
            return false;
        }
    }
    const std::size_t wanted = command.mode == Mode::Diff ? 2 : 1;
    if (command.folders.size() != wanted) {
        error = command.mode == Mode::Diff ? "diff needs two folders" : "give one folder";
        return false;
    }
    // Options were checked one by one above; checkPlan adds the test that the drives of both
    // directories are mapped. That matters for writing a board, so report and diff go without it.
    return command.mode != Mode::Make || checkPlan(plan, error);
}

} // namespace mvx::board
