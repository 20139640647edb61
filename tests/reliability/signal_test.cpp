// The real SLIMROLL asked to end by a signal that strace sends at an exact system call: through
// the replacement and its settling each signal waits until the set is whole, and a signal the
// program was started ignoring stays ignored.
#include "board_check.h"
#include "program_run.h"
#include "sample_board.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace mvx::reliability {
namespace {

const std::string kSlimroll = std::string(MORVALUX_BIN_DIR) + "/slimroll";

struct Signal {
    const char* name;
    int status; // the exit status it asks for
};

const std::vector<Signal>& endingSignals() {
    static const std::vector<Signal> signals = {{"SIGTERM", 128 + SIGTERM},
                                                {"SIGHUP", 128 + SIGHUP},
                                                {"SIGQUIT", 128 + SIGQUIT},
                                                {"SIGINT", 255}};
    return signals;
}

// The user files alone: what a signal may not leave half replaced.
Snapshot userFiles(const Snapshot& board) {
    Snapshot files;
    for (const char* name : {"USERS", "USERINDX", "EMAIL"})
        if (const Bytes* bytes = board.find(name))
            files.files[name] = *bytes;
    return files;
}

bool onPath(const char* program) {
    return test::runProgram(".", {"/bin/sh", "-c", std::string("command -v ") + program})
               .exitStatus == 0;
}

class SignalledPack : public ::testing::Test {
protected:
    SignalledPack() : board_(folder_.pathOf("board")) { folder_.makeFolder("board"); }

    void SetUp() override {
        if (!onPath("strace"))
            GTEST_SKIP() << "strace is not installed";
        restoreSnapshot(board_, sampleBoard());
        const test::ProgramRun clean = run({kSlimroll, "-y"});
        ASSERT_EQ(clean.exitStatus, 0) << clean.err;
        packed_ = takeSnapshot(board_);
        ASSERT_TRUE(userFiles(packed_) != userFiles(sampleBoard()))
            << "the sample has deleted users";
    }

    test::ProgramRun run(std::vector<std::string> argv, const std::string& input = "") {
        test::RunPlan plan;
        plan.timeLimitSeconds = 30;
        // The sanitized build's leak check cannot run under strace, which traces it too; its
        // other checks still do.
        plan.environment.push_back("ASAN_OPTIONS=detect_leaks=0");
        return test::runProgram(board_, argv, input, plan);
    }

    // SLIMROLL under strace, which sends signal at the when-th call of kind.
    test::ProgramRun signalled(const std::string& call, const char* signal, int when,
                               const std::vector<std::string>& args = {"-y"},
                               const std::string& input = "", bool startIgnoringHangUp = false) {
        std::vector<std::string> argv;
        if (startIgnoringHangUp)
            argv.push_back("nohup");
        const std::vector<std::string> trace = {
            "strace", "-f",
            "-o",     "/dev/null",
            "-e",     "inject=" + call + ":signal=" + signal + ":when=" + std::to_string(when)};
        argv.insert(argv.end(), trace.begin(), trace.end());
        argv.push_back(kSlimroll);
        argv.insert(argv.end(), args.begin(), args.end());
        return run(argv, input);
    }

    // After any ending the user files are the old set or the packed one,
    // never a mix, and the next start (declined) leaves exactly one of the two.
    void expectWholeSet(const test::ProgramRun& ended) {
        const Snapshot now = takeSnapshot(board_);
        const bool old = userFiles(now) == userFiles(sampleBoard());
        const bool isPacked = userFiles(now) == userFiles(packed_);
        EXPECT_TRUE(old || isPacked) << "a mixed set of user files\n" << ended.err;
        EXPECT_FALSE(now.has("SLIMROLL.JNL")) << "a signal ended the run inside the replacement";
        const test::ProgramRun settle = run({kSlimroll}, "n");
        EXPECT_EQ(settle.exitStatus, 1) << settle.out << settle.err;
        const Snapshot settled = takeSnapshot(board_);
        EXPECT_TRUE(settled == sampleBoard() || settled == packed_) << settle.out;
    }

