// A tool as its program knows it: its name, its run and set-up, and what its help says.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace mvx {
class Console;
}
namespace mvx::program {
class Run;
}

namespace mvx::program {

// The command line as a tool sees it once its options are taken out.
struct ToolOptions {
    bool yes = false;                  // -y, --yes
    bool dryRun = false;               // -n, --dry-run
    std::vector<std::string> operands; // the arguments that are not options, in their order
    // With --yes or --dry-run only:
    bool quiet = false;   // -q, --quiet: no screen; the summary and the reasons alone
    bool verbose = false; // -v, --verbose: a run lists what it changed, as a preview lists it
    bool json = false;    // -j, --json: the report as one JSON document, no screen

    // Whether the run makes the record of what it does: a preview always
    // does, a run for -v or --json.
    [[nodiscard]] bool keepsRecord() const { return dryRun || verbose || json; }
    // Whether the screen is drawn at all.
    [[nodiscard]] bool drawsScreen() const { return !quiet && !json; }
};

// One exit status and what it means, as --help, the manual page and docs/json.md list it.
// A meaning longer than a line of help is cut into lines with '\n'.
struct ExitStatus {
    int status = 0; // kOtherStatuses for "other": the statuses the row names in words
    const char* meaning = "";
};
inline constexpr int kOtherStatuses = -1;

// The statuses every program (the tools and boardcheck) can end with, whatever its own list
// says, listed with each program's.
inline constexpr ExitStatus kEveryProgramStatuses[] = {
    {74, "standard output or standard error could not be written in full (a full\n"
         "disk behind a redirection, a reader gone)"},
};

// A tool's row, written with designated initialisers: the members left out
// keep the defaults below.
struct Tool {
    const char* name = nullptr;  // the program's name as typed: "slimroll"
    const char* title = nullptr; // as the board writes it: "SLIMROLL"
    // The whole run on a console, giving the exit status; it may also end
    // the program (ProgramEnd).
    int (*run)(Run& run) = nullptr;
    // Start-up before the run (TOLLSET binds its line hooks); null when none.
    void (*setUp)() = nullptr;
    // For --help: the operands of the usage line ("[DIRECTORY]"; "" for none),
    const char* operands = "";
    // what the tool does, the files it touches and its operands, as lines,
    const char* description = "";
    // and its own exit statuses, by number ("other" last); with kEveryProgramStatuses, the
    // one list of what the program's status can be.
    std::span<const ExitStatus> exitStatuses = {};
    // The options for scripts that the tool acts on. One it does not act on
    // is refused, so that a preview can never be taken for a real run.
    bool takesYes = false;
    bool takesDryRun = false;
};

} // namespace mvx::program
