// The shipped nightly service's commands, read from the unit as it is shipped and run as systemd
// runs them, after a pack cut at every point: two nights later the board is whole and packed.
#include "board_check.h"
#include "program_run.h"
#include "sample_board.h"
#include "sanitizers.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace mvx::reliability {
namespace {

const std::string kUnit =
    std::string(MORVALUX_SOURCE_DIR) + "/docs/packaging/examples/morvalux-nightly.service";
constexpr const char* kUnitBoard = "/srv/bbs";
constexpr const char* kUnitPrograms = "/usr/bin/";

struct Command {
    std::vector<std::string> argv;
    bool failureIgnored = false; // systemd's "-" prefix
};

// The unit's commands in the order systemd runs them: every ExecStartPre,
// then every ExecStart, then every ExecStartPost, each in the file's order;
// the board folder and the programs as they stand here.
std::vector<Command> nightlyCommands(const std::string& board) {
    std::ifstream unit(kUnit);
    std::vector<Command> kinds[3];
    for (std::string line; std::getline(unit, line);) {
        int kind = -1;
        std::string rest;
        for (const auto& [prefix, k] : {std::pair<std::string, int>{"ExecStartPre=", 0},
                                        {"ExecStart=", 1},
                                        {"ExecStartPost=", 2}})
            if (line.starts_with(prefix)) {
                kind = k;
                rest = line.substr(prefix.size());
            }
        if (kind < 0)
            continue;
        Command command;
        while (!rest.empty() && std::string("-@:+!").find(rest[0]) != std::string::npos) {
            command.failureIgnored = command.failureIgnored || rest[0] == '-';
            rest.erase(0, 1);
        }
        std::istringstream words(rest);
        for (std::string word; words >> word;) {
            if (word.starts_with(kUnitPrograms))
                word =
                    std::string(MORVALUX_BIN_DIR) + "/" + word.substr(std::strlen(kUnitPrograms));
            if (const std::size_t at = word.find(kUnitBoard); at != std::string::npos)
                word.replace(at, std::strlen(kUnitBoard), board);
            command.argv.push_back(word);
        }
        kinds[kind].push_back(command);
    }
    std::vector<Command> commands;
    for (const auto& kind : kinds)
        commands.insert(commands.end(), kind.begin(), kind.end());
    return commands;
}

class NightlyService : public ::testing::Test {
protected:
    NightlyService() : board_(folder_.pathOf("board")) { folder_.makeFolder("board"); }

    void SetUp() override {
        commands_ = nightlyCommands(board_);
        ASSERT_GE(commands_.size(), 3u) << "no commands read from " << kUnit;
        restoreSnapshot(board_, sampleBoard());
        // What one night makes of the board when nothing was cut.
        ASSERT_EQ(night(), "");
        nightly_ = takeSnapshot(board_);
        ASSERT_TRUE(nightly_ != sampleBoard());
    }

    // One night as systemd runs the unit: standard input empty, each command
    // in turn until one fails whose failure is not ignored. Empty when the
    // night ran through; else the command and how it ended.
    std::string night() {
        for (const Command& command : commands_) {
            test::RunPlan plan;
            plan.timeLimitSeconds = 30;
            const test::ProgramRun run = test::runProgram("/", command.argv, "", plan);
            if (run.exitStatus != 0 && !command.failureIgnored) {
                std::string said = command.argv[0];
                for (std::size_t i = 1; i < command.argv.size(); ++i)
                    said += " " + command.argv[i];
                return said + " ended with " + std::to_string(run.exitStatus) + "\n" + run.out +
                       run.err;
            }
        }
        return "";
    }

    // The pack run that is cut, in the board's folder.
    test::ProgramRun cutPack(const std::vector<std::string>& wrapper,
                             const std::vector<std::string>& environment) {
        std::vector<std::string> argv = wrapper;
        argv.push_back(std::string(MORVALUX_BIN_DIR) + "/slimroll");
        argv.push_back("-y");
        test::RunPlan plan;
        plan.timeLimitSeconds = 30;
        plan.environment.insert(plan.environment.end(), environment.begin(), environment.end());
        return test::runProgram(board_, argv, "", plan);
    }

    // Two nights after the cut: each runs through, and the board is what a
    // night makes of the uncut board.
    void expectTwoNightsMend() {
        for (int n = 1; n <= 2; ++n) {
            SCOPED_TRACE("night " + std::to_string(n));
            EXPECT_EQ(night(), "");
            EXPECT_TRUE(takeSnapshot(board_) == nightly_) << "the board is not whole and packed";
        }
    }

    test::TempFolder folder_;
    std::string board_;
    std::vector<Command> commands_;
    Snapshot nightly_;
};

TEST_F(NightlyService, SettlesAPackKilledAtEveryCallBeforeAnythingStopsIt) {
    restoreSnapshot(board_, sampleBoard());
    const std::string countFile = folder_.pathOf("calls");
    ASSERT_EQ(cutPack({}, {"MORVALUX_CALL_COUNT=" + countFile}).exitStatus, 0);
    std::ifstream in(countFile);
    unsigned long calls = 0;
    ASSERT_TRUE(in >> calls);
    ASSERT_GT(calls, 20u);
    // Under the sanitizers each of the service's three program starts costs several times a
    // normal one: there the kill comes at every thirteenth call, the normal build's at every call.
#if defined(MORVALUX_UNDER_ASAN)
    constexpr unsigned long kStride = 13;
#else
    constexpr unsigned long kStride = 1;
#endif
    unsigned long cases = 0;
    for (unsigned long call = 1; call <= calls; call += kStride) {
        ++cases;
        SCOPED_TRACE("killed before call " + std::to_string(call));
        restoreSnapshot(board_, sampleBoard());
        const test::ProgramRun cut =
            cutPack({}, {"MORVALUX_FAULT=" + std::to_string(call) + ":crash"});
        ASSERT_EQ(cut.exitStatus, 128 + SIGKILL) << cut.err;
        expectTwoNightsMend();
        if (HasFailure())
            return;
    }
    EXPECT_EQ(cases, (calls - 1) / kStride + 1);
}

// A shutdown's SIGTERM during the pass and at each rename, and a SIGKILL at
// each rename, sent by strace at the exact call.
TEST_F(NightlyService, SettlesAPackCutBySignalsBeforeAnythingStopsIt) {
    if (test::runProgram(".", {"/bin/sh", "-c", "command -v strace"}).exitStatus != 0)
        GTEST_SKIP() << "strace is not installed";
    struct Cut {
        const char* call;
        const char* signal;
        int when;
    };
    const std::vector<Cut> cuts = {
        {"pread64", "SIGTERM", 6}, {"pread64", "SIGTERM", 14}, {"rename", "SIGTERM", 1},
        {"rename", "SIGTERM", 2},  {"rename", "SIGTERM", 3},   {"rename", "SIGKILL", 1},
        {"rename", "SIGKILL", 2},  {"rename", "SIGKILL", 3},   {"pwrite64", "SIGKILL", 5}};
    for (const Cut& c : cuts) {
        SCOPED_TRACE(std::string(c.signal) + " at " + c.call + " " + std::to_string(c.when));
        restoreSnapshot(board_, sampleBoard());
        const test::ProgramRun cut =
            cutPack({"strace", "-f", "-o", "/dev/null", "-e",
                     std::string("inject=") + c.call + ":signal=" + c.signal +
                         ":when=" + std::to_string(c.when)},
                    {});
        ASSERT_NE(cut.exitStatus, 0) << "the signal came";
        expectTwoNightsMend();
        if (HasFailure())
            return;
    }
}

} // namespace
} // namespace mvx::reliability