    test::TempFolder folder_;
    std::string board_;
    Snapshot packed_;
};

// Every call of the commit and its preparation: the temporaries' flushes, the
// journal's write and flush, the renames, the links of the old files kept
// aside and their removal.
TEST_F(SignalledPack, EachSignalAtEachCallOfTheCommitLeavesAWholeSet) {
    struct Call {
        const char* name;
        int count; // how many a run of the sample makes
    };
    const std::vector<Call> calls = {{"rename", 3}, {"fsync", 6}, {"linkat", 3}, {"unlink", 4}};
    int held = 0;
    for (const Signal& signal : endingSignals())
        for (const Call& call : calls)
            for (int when = 1; when <= call.count; ++when) {
                SCOPED_TRACE(std::string(signal.name) + " at " + call.name + " " +
                             std::to_string(when));
                restoreSnapshot(board_, sampleBoard());
                const test::ProgramRun ended = signalled(call.name, signal.name, when);
                EXPECT_EQ(ended.exitStatus, signal.status) << ended.err;
                const std::string line =
                    std::string(signal.name == std::string("SIGINT") ? "The break key"
                                                                     : signal.name) +
                    " came during the replacement: the pack was completed "
                    "first.";
                if (ended.err.find(line) != std::string::npos) {
                    ++held;
                    EXPECT_TRUE(takeSnapshot(board_) == packed_) << "held, yet not packed whole";
                }
                expectWholeSet(ended);
                if (HasFailure())
                    return;
            }
    // Each signal, at each of the three renames at least, waited for the set.
    EXPECT_GE(held, 4 * 3);
}

// During the pass nothing is held: each signal ends the run at once, the
// old files stand, and the next start clears what the pass had made. (The
// first reads are the loader's, before the program has a handler.)
TEST_F(SignalledPack, EachSignalDuringThePassEndsAtOnceWithTheOldSet) {
    for (const Signal& signal : endingSignals())
        for (int when : {6, 10, 14, 20}) {
            SCOPED_TRACE(std::string(signal.name) + " at read " + std::to_string(when));
            restoreSnapshot(board_, sampleBoard());
            const test::ProgramRun ended = signalled("pread64", signal.name, when);
            EXPECT_EQ(ended.exitStatus, signal.status) << ended.err;
            EXPECT_TRUE(userFiles(takeSnapshot(board_)) == userFiles(sampleBoard()));
            expectWholeSet(ended);
            EXPECT_TRUE(takeSnapshot(board_) == sampleBoard()) << "the next start clears it";
        }
}

// A board cut (SIGKILL) in the middle of the renames, then the next start
// settling it and asked to end at each of its own renames: it finishes first.
TEST_F(SignalledPack, EachSignalWhileSettlingAnEarlierRunWaitsForTheSet) {
    for (const Signal& signal : endingSignals())
        for (int cut = 1; cut <= 3; ++cut)
            for (int when = 1; when <= 3; ++when) {
                SCOPED_TRACE(std::string(signal.name) + " at settling rename " +
                             std::to_string(when) + " after a kill at rename " +
                             std::to_string(cut));
                restoreSnapshot(board_, sampleBoard());
                const test::ProgramRun killed = signalled("rename", "SIGKILL", cut);
                ASSERT_EQ(killed.exitStatus, 128 + SIGKILL);
                ASSERT_TRUE(takeSnapshot(board_).has("SLIMROLL.JNL"));
                const test::ProgramRun settled = signalled("rename", signal.name, when, {}, "n");
                const Snapshot now = takeSnapshot(board_);
                if (settled.exitStatus == 1) {
                    // The settling needed fewer renames than when: no signal came.
                    EXPECT_TRUE(now == packed_) << settled.out;
                    continue;
                }
                EXPECT_EQ(settled.exitStatus, signal.status) << settled.out;
                EXPECT_NE(settled.out.find("Finished replacing the user files packed by an "
                                           "earlier, interrupted run."),
                          std::string::npos)
                    << settled.out;
                EXPECT_TRUE(now == packed_) << "the settling was cut";
            }
}

// nohup: a hang-up ignored at the start stays ignored, in the pass and in the
// replacement, and the run packs as if none had come.
TEST_F(SignalledPack, AHangUpIgnoredAtTheStartStaysIgnored) {
    if (!onPath("nohup"))
        GTEST_SKIP() << "nohup is not installed";
    struct Case {
        const char* call;
        int when;
    };
    for (const Case& c : std::vector<Case>{
             {"pread64", 5}, {"pread64", 150}, {"rename", 1}, {"rename", 3}, {"fsync", 6}}) {
        SCOPED_TRACE(std::string("SIGHUP at ") + c.call + " " + std::to_string(c.when));
        restoreSnapshot(board_, sampleBoard());
        const test::ProgramRun ended = signalled(c.call, "SIGHUP", c.when, {"-y"}, "", true);
        EXPECT_EQ(ended.exitStatus, 0) << ended.err;
        Snapshot now = takeSnapshot(board_);
        now.files.erase("nohup.out");
        EXPECT_TRUE(now == packed_);
    }
}

} // namespace
} // namespace mvx::reliability
