// The child-process runner where only POSIX has it: signals, closed streams, a terminal, users.
#include "program_run.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace mvx::test {
namespace {

ProgramRun shell(const TempFolder& folder, const std::string& script, const RunPlan& plan = {}) {
    return runProgram(folder.path(), {"/bin/sh", "-c", script}, plan);
}

TEST(ProgramRunner, TellsAnEndBySignalFromAnExit) {
    const TempFolder folder;
    // The shell signals itself ($$ is its own process id), so it ends before it gets to exit 0.
    const ProgramRun killed = shell(folder, "kill -TERM $$; exit 0");
    EXPECT_EQ(killed.signal, SIGTERM);
    EXPECT_EQ(killed.exitStatus, 128 + SIGTERM);
    EXPECT_FALSE(killed.timedOut);
    // A status of 143 from exit is not a signal.
    const ProgramRun exited = shell(folder, "exit 143");
    EXPECT_EQ(exited.signal, 0);
    // The same number as 128 + SIGTERM (15) above, so only the signal field tells the two ends
    // apart.
    EXPECT_EQ(exited.exitStatus, 143);
}

TEST(ProgramRunner, ClosesTheStreamsThePlanCloses) {
    const TempFolder folder;
    // The shell's own descriptors, noted in a file since output may be closed.
    const std::string script = "for fd in 0 1 2; do [ -e /proc/self/fd/$fd ] && printf $fd >>open;"
                               " done; true";
    // open lists the descriptors the shell should still find: with input closed, 1 and 2 remain,
    // hence "12".
    const struct {
        const char* what;
        bool input, output, error;
        const char* open;
    } cases[] = {
        {"none", false, false, false, "012"}, {"input", true, false, false, "12"},
        {"output", false, true, false, "02"}, {"error", false, false, true, "01"},
        {"all", true, true, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The script appends to the file, so digits left by the case before would be read as this
        // one's.
        std::remove(folder.pathOf("open").c_str());
        RunPlan plan;
        plan.closeInput = c.input;
        plan.closeOutput = c.output;
        plan.closeError = c.error;
        // The script's last true makes its status 0 even when the loop ends on a closed
        // descriptor, whose test fails.
        EXPECT_EQ(shell(folder, script, plan).exitStatus, 0);
        std::ifstream noted(folder.pathOf("open"));
        std::string open;
        // With all three streams closed the script never creates the file; the read then fails and
        // leaves the string empty, as that case asks.
        noted >> open;
        EXPECT_EQ(open, c.open);
    }
}

TEST(ProgramRunner, ATerminalOnInputHasItsSizeAndTheKeysTyped) {
    const TempFolder folder;
    RunPlan plan;
    plan.inputTerminal = true;
    plan.terminalColumns = 100;
    plan.terminalRows = 30;
    plan.input = "answer\r";
    const ProgramRun run =
        shell(folder, "[ -t 0 ] && echo terminal; stty size; read line; echo \"[$line]\"", plan);
    // stty prints rows before columns, so 100 columns by 30 rows reads "30 100". The terminal
    // turns the typed \r into the newline that ends the shell's read, and its echo of the keys
    // goes to the terminal, not to run.out, which is a file.
    EXPECT_EQ(run.out, "terminal\n30 100\n[answer]\n") << run.err;
}

TEST(ProgramRunner, RunsAsAnotherUser) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may run a program as another user";
    RunPlan plan;
    // The number serves as user id and as group id alike, which is why id -u and id -g print the
    // same.
    plan.asUser = 65534;
    const ProgramRun run = runProgram("/", {"/bin/sh", "-c", "id -u; id -g; id -G"}, plan);
    // id -G shows one group because the start drops root's supplementary groups before it changes
    // group and user.
    EXPECT_EQ(run.out, "65534\n65534\n65534\n") << run.err;
}

} // namespace
} // namespace mvx::test
