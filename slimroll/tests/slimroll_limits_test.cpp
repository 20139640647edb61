// SLIMROLL run by the real program with too little memory or too few file descriptors: one line
// and status 71, the board as it was or fully packed, and nothing the next run cannot settle.
#include "program_run.h"
#include "sanitizers.h"
#include "temp_folder.h"
#include "test_board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace mvx::slimroll {
namespace {

using test::Board;
using test::TempFolder;

constexpr int kOutOfResources = 71;
// What a shell gives when it cannot start the program at all (its libraries do not fit).
constexpr int kNotStarted = 127;

#ifndef MORVALUX_UNDER_ASAN
Board boardOf(std::size_t users) {
    Board board = test::randomBoard(11, users, users);
    board.mailFolder = "MAIL";
    return board;
}

// SLIMROLL with --yes under a shell's limit ("-v" address space in KiB, "-n" descriptors).
test::ProgramRun runLimited(const TempFolder& folder, const std::string& limit,
                            const std::vector<std::string>& options) {
    std::vector<std::string> argv{"/bin/sh", "-c", "ulimit " + limit + " && exec \"$0\" \"$@\"",
                                  SLIMROLL_PROGRAM, "--yes"};
    argv.insert(argv.end(), options.begin(), options.end());
    return test::runProgram(folder.path(), argv, "");
}

std::size_t linesIn(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// After a run that ran out: the board as it was or packed whole, and a run without the limit
// settles whatever is left, ending with the board packed and no leftover.
void expectSettled(const TempFolder& folder, const Board& board) {
    const test::BoardFiles left = test::readBoard(folder, board);
    EXPECT_TRUE(left == test::originalFiles(board) || left == test::packedFiles(board));
    const test::ProgramRun again =
        test::runProgram(folder.path(), {SLIMROLL_PROGRAM, "--yes", "-q"}, "");
    EXPECT_EQ(again.exitStatus, 0) << again.out << again.err;
    EXPECT_EQ(test::readBoard(folder, board), test::packedFiles(board));
    EXPECT_TRUE(test::presentLeftovers(folder, board).empty());
}
#endif

// From too little memory to start up to enough for a verbose run, which keeps its list of every
// user moved and dropped until the replacement is done: each run ends 0 or 71 (never an abort),
// and each 71 leaves the board whole.
TEST(SlimrollLimits, MemoryThatRunsOutEndsWithOneLineAndABoardWhole) {
#ifdef MORVALUX_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: a limit on it stops "
                    "every start";
#else
    const Board board = boardOf(8000);
    int ranOut = 0;
    bool packed = false;
    for (int kib = 4096; kib <= 65536 && !packed; kib += 512) {
        SCOPED_TRACE(std::to_string(kib) + " KiB");
        TempFolder folder;
        test::writeBoard(folder, board);
        const test::ProgramRun run = runLimited(folder, "-v " + std::to_string(kib), {"-v"});
        if (run.exitStatus == kNotStarted) {
            ASSERT_EQ(ranOut, 0) << "a start refused after runs that started";
            EXPECT_EQ(test::readBoard(folder, board), test::originalFiles(board));
            continue;
        }
        if (run.exitStatus == 0) {
            EXPECT_EQ(test::readBoard(folder, board), test::packedFiles(board));
            packed = true;
            continue;
        }
        ASSERT_EQ(run.exitStatus, kOutOfResources) << run.err;
        ++ranOut;
        EXPECT_EQ(linesIn(run.err), 1u) << run.err;
        // Memory runs out as an allocation of the program's (out of memory) or as a request
        // the system refuses for want of it (not enough memory, DOS error 8).
        EXPECT_TRUE(run.err.find("slimroll: out of memory") == 0 ||
                    run.err.find("not enough memory (DOS error 8)") != std::string::npos)
            << run.err;
        expectSettled(folder, board);
    }
    EXPECT_TRUE(packed) << "no limit up to 64 MiB was enough";
    EXPECT_GT(ranOut, 0) << "no limit between a start and a whole run";
#endif
}

// A run that lists nothing keeps no record of each user: the least memory it needs is the same
// for 10 users and for 8,000 (give or take the 256 KiB step).
TEST(SlimrollLimits, APlainRunNeedsTheSameMemoryWhateverTheBoard) {
#ifdef MORVALUX_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: a limit on it stops "
                    "every start";
#else
    const auto leastFor = [](const Board& board) {
        for (int kib = 4096; kib <= 65536; kib += 256) {
            TempFolder folder;
            test::writeBoard(folder, board);
            const test::ProgramRun run = runLimited(folder, "-v " + std::to_string(kib), {"-q"});
            if (run.exitStatus == 0)
                return kib;
            EXPECT_TRUE(run.exitStatus == kNotStarted || run.exitStatus == kOutOfResources)
                << kib << " KiB: " << run.exitStatus << " " << run.err;
        }
        return 0;
    };
    const int small = leastFor(boardOf(10));
    const int large = leastFor(boardOf(8000));
    ASSERT_GT(small, 0);
    EXPECT_LE(large, small + 256) << "10 users: " << small << " KiB, 8,000: " << large << " KiB";
#endif
}

// Every limit of descriptors from none beyond the standard streams up to enough for the run:
// the refusal or stop names "too many open files" on one line and ends 71, never as a board
// problem (a journal "not found", a file "missing"), and leaves the board whole.
TEST(SlimrollLimits, TooFewDescriptorsEndWithOneLineAndABoardWhole) {
#ifdef MORVALUX_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer's runtime holds descriptors of its own";
#else
    const Board board = boardOf(10);
    bool packed = false;
    int ranOut = 0;
    for (int descriptors = 3; descriptors <= 64 && !packed; ++descriptors) {
        SCOPED_TRACE(std::to_string(descriptors) + " descriptors");
        TempFolder folder;
        test::writeBoard(folder, board);
        const test::ProgramRun run =
            runLimited(folder, "-n " + std::to_string(descriptors), {"-q"});
        if (run.exitStatus == kNotStarted) { // the loader had no descriptor for the libraries
            ASSERT_EQ(ranOut, 0) << "a start refused after runs that started";
            EXPECT_EQ(test::readBoard(folder, board), test::originalFiles(board));
            continue;
        }
        if (run.exitStatus == 0) {
            EXPECT_EQ(test::readBoard(folder, board), test::packedFiles(board));
            packed = true;
            continue;
        }
        ASSERT_EQ(run.exitStatus, kOutOfResources) << run.err;
        ++ranOut;
        EXPECT_EQ(linesIn(run.err), 1u) << run.err;
        EXPECT_NE(run.err.find("too many open files (DOS error 4)"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("Run SLIMROLL again"), std::string::npos) << run.err;
        expectSettled(folder, board);
    }
    EXPECT_TRUE(packed);
    EXPECT_GT(ranOut, 0);
#endif
}

} // namespace
} // namespace mvx::slimroll
