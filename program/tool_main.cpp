// The one main: the command line answered or taken, then the tool's run on the host console.
#include "tool_main.h"

#include "break_key.h"
#include "command_line.h"
#include "console.h"
#include "folder_names.h"
#include "host_console.h"
#include "program_end.h"
#include "script_run.h"
#include "system_calls.h"

#include <cstdio>
#include <string>
#include <vector>

namespace mvx::program {
namespace {

// A text for standard output or standard error; a status of trouble when
// it cannot be delivered (a full disk behind a redirection).
int deliver(std::FILE* stream, const std::string& text, int status) {
    const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    if (std::fflush(stream) != 0 || !written)
        return kUsageStatus;
    return status;
}

} // namespace

int runTool(const Tool& tool, Console& console, const ToolOptions& options) {
    takeRunReport();     // a run's report is its own
    forgetFolderNames(); // and so are the folders it lists
    return statusOf([&] {
        if (tool.setUp != nullptr)
            tool.setUp();
        return tool.run(console, options);
    });
}

int runProgram(const Tool& tool, int argc, char** argv) {
    const CommandLine line =
        parseCommandLine(tool, std::vector<std::string>(argv + 1, argv + argc));
    switch (line.action) {
    case Action::Help:
        return deliver(stdout, helpText(tool), 0);
    case Action::Version:
        return deliver(stdout, versionText(tool), 0);
    case Action::Refuse:
        deliver(stderr, refusalText(tool, line.problem), kUsageStatus);
        return kUsageStatus;
    case Action::Run:
        break;
    }
    sys::installFaultsFromEnvironment();
    installBreakHandler();
    const auto device = openHostConsole();
    int status = 0;
    {
        Console console(*device);
        status = runTool(tool, console, line.options);
    }
    // The line is ended, as the DOS shell did before its prompt, so that the
    // shell's prompt is never glued to the tool's last line.
    if (device->cursorColumn() != 1)
        device->lineEnd();
    device->flush();
    device->restore();
    const RunReport report = takeRunReport();
    const std::string name = std::string(tool.name) + ": ";
    if (!report.nothingDone.empty())
        deliver(stderr, name + report.nothingDone + "\n", status);
    std::string lines;
    for (const std::string& reported : report.lines)
        lines += reported + "\n";
    if (!lines.empty())
        deliver(stdout, lines, status);
    if (!report.summary.empty())
        deliver(stdout, name + report.summary + "\n", status);
    return status;
}

} // namespace mvx::program
