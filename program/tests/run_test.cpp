// The run context's report: its own for each run, kept through a program's end, and spoken by
// the one rule of what a script is told.
#include "console.h"
#include "memory_screen.h"
#include "program_end.h"
#include "run.h"
#include "tool_main.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mvx::program {
namespace {

using Lines = std::vector<std::string>;

// A run that leaves a report, then ends the program as a check does.
int reportThenEnd(Run& run) {
    run.recordLine("listed");
    run.reportReason("why it stopped");
    run.noteBoardChanged();
    // Leaves through the program's end rather than a return, so the status 9 reaches runTool by
    // way of statusOf and skips withExhaustion.
    endProgram(9);
}

int reportNothing(Run&) {
    return 0;
}

// Holds because runTool makes its Run outside statusOf: the report can still be taken after the
// tool has ended the program.
TEST(RunReport, ARunThatEndsTheProgramLeavesItsReportAndTheNextRunHasItsOwn) {
    MemoryScreen screen;
    Console console(screen);
    ToolOptions options;
    options.yes = true;
    RunReport report;
    EXPECT_EQ(runTool(Tool{.name = "ends", .run = reportThenEnd}, console, options, &report), 9);
    EXPECT_EQ(report.lines, Lines{"listed"});
    EXPECT_EQ(report.reasons, Lines{"why it stopped"});
    EXPECT_TRUE(report.boardChanged);

    // The same report object goes in again, still filled by the first run. runTool assigns over it
    // whole, so anything left from "ends" would show in the checks below.
    EXPECT_EQ(runTool(Tool{.name = "quiet", .run = reportNothing}, console, options, &report), 0);
    EXPECT_TRUE(report.lines.empty());
    EXPECT_TRUE(report.reasons.empty());
    EXPECT_FALSE(report.boardChanged);
}

TEST(RunReport, ChangesAreKeptForJsonAlone) {
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "--json" : "no --json");
        MemoryScreen screen;
        Console console(screen);
        ToolOptions options;
        options.yes = true;
        options.json = json;
        // Made directly, without runTool, so the test takes the report itself. Only json differs
        // between the two passes; yes stays true in both.
        program::Run run(console, options);
        run.reportChange({{"type", std::string("rewrite")}});
        EXPECT_EQ(run.takeReport().changes.size(), json ? 1u : 0u);
    }
}

TEST(RunReport, AReasonIsOnTheScreenForAnOperatorAndOnceInTheReportForAScript) {
    struct Mode {
        const char* name;
        bool yes;
        bool dryRun;
        bool onScreen;
    };
    for (const Mode& mode :
         {Mode{"at the prompt", false, false, true}, Mode{"--yes", true, false, false},
          Mode{"--dry-run", false, true, false}}) {
        SCOPED_TRACE(mode.name);
        MemoryScreen screen;
        Console console(screen);
        ToolOptions options;
        options.yes = mode.yes;
        options.dryRun = mode.dryRun;
        program::Run run(console, options);
        EXPECT_EQ(run.refuse("Refused.", 2), 2);
        // The same words a second time: at the prompt the screen shows both, while a script's
        // report keeps one, since runProgram writes every entry of reasons to standard error.
        run.sayReason("Refused.");
        const RunReport report = run.takeReport();
        EXPECT_EQ(screen.transcript(), mode.onScreen ? "Refused.\nRefused.\n" : "");
        EXPECT_EQ(report.reasons, mode.onScreen ? Lines{} : Lines{"Refused."});
    }
}

TEST(RunReport, AFileInUseIsOnStandardErrorInEveryModeAndOnTheScreenAtThePrompt) {
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "--yes" : "at the prompt");
        MemoryScreen screen;
        Console console(screen);
        ToolOptions options;
        options.yes = yes;
        program::Run run(console, options);
        // No status is passed here, unlike refuse above: 75 is refuseInUse's own.
        EXPECT_EQ(run.refuseInUse("USERS is in use."), 75);
        EXPECT_EQ(screen.transcript(), yes ? "" : "USERS is in use.\n");
        // Expected in both modes, where refuse leaves reasons empty at the prompt. It is through
        // reasons that runProgram brings the line to standard error.
        EXPECT_EQ(run.takeReport().reasons, Lines{"USERS is in use."});
    }
}

} // namespace
} // namespace mvx::program
