// The child-process runner itself, driven through the shell: streams, environment, ends.
#include "program_run.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace mvx::test {
namespace {

ProgramRun shell(const TempFolder& folder, const std::string& script, const RunPlan& plan = {}) {
    return runProgram(folder.path(), {"/bin/sh", "-c", script}, plan);
}

TEST(ProgramRunner, KillsAProgramPastItsTimeLimitAndSaysSo) {
    const TempFolder folder;
    RunPlan plan;
    plan.timeLimitSeconds = 1;
    const auto start = std::chrono::steady_clock::now();
    const ProgramRun hung = shell(folder, "echo started; exec sleep 30", plan);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_TRUE(hung.timedOut);
    EXPECT_EQ(hung.signal, SIGKILL);
    EXPECT_EQ(hung.exitStatus, 128 + SIGKILL);
    EXPECT_EQ(hung.out, "started\n"); // what it wrote before the kill is kept

    const ProgramRun quick = shell(folder, "exit 3", plan);
    EXPECT_FALSE(quick.timedOut);
    EXPECT_EQ(quick.exitStatus, 3);
    EXPECT_EQ(quick.signal, 0);
}

TEST(ProgramRunner, TellsAnEndBySignalFromAnExit) {
    const TempFolder folder;
    const ProgramRun killed = shell(folder, "kill -TERM $$; sleep 5");
    EXPECT_EQ(killed.signal, SIGTERM);
    EXPECT_EQ(killed.exitStatus, 128 + SIGTERM);
    EXPECT_FALSE(killed.timedOut);
    // A status of 143 from exit is not a signal.
    const ProgramRun exited = shell(folder, "exit 143");
    EXPECT_EQ(exited.signal, 0);
    EXPECT_EQ(exited.exitStatus, 143);
    EXPECT_EQ(runProgram(folder.path(), {folder.pathOf("no-such-program")}).exitStatus, 127);
}

TEST(ProgramRunner, ClosesTheStreamsThePlanCloses) {
    const TempFolder folder;
    // The shell's own descriptors, noted in a file since output may be closed.
    const std::string script = "for fd in 0 1 2; do [ -e /proc/self/fd/$fd ] && printf $fd >>open;"
                               " done; true";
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
        std::remove(folder.pathOf("open").c_str());
        RunPlan plan;
        plan.closeInput = c.input;
        plan.closeOutput = c.output;
        plan.closeError = c.error;
        EXPECT_EQ(shell(folder, script, plan).exitStatus, 0);
        std::ifstream noted(folder.pathOf("open"));
        std::string open;
        noted >> open;
        EXPECT_EQ(open, c.open);
    }
}

TEST(ProgramRunner, ChangesTheEnvironmentAndKeepsFaultSettingsOutByDefault) {
    const TempFolder folder;
    setEnvironment("MORVALUX_FAULT", "write:1");
    setEnvironment("RUNNER_KEPT", "kept");
    setEnvironment("RUNNER_GONE", "there");
    const std::string script = "echo \"${MORVALUX_FAULT-unset} ${RUNNER_KEPT-unset} "
                               "${RUNNER_GONE-unset} ${RUNNER_ADDED-unset}\"";
    EXPECT_EQ(shell(folder, script).out, "unset kept there unset\n");
    RunPlan plan;
    plan.environment = {"RUNNER_GONE", "RUNNER_ADDED=a=b"};
    EXPECT_EQ(shell(folder, script, plan).out, "write:1 kept unset a=b\n");
    for (const char* name : {"MORVALUX_FAULT", "RUNNER_KEPT", "RUNNER_GONE"})
        unsetEnvironment(name);
}

TEST(ProgramRunner, FeedsStandardInputAndGathersTheStreams) {
    const TempFolder folder;
    std::ofstream(folder.pathOf("given")) << "from a file\n";
    const std::string echoInput = "pwd; cat; echo to-error >&2";
    const ProgramRun bytes = runProgram(folder.path(), {"/bin/sh", "-c", echoInput}, "typed\n");
    EXPECT_EQ(bytes.out, folder.path() + "\ntyped\n");
    EXPECT_EQ(bytes.err, "to-error\n");

    RunPlan plan;
    plan.inputFrom = folder.pathOf("given");
    plan.mergeError = true;
    const ProgramRun merged = shell(folder, "cat; echo to-error >&2; echo after", plan);
    EXPECT_EQ(merged.out, "from a file\nto-error\nafter\n");
    EXPECT_EQ(merged.err, "");

    RunPlan toFile;
    toFile.outputTo = folder.pathOf("written");
    EXPECT_EQ(shell(folder, "echo elsewhere", toFile).out, "");
    std::ifstream written(folder.pathOf("written"));
    std::string line;
    EXPECT_TRUE(std::getline(written, line));
    EXPECT_EQ(line, "elsewhere");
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
    EXPECT_EQ(run.out, "terminal\n30 100\n[answer]\n") << run.err;
}

TEST(ProgramRunner, RunsAsAnotherUser) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may run a program as another user";
    RunPlan plan;
    plan.asUser = 65534;
    const ProgramRun run = runProgram("/", {"/bin/sh", "-c", "id -u; id -g; id -G"}, plan);
    EXPECT_EQ(run.out, "65534\n65534\n65534\n") << run.err;
}

} // namespace
} // namespace mvx::test
