// make-board: writes sample boards for tests, demos and benchmarks, and reports on them.
#include "board_options.h"
#include "board_report.h"
#include "command_line.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// Parses the command line, then either prints one text and ends, or falls out of the switch to
// make a board. The exit status tells a script how far it got: 0 for done, 2 for a refusal before
// makeBoard is called, 1 for a failure inside makeBoard.
int main(int argc, char** argv) {
    using namespace mvx::board;
    const std::vector<std::string> args(argv + 1, argv + argc);
    Command command;
    std::string error;
    // Every option is checked here, before the first file is written.
    if (!parseCommand(args, command, error)) {
        std::fprintf(stderr, "make-board: %s (make-board --help lists the options)\n",
                     error.c_str());
        return 2;
    }
    switch (command.mode) {
    case Mode::Help:
        std::fputs(kUsage, stdout);
        std::fputs(mvx::program::bugReportText().c_str(), stdout);
        return 0;
    case Mode::Version:
        std::fputs(mvx::program::versionText("make-board").c_str(), stdout);
        return 0;
    case Mode::Report:
        std::fputs(reportBoard(command.folders[0]).c_str(), stdout);
        return 0;
    case Mode::Diff:
        std::fputs(diffBoards(command.folders[0], command.folders[1]).c_str(), stdout);
        return 0;
    case Mode::Make:
        break;
    }
    const std::string& folder = command.folders[0];
    std::error_code ignored;
    // exists comes first so that a folder yet to be made passes. An error while looking into an
    // existing folder makes is_empty return false, so such a folder is refused like a full one.
    if (!command.force && std::filesystem::exists(folder, ignored) &&
        !std::filesystem::is_empty(folder, ignored)) {
        std::fprintf(stderr, "make-board: %s is not empty (use --force to write into it)\n",
                     folder.c_str());
        return 2;
    }
    if (!makeBoard(command.plan, folder, error)) {
        std::fprintf(stderr, "make-board: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
