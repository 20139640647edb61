// Every system call of a SLIMROLL run made to fail, or the run killed there, and the board checked.
#include "console.h"
#include "replacement_journal.h"
#include "screen_run.h"
#include "slimroll.h"
#include "slimroll_run.h"
#include "system_calls.h"
#include "temp_folder.h"
#include "test_board.h"

#include <gtest/gtest.h>

#include <set>

namespace mvx::slimroll {
namespace {

using test::Board;
using test::BoardFiles;
using test::ScreenRun;
using test::TempFolder;

// Small, so that a sweep stays quick; USERS and EMAIL in folders of their own.
Board sweepBoard() {
    Board board;
    for (int i = 0; i <= 6; ++i)
        board.users.push_back(
            test::userRecord(i == 2 || i == 5 ? 0 : 6, 30 + static_cast<std::uint32_t>(i)));
    board.mailNumbers = {3, 6, 2, 4};
    board.userFolder = "BOARD";
    board.mailFolder = "MAIL";
    return board;
}

const std::vector<std::string> kArgs = {"BOARD"};

// The seam still counts and fails each flush; only the disk's own flush is
// skipped, which these checks of order and outcome do not need and which
// would make a sweep slow.
sys::HostError flushNothing(sys::FileHandle) {
    return 0;
}

// A run to be killed takes a process of its own.
ScreenRun runFaulted(const std::string& keys, const sys::FaultPlan& plan) {
    const auto body = [plan](Console& console) {
        sys::table().sync = flushNothing;
        sys::resetCallCounts();
        sys::armFault(plan);
        return test::runSlimrollWith(console, test::slimrollOptions(kArgs));
    };
#if !defined(_WIN32) // a killed run needs a process of its own: fork
    if (plan.mode == sys::FaultMode::Crash)
        return test::runInChild(keys, body);
#endif
    return test::runOnScreen(keys, body);
}

std::uint64_t callsOfACleanRun() {
    TempFolder folder;
    const Board board = sweepBoard();
    test::writeBoard(folder, board);
    std::uint64_t calls = 0;
    const ScreenRun run = test::runOnScreen("y", [&calls](Console& console) {
        sys::table().sync = flushNothing;
        sys::resetCallCounts();
        const int status = test::runSlimrollWith(console, test::slimrollOptions(kArgs));
        calls = sys::callCount();
        return status;
    });
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(test::readBoard(folder, board), test::packedFiles(board));
    return calls;
}

enum class Kind { FailOnce, FailOnward, Crash };

bool screenHas(const ScreenRun& run, const std::string& text) {
    return run.transcript.find(text) != std::string::npos;
}

// One faulted run, then runs without faults: the board must be the old set
// or the packed one at every step, and settle with nothing left behind.
int checkSweepPoint(Kind kind, std::uint64_t call, int error, const Board& board,
                    const BoardFiles& original, const BoardFiles& packed) {
    SCOPED_TRACE("call " + std::to_string(call));
    TempFolder folder;
    test::writeBoard(folder, board, original);
    const sys::FaultMode mode = kind == Kind::FailOnce     ? sys::FaultMode::FailOnce
                                : kind == Kind::FailOnward ? sys::FaultMode::FailOnward
                                                           : sys::FaultMode::Crash;
    const ScreenRun first = runFaulted("y", {mode, call, error});
    const BoardFiles after = test::readBoard(folder, board);
    const bool journalLeft = folder.exists("BOARD/SLIMROLL.JNL");
    Journal journal;
    const bool journalWhole = journalLeft && decodeJournal(folder.read("BOARD/SLIMROLL.JNL"),
                                                           journal) == JournalState::Valid;
    const bool isOld = after == original;
    const bool isNew = after == packed;

    switch (first.exitStatus) {
    case slimroll::kDone:
        EXPECT_TRUE(isOld || isNew);
        if (isOld) { // the USERS open test's silent end
            EXPECT_EQ(first.row(13), "");
        }
        break;
    case slimroll::kRefused: // a lock that could not be taken: refused before anything
        EXPECT_TRUE(isOld);
        EXPECT_TRUE(screenHas(first, "The board lock cannot be taken: ")) << first.transcript;
        EXPECT_TRUE(screenHas(first, "Nothing was changed.")) << first.transcript;
        break;
    case 5: // CONFIG.BBS could not be opened
    case slimroll::kFailed:
        EXPECT_TRUE(isOld);
        if (first.exitStatus == slimroll::kFailed) {
            EXPECT_TRUE(screenHas(first, "(DOS error ")) << first.transcript;
            EXPECT_TRUE(screenHas(first, "Nothing was changed.")) << first.transcript;
        }
        break;
    case slimroll::kUnfinished: // the journal is left, or could not even be looked for
        EXPECT_TRUE(screenHas(first, "(DOS error ")) << first.transcript;
        EXPECT_TRUE(screenHas(first, "Run SLIMROLL again to finish.")) << first.transcript;
        break;
    case 128 + 9:
        EXPECT_EQ(kind, Kind::Crash);
        break;
    default:
        ADD_FAILURE() << "exit status " << first.exitStatus << "\n" << first.transcript;
    }
    if (kind == Kind::FailOnce && first.exitStatus != slimroll::kUnfinished) {
        EXPECT_TRUE(test::presentLeftovers(folder, board).empty());
    }
    if (!isOld && !isNew) {
        EXPECT_TRUE(journalLeft) << "a mixed set with nothing to finish it";
    }

    // The next start settles it, even when the operator declines.
    if (isOld && !journalLeft && test::presentLeftovers(folder, board).empty())
        return first.exitStatus; // nothing to settle; the clean runs are tested elsewhere
    const ScreenRun second = runFaulted("n", {});
    EXPECT_EQ(second.exitStatus, slimroll::kDeclined) << second.transcript;
    const BoardFiles settled = test::readBoard(folder, board);
    EXPECT_TRUE(settled == original || settled == packed) << second.transcript;
    // A whole journal is finished; a torn one means the commit point was not reached.
    if (journalLeft) {
        EXPECT_TRUE(settled == (journalWhole ? packed : original)) << first.transcript << "\n---\n"
                                                                   << second.transcript;
    }
    for (const std::string& name : test::presentLeftovers(folder, board))
        EXPECT_EQ(name, "MAIL/EMAIL.TMP"); // removed once the configuration is read

    if (test::presentLeftovers(folder, board).empty())
        return first.exitStatus;
    const ScreenRun third = runFaulted("y", {});
    EXPECT_EQ(third.exitStatus, slimroll::kDone) << third.transcript;
    EXPECT_EQ(test::readBoard(folder, board), packed);
    EXPECT_TRUE(test::presentLeftovers(folder, board).empty());
    return first.exitStatus;
}

struct SweepCase {
    Kind kind;
    int error;
    const char* name;
};

// As the host's seam names them, so that a Windows sweep fails with its own codes.
const int kEIO = sys::errorFromName("EIO");
const int kENOSPC = sys::errorFromName("ENOSPC");

// Under wine each case costs some forty times a Linux one: there the sweep takes every call
// with a full disk, once, the other faults being swept on Windows by the tools' fault sweep
// (tests/reliability/fault_sweep_test.cpp).
const SweepCase kSweeps[] = {
    {Kind::FailOnce, kENOSPC, "OnceENOSPC"},
#if !defined(_WIN32)
    {Kind::FailOnce, kEIO, "OnceEIO"},
    {Kind::FailOnward, kEIO, "OnwardEIO"},
    {Kind::FailOnward, kENOSPC, "OnwardENOSPC"},
    {Kind::Crash, 0, "Crash"}, // a crash takes a forked child
#endif
};

class SlimrollSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(SlimrollSweep, EveryCallOfARun) {
    const std::uint64_t calls = callsOfACleanRun();
    ASSERT_GT(calls, 20u);
    // One past the last call: a fault that never comes.
    const Board board = sweepBoard();
    const BoardFiles original = test::originalFiles(board);
    const BoardFiles packed = test::packedFiles(board);
    std::set<int> statuses;
    for (std::uint64_t call = 1; call <= calls + 1; ++call) {
        statuses.insert(
            checkSweepPoint(GetParam().kind, call, GetParam().error, board, original, packed));
        if (HasFailure())
            return;
    }
    // The sweep reached every kind of end: at the lock, before, at and after the commit point.
    const std::set<int> expected = GetParam().kind == Kind::Crash
                                       ? std::set<int>{128 + 9, slimroll::kDone}
                                       : std::set<int>{slimroll::kDone, slimroll::kRefused,
                                                       slimroll::kFailed, slimroll::kUnfinished, 5};
    EXPECT_EQ(statuses, expected);
}

INSTANTIATE_TEST_SUITE_P(Faults, SlimrollSweep, ::testing::ValuesIn(kSweeps),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace mvx::slimroll
