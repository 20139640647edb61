// The child-process runner on either host, driven through a probe program of its own.
#include "program_run.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>

#ifndef RUN_PROBE
#error "RUN_PROBE must name the probe program"
#endif

namespace mvx::test {
namespace {

// Line ends as this host's C runtime writes them, made "\n".
std::string lf(std::string text) {
    // Every '\r' goes, not only one before a '\n', so a probe text can't be used to check for a
    // carriage return.
    std::erase(text, '\r');
    return text;
}

// Takes steps by value because the probe's own path is put in front as argv[0]: {"exit:3"} runs as
// {RUN_PROBE, "exit:3"}.
ProgramRun probe(const std::string& folder, std::vector<std::string> steps,
                 const RunPlan& plan = {}) {
    steps.insert(steps.begin(), RUN_PROBE);
    return runProgram(folder, steps, plan);
}

TEST(ProgramRunner, KillsAProgramPastItsTimeLimitAndSaysSo) {
    const TempFolder folder;
    RunPlan plan;
    plan.timeLimitSeconds = 1;
    const auto start = std::chrono::steady_clock::now();
    // The probe flushes "started" before it holds, and nothing wakes the hold, so only the time
    // limit can end this run.
    const ProgramRun hung = probe(folder.path(), {"out:started", "hold"}, plan);
    // Loose enough for a slow machine, yet below the plan's default of 60 seconds, so a run that
    // ignored the 1 second limit fails here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_TRUE(hung.timedOut);
    EXPECT_NE(hung.exitStatus, 0);
#ifndef _WIN32
    EXPECT_EQ(hung.signal, SIGKILL);
    EXPECT_EQ(hung.exitStatus, 128 + SIGKILL);
#endif
    EXPECT_EQ(lf(hung.out), "started\n"); // what it wrote before the kill is kept

    // The same limit again: a program that ends by itself in time keeps its own status and isn't
    // marked as timed out.
    const ProgramRun quick = probe(folder.path(), {"exit:3"}, plan);
    EXPECT_FALSE(quick.timedOut);
    EXPECT_EQ(quick.exitStatus, 3);
    EXPECT_EQ(quick.signal, 0);
    const ProgramRun missing = runProgram(folder.path(), {folder.pathOf("no-such-program")});
    // 127 is the status a shell gives for a command it can't find.
    EXPECT_EQ(missing.exitStatus, 127);
    EXPECT_FALSE(missing.timedOut);
}

TEST(ProgramRunner, ChangesTheEnvironmentAndKeepsFaultSettingsOutByDefault) {
    const TempFolder folder;
    // These change the test process itself, which later tests in it would inherit, hence the loop
    // at the end.
    setEnvironment("MORVALUX_FAULT", "write:1");
    setEnvironment("RUNNER_KEPT", "kept");
    setEnvironment("RUNNER_GONE", "there");
    const std::vector<std::string> names = {"env:MORVALUX_FAULT", "env:RUNNER_KEPT",
                                            "env:RUNNER_GONE", "env:RUNNER_ADDED"};
    EXPECT_EQ(lf(probe(folder.path(), names).out), "unset\nkept\nthere\nunset\n");
    RunPlan plan;
    // Assigning replaces the default list instead of adding to it, so MORVALUX_FAULT now reaches
    // the probe. Only the first '=' splits an entry: RUNNER_ADDED gets "a=b".
    plan.environment = {"RUNNER_GONE", "RUNNER_ADDED=a=b"};
    EXPECT_EQ(lf(probe(folder.path(), names, plan).out), "write:1\nkept\nunset\na=b\n");
    for (const char* name : {"MORVALUX_FAULT", "RUNNER_KEPT", "RUNNER_GONE"})
        unsetEnvironment(name);
}

TEST(ProgramRunner, FeedsStandardInputAndGathersTheStreams) {
    const TempFolder folder;
    folder.makeFolder("inside");
    RunPlan bytes;
    bytes.input = "typed\n";
    const ProgramRun run =
        probe(folder.pathOf("inside"), {"cwd", "input", "err:to-error", "exit:0"}, bytes);
    const std::string out = lf(run.out);
    const std::size_t lineEnd = out.find('\n');
    // Must stop the test here: with npos, lineEnd + 1 below would wrap to 0.
    ASSERT_NE(lineEnd, std::string::npos) << out;
    // Compares the folders themselves, since one folder can be spelled as different paths.
    EXPECT_TRUE(std::filesystem::equivalent(out.substr(0, lineEnd), folder.pathOf("inside")))
        << out;
    EXPECT_EQ(out.substr(lineEnd + 1), "typed\n");
    EXPECT_EQ(lf(run.err), "to-error\n");

    // The unnamed stream closes at the end of this statement, so the bytes are in the file before
    // the probe reads it.
    std::ofstream(folder.pathOf("given")) << "from a file\n";
    RunPlan merged;
    merged.inputFrom = folder.pathOf("given");
    merged.mergeError = true;
    const ProgramRun both = probe(folder.path(), {"input", "err:to-error", "out:after"}, merged);
    // The probe flushes standard output after each step, so the merged text follows the order of
    // the steps.
    EXPECT_EQ(lf(both.out), "from a file\nto-error\nafter\n");
    EXPECT_EQ(both.err, "");

    RunPlan elsewhere;
    elsewhere.outputTo = folder.pathOf("written");
    // With the output sent to a file, nothing is gathered into out.
    EXPECT_EQ(probe(folder.path(), {"out:elsewhere"}, elsewhere).out, "");
    std::ifstream written(folder.pathOf("written"));
    std::string line;
    EXPECT_TRUE(std::getline(written, line));
    EXPECT_EQ(lf(line), "elsewhere");
}

} // namespace
} // namespace mvx::test
