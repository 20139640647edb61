// The one main: the command line answered or taken, then the tool's run on the host console (or
// on none, for -q and --json), and its report delivered.
#include "tool_main.h"
#include "run.h"

#include "board_folder.h"
#include "break_key.h"
#include "command_line.h"
#include "common_lines.h"
#include "console.h"
#include "dos_codes.h"
#include "exit_status.h"
#include "folder_names.h"
#include "host_console.h"
#include "json_report.h"
#include "out_of_memory.h"
#include "output_loss.h"
#include "program_end.h"
#include "quiet_console.h"
#include "report_text.h"
#include "stream_text.h"
#include "system_calls.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace mvx::program {
namespace {

// Bytes for standard output or standard error; what cannot be delivered (a
// full disk behind a redirection, a reader gone) is noted as lost output.
void writeBytes(std::FILE* stream, const std::string& bytes) {
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
    if (std::fflush(stream) != 0 || !written)
        noteOutputLost(stream == stderr ? OutputStream::Error : OutputStream::Output,
                       dos::kShortWrite, errno == EPIPE);
}

// A text for a standard stream, made safe and shown as its reader expects it.
void deliver(std::FILE* stream, const std::string& utf8) {
    writeBytes(stream, textForStream(stream, reportText(utf8, hostTextIsUtf8())));
}

// The console of the run: the host's, or none drawn at all for -q and --json.
std::unique_ptr<ConsoleDevice> consoleFor(const ToolOptions& options) {
    if (options.drawsScreen())
        return openHostConsole();
    return std::make_unique<QuietConsole>();
}

// The status of an ending whose own status is 0 but whose output was lost:
// a script must not take it for a run that said what it did.
int withLostOutput(int status) {
    return status == 0 && outputLoss().lost ? exit_status::kOutputLost : status;
}

// The status a tool returned for a run that stopped, or was refused, after the system gave it no
// more file descriptors or memory: its own line named the code, and the board is not what
// stopped it. A declined prompt (1) is the operator's, whatever was met before it; SLIMROLL's
// unfinished replacement (4) says what to do already: run it again. The ends a ProgramEnd
// makes (the break key, ZEROMARK's stop with the DOS code of its failure) keep their status.
int withExhaustion(int status) {
    const bool keeps = status == 0 || status == 1 || status == 4;
    return !keeps && sys::exhaustionMet() ? exit_status::kOutOfResources : status;
}

int runProgramUnguarded(const Tool& tool, int argc, char** argv);

} // namespace

int runTool(const Tool& tool, Console& console, const ToolOptions& options, RunReport* report) {
    forgetFolderNames();     // a run's folders are its own
    sys::forgetExhaustion(); // and so is what it ran out of
    // Made outside the catch of a program's end, so that a run ended by a check (the break key,
    // ZEROMARK's stop) still leaves its report.
    Run run(console, options);
    const int status = statusOf([&] {
        if (tool.setUp != nullptr)
            tool.setUp();
        return withExhaustion(tool.run(run));
    });
    if (report != nullptr)
        *report = run.takeReport();
    return status;
}

int runProgram(const Tool& tool, int argc, char** argv) {
    return runWithMemoryReserve(tool.name, RunKind::ChangesBoard,
                                [&] { return runProgramUnguarded(tool, argc, argv); });
}

namespace {

int runProgramUnguarded(const Tool& tool, int argc, char** argv) {
    sys::openStandardStreams(); // before any pipe or file can take a standard stream's number
    ignoreLostReaders();        // a reader gone is lost output (74), not the end of the run
    const CommandLine line =
        parseCommandLine(tool, std::vector<std::string>(argv + 1, argv + argc));
    switch (line.action) {
    case Action::Help:
        deliver(stdout, helpText(tool));
        return withLostOutput(0);
    case Action::Version:
        deliver(stdout, versionText(tool));
        return withLostOutput(0);
    case Action::Refuse:
        deliver(stderr, refusalText(tool, line));
        return kUsageStatus;
    case Action::Run:
        break;
    }
    sys::installFaultsFromEnvironment();
    // -C: the board's folder is entered as the first call of the run, so that
    // a fault plan reaches it too.
    // The board's folder as the documents name it, even when it cannot be entered.
    const std::string board = absoluteFolder(line.boardFolders);
    if (const std::string problem = enterFolders(line.boardFolders); !problem.empty()) {
        deliver(stderr, std::string(tool.name) + ": " + problem + "\n");
        // A script that asked for a document gets one, which says why nothing was done.
        if (line.options.json) {
            JsonReport refused{tool.name,    line.options.dryRun ? "dry-run" : "yes",
                               kUsageStatus, {problem},
                               std::nullopt, {},
                               board};
            writeBytes(stdout, jsonReportText(refused));
        }
        return kUsageStatus;
    }
    installBreakHandler();
    const ToolOptions& options = line.options;
    const auto device = consoleFor(options);
    int status = 0;
    RunReport report;
    {
        Console console(*device);
        status = runTool(tool, console, options, &report);
    }
    // The line is ended, as the DOS shell did before its prompt, so that the
    // shell's prompt is never glued to the tool's last line.
    if (device->cursorColumn() != 1)
        device->lineEnd();
    device->flush();
    device->restore();
    const std::string name = std::string(tool.name) + ": ";
    for (const std::string& reason : report.reasons)
        deliver(stderr, name + reason + "\n");
    if (options.json) {
        // UTF-8 wherever it goes, whatever the locale: a document for a program to read.
        writeBytes(stdout, jsonReportText({tool.name, options.dryRun ? "dry-run" : "yes",
                                           withLostOutput(status), report.reasons, report.counts,
                                           report.changes, board}));
    } else {
        std::string listed;
        // -q leaves out a preview's list, unless -v asks for it.
        if (!options.quiet || options.verbose)
            for (const std::string& reported : report.lines)
                listed += reported + "\n";
        if (!listed.empty())
            deliver(stdout, listed);
        if (!report.summary.empty())
            deliver(stdout, name + report.summary + "\n");
    }
    // A standard stream closed when the program started is the null device
    // now: whatever the run wrote there is lost.
    if (sys::standardStreamClosedAtStart(1))
        noteOutputLost(OutputStream::Output, dos::kInvalidHandle, false);
    if (sys::standardStreamClosedAtStart(2))
        noteOutputLost(OutputStream::Error, dos::kInvalidHandle, false);
    // Lost output is said where it still can be: not on a standard error that
    // is lost itself, nor after a reader that went away, which wants no more.
    const OutputLoss& loss = outputLoss();
    if (loss.lost && !loss.errorLost && !loss.readerGone)
        deliver(stderr, name + lines::outputLost(report.boardChanged) + "\n");
    return withLostOutput(status);
}

} // namespace

} // namespace mvx::program
