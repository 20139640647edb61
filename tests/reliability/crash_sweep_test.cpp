// SLIMROLL stopped at every system call of a run, then the board as the kill left it and as a power
// cut would leave it, each settled by the next start (crashes inside that recovery too) and
// checked; with EMAIL beside USERS and in a folder of its own, whose flushes are its own.
#include "board_check.h"
#include "power_loss.h"
#include "run.h"
#include "sample_board.h"
#include "screen_run.h"
#include "slimroll.h"
#include "slimroll_run.h"
#include "system_calls.h"
#include "temp_folder.h"
#include "tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace mvx::reliability {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr std::uint64_t kStride = 11;
constexpr std::size_t kRecoveryPoints = 1;
#else
constexpr std::uint64_t kStride = 1;
constexpr std::size_t kRecoveryPoints = 3;
#endif

constexpr int kKilled = 128 + 9;

bool hasWholeJournal(const Snapshot& board) {
    const Bytes* journal = board.find("SLIMROLL.JNL");
    return journal != nullptr && !journal->empty();
}

// Where the board keeps its files: the names of the set SLIMROLL replaces, and
// the calls of a clean run, each a crash point (a call that disappeared would
// just drop its cases; a change here is a change of the pack's steps).
struct Layout {
    const char* name;
    const Snapshot& (*board)();
    reliability::UserSetNames names;
    const char* emailTemp;
    std::uint64_t calls;
};

const Layout kLayouts[] = {
    {"MailBesideUsers", &sampleBoard, {}, "EMAIL.TMP", 216},
    {"MailInAFolderOfItsOwn",
     &sampleBoardWithMailElsewhere,
     {"USERS", "USERINDX", "MAIL/EMAIL"},
     "MAIL/EMAIL.TMP",
     332},
};

void PrintTo(const Layout& layout, std::ostream* out) {
    *out << layout.name;
}

class CrashSweep : public ::testing::TestWithParam<Layout> {
protected:
    CrashSweep() : boardPath_(folder_.pathOf("board")), logPath_(folder_.pathOf("flushes.log")) {
        folder_.makeFolder("board");
    }

    // A run in the board folder, every flush logged, killed before call crashAt (0: never).
    test::ScreenRun run(const std::string& keys, std::uint64_t crashAt, std::uint64_t* calls) {
        std::remove(logPath_.c_str());
        const std::string board = boardPath_;
        const std::string log = logPath_;
        const std::string countFile = folder_.pathOf("calls");
        const auto body = [&board, &log, &countFile, crashAt](Console& console) {
            ::alarm(10);
            if (::chdir(board.c_str()) != 0)
                return 99;
            logFlushesTo(log);
            sys::resetCallCounts();
            if (crashAt != 0)
                sys::armFault({sys::FaultMode::Crash, crashAt, 0});
            const int status = test::slimrollAtPrompt(console);
            FILE* out = std::fopen(countFile.c_str(), "w");
            std::fprintf(out, "%llu", static_cast<unsigned long long>(sys::callCount()));
            std::fclose(out);
            return status;
        };
        // A kill takes a process of its own.
        const test::ScreenRun result =
            crashAt != 0 ? test::runInChild(keys, body) : test::runOnScreen(keys, body);
        if (calls != nullptr) {
            FILE* in = std::fopen(countFile.c_str(), "r");
            unsigned long long count = 0;
            if (in != nullptr && std::fscanf(in, "%llu", &count) == 1)
                *calls = count;
            if (in != nullptr)
                std::fclose(in);
        }
        return result;
    }

    // The next start settles the board, declining to pack; then a packing run
    // finishes it. Old or new set after the first, the packed set after the second.
    void settleAndCheck(const Snapshot& before, const char* what) {
        SCOPED_TRACE(what);
        const Snapshot left = takeSnapshot(boardPath_);
        const bool journal = hasWholeJournal(left);
        const bool copies = everyPackedCopyThere(before, left);
        const test::ScreenRun settle = run("n", 0, nullptr);
        EXPECT_EQ(settle.exitStatus, slimroll::kDeclined) << settle.transcript;
        Snapshot settled = takeSnapshot(boardPath_);
        // EMAIL.TMP is cleared by a packing run once it knows EMAIL's folder.
        settled.files.erase(GetParam().emailTemp);
        const Verdict verdict = checkSlimrollSettled(before, settled, names());
        EXPECT_TRUE(verdict.ok()) << verdict.text() << settle.transcript;
        // A cut may leave the journal without the name of a packed copy in
        // another folder: the next start undoes that replacement.
        if (journal && copies) {
            EXPECT_TRUE(userSetOf(settled, names()) == packedSet(userSetOf(before, names())))
                << "a whole journal is the commit point: the packed set must stand";
        } else if (journal) {
            EXPECT_TRUE(userSetOf(settled, names()) == userSetOf(before, names()))
                << "a packed copy named by the journal is gone: the old set must stand";
        }
        const test::ScreenRun pack = run("y", 0, nullptr);
        const Verdict packed =
            checkSlimroll(before, takeSnapshot(boardPath_), {pack.exitStatus, pack.transcript, 0},
                          Leftovers::Forbidden, names());
        EXPECT_TRUE(packed.ok()) << packed.text() << pack.transcript;
        EXPECT_TRUE(userSetOf(takeSnapshot(boardPath_), names()) ==
                    packedSet(userSetOf(before, names())))
            << "nothing lost: the packed set of the original board";
    }

    // ZEROMARK started on the board a kill left, before SLIMROLL has settled
    // it: it resets only a whole set, and refuses, changing nothing, while the
    // journal or a temporary stands beside USERS.
    void zeromarkMeetsTheInterruptedPack(const Snapshot& before) {
        const Snapshot board = takeSnapshot(boardPath_);
        const std::string path = boardPath_;
        const test::ScreenRun reset = test::runOnScreen("y\r", [&path](Console& console) {
            if (::chdir(path.c_str()) != 0)
                return 99;
            return runTool(toolUnderTest("zeromark"), console);
        });
        const bool leftovers =
            board.has("SLIMROLL.JNL") || board.has("USERS.TMP") || board.has("USERINDX.TMP");
        const UserSet set = userSetOf(board, names());
        const bool whole =
            set == userSetOf(before, names()) || set == packedSet(userSetOf(before, names()));
        if (leftovers) {
            EXPECT_EQ(reset.exitStatus, 2) << reset.transcript;
            EXPECT_TRUE(takeSnapshot(boardPath_) == board) << "ZEROMARK changed a board mid-pack";
        } else {
            EXPECT_EQ(reset.exitStatus, 0) << reset.transcript;
            EXPECT_TRUE(whole) << "no leftovers, yet the set is half replaced";
        }
        restoreSnapshot(boardPath_, board);
    }

    const UserSetNames& names() const { return GetParam().names; }

    // Whether each file of the set is there packed, in its place or as its temporary.
    bool everyPackedCopyThere(const Snapshot& before, const Snapshot& board) const {
        const UserSet packed = packedSet(userSetOf(before, names()));
        const auto there = [&board](const std::string& target, const std::string& temporary,
                                    const Bytes& bytes) {
            const Bytes* inPlace = board.find(target);
            const Bytes* copy = board.find(temporary);
            return (inPlace != nullptr && *inPlace == bytes) || (copy != nullptr && *copy == bytes);
        };
        return there(names().users, "USERS.TMP", packed.users) &&
               there(names().index, "USERINDX.TMP", packed.index) &&
               (!packed.hasEmail || there(names().email, GetParam().emailTemp, packed.email));
    }

    // Kills (and power cuts) at every call, and a power cut after the whole
    // run; answers the boards past the commit point.
    std::vector<Snapshot> sweepRun(bool check, std::uint64_t& calls, std::uint64_t& cases) {
        const Snapshot& before = GetParam().board();
        restoreSnapshot(boardPath_, before);
        calls = 0;
        EXPECT_EQ(run("y", 0, &calls).exitStatus, 0);
        EXPECT_EQ(calls, GetParam().calls) << "the calls of a clean run changed";

        std::vector<Snapshot> journalStates; // power-cut boards that carry a whole journal
        cases = 0;
        // One past the last call, whatever the stride: the run ends, and then the power goes.
        const auto next = [calls](std::uint64_t call) {
            return call <= calls && call + kStride > calls ? calls + 1 : call + kStride;
        };
        for (std::uint64_t call = 1; call <= calls + 1; call = next(call)) {
            const bool ends = call > calls;
            SCOPED_TRACE(ends ? std::string("the whole run")
                              : "killed before call " + std::to_string(call));
            restoreSnapshot(boardPath_, before);
            const DurableBoard base = durableNow(boardPath_);
            const test::ScreenRun crashed = run("y", ends ? 0 : call, nullptr);
            EXPECT_EQ(crashed.exitStatus, ends ? 0 : kKilled) << crashed.transcript;
            const Snapshot killed = takeSnapshot(boardPath_);
            const Snapshot cut = afterPowerLoss(base, logPath_);
            ++cases;
            if (hasWholeJournal(cut))
                journalStates.push_back(cut);
            if (!check)
                continue;
            zeromarkMeetsTheInterruptedPack(before);
            settleAndCheck(before, "as the kill left it");
            restoreSnapshot(boardPath_, cut);
            zeromarkMeetsTheInterruptedPack(before);
            settleAndCheck(before, "as a power cut left it");
            restoreSnapshot(boardPath_, killed);
            if (HasFailure())
                break;
        }
        // A crash point at every call (every kStride-th), and the whole run.
        if (!HasFailure()) {
            EXPECT_EQ(cases, (calls - 1) / kStride + 2);
        }
        return journalStates;
    }

    test::TempFolder folder_;
    std::string boardPath_;
    std::string logPath_;
};

TEST_P(CrashSweep, KilledOrPowerCutAtEveryCallTheNextStartSettlesTheBoard) {
    std::uint64_t calls = 0;
    std::uint64_t cases = 0;
    const std::vector<Snapshot> journalStates = sweepRun(true, calls, cases);
    EXPECT_FALSE(journalStates.empty()) << "the sweep reached past the commit point";
    recordFigure("crash SLIMROLL calls " + std::to_string(calls) + " cases " +
                 std::to_string(cases) + " journal-states " + std::to_string(journalStates.size()) +
                 " board " + GetParam().name);
}

// Crashes and power cuts inside the recovery, from boards past the commit point.
TEST_P(CrashSweep, KilledOrPowerCutInsideTheRecoveryTheNextStartSettlesTheBoard) {
    const Snapshot& before = GetParam().board();
    std::uint64_t calls = 0;
    std::uint64_t cases = 0;
    const std::vector<Snapshot> journalStates = sweepRun(false, calls, cases);
    ASSERT_FALSE(journalStates.empty());
    std::uint64_t recoveryCases = 0;
    const std::size_t step = std::max<std::size_t>(1, journalStates.size() / kRecoveryPoints);
    for (std::size_t s = 0; s < journalStates.size(); s += step) {
        restoreSnapshot(boardPath_, journalStates[s]);
        std::uint64_t recoveryCalls = 0;
        run("n", 0, &recoveryCalls);
        for (std::uint64_t call = 1; call <= recoveryCalls; ++call) {
            SCOPED_TRACE("recovery " + std::to_string(s) + " killed before call " +
                         std::to_string(call));
            restoreSnapshot(boardPath_, journalStates[s]);
            const DurableBoard base = durableNow(boardPath_);
            run("n", call, nullptr);
            const Snapshot cut = afterPowerLoss(base, logPath_);
            ++recoveryCases;
            settleAndCheck(before, "recovery as the kill left it");
            restoreSnapshot(boardPath_, cut);
            settleAndCheck(before, "recovery as a power cut left it");
            if (HasFailure())
                return;
        }
    }
    recordFigure("recovery SLIMROLL boards " + std::to_string(journalStates.size()) + " tried " +
                 std::to_string((journalStates.size() + step - 1) / step) + " cases " +
                 std::to_string(recoveryCases) + " board " + GetParam().name);
}

// A board used after the cut (new mail in EMAIL) before the next start: the
// settling stops for the operator, and a kill or a power cut anywhere in it
// leaves the files exactly as the board left them.
TEST_P(CrashSweep, KilledOrPowerCutWhileSettlingAChangedBoardChangesNothing) {
    std::uint64_t calls = 0;
    std::uint64_t cases = 0;
    const std::vector<Snapshot> journalStates = sweepRun(false, calls, cases);
    ASSERT_FALSE(journalStates.empty());
    std::uint64_t settleCases = 0;
    const std::size_t step = std::max<std::size_t>(1, journalStates.size() / kRecoveryPoints);
    for (std::size_t s = 0; s < journalStates.size(); s += step) {
        Snapshot changed = journalStates[s];
        Bytes& email = changed.files.at(names().email);
        email.insert(email.end(), 84, 0x5A);
        restoreSnapshot(boardPath_, changed);
        std::uint64_t settleCalls = 0;
        const test::ScreenRun whole = run("n", 0, &settleCalls);
        EXPECT_EQ(whole.exitStatus, slimroll::kUnfinished) << whole.transcript;
        EXPECT_TRUE(takeSnapshot(boardPath_) == changed);
        for (std::uint64_t call = 1; call <= settleCalls; ++call) {
            SCOPED_TRACE("board " + std::to_string(s) + " killed before call " +
                         std::to_string(call));
            restoreSnapshot(boardPath_, changed);
            const DurableBoard base = durableNow(boardPath_);
            run("n", call, nullptr);
            ++settleCases;
            EXPECT_TRUE(takeSnapshot(boardPath_) == changed);
            EXPECT_TRUE(afterPowerLoss(base, logPath_) == changed);
            if (HasFailure())
                return;
        }
    }
    recordFigure("changed-board SLIMROLL cases " + std::to_string(settleCases) + " board " +
                 GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Boards, CrashSweep, ::testing::ValuesIn(kLayouts),
                         [](const auto& param) { return std::string(param.param.name); });

// The model itself: what was not flushed, file and folder, is gone after the
// cut; each folder's names are made durable by its own flush alone.
TEST(PowerLossModel, OnlyFlushedDataAndFlushedNamesSurvive) {
    const test::TempFolder folder;
    folder.makeFolder("board");
    folder.makeFolder("board/MAIL");
    folder.makeFolder("board/MORE");
    const std::string board = folder.pathOf("board");
    const std::string log = folder.pathOf("flushes.log");
    test::TempFolder::writeHere("board/OLD", "old");
    test::TempFolder::writeHere("board/GONE", "gone");
    test::TempFolder::writeHere("board/MAIL/STAYS", "stays");
    test::TempFolder::writeHere("board/MORE/KEPT", "kept");
    const DurableBoard base = durableNow(board);
    const test::ScreenRun run = test::runOnScreen("", [&board, &log](Console&) {
        if (::chdir(board.c_str()) != 0)
            return 99;
        logFlushesTo(log);
        auto put = [](const char* name, const char* text, bool flush) {
            sys::FileHandle file = sys::kNoHandle;
            sys::open(name, sys::OpenMode::CreateOrCut, file);
            std::size_t written = 0;
            sys::writeAt(file, text, std::strlen(text), 0, written);
            if (flush)
                sys::sync(file);
            sys::close(file);
        };
        const auto flushFolder = [](const char* name) {
            sys::FileHandle dir = sys::kNoHandle;
            sys::open(name, sys::OpenMode::Folder, dir);
            sys::sync(dir);
            sys::close(dir);
        };
        put("FLUSHED", "kept", true);    // file and folder flushed: survives whole
        put("UNFLUSHED", "lost", false); // named in the flushed folder, contents never flushed
        put("OLD", "new", false);        // rewritten, never flushed: the old contents stand
        sys::unlink("GONE");
        put("MAIL/NEW", "mail", true);            // its own folder flushed below: survives
        sys::rename("MAIL/STAYS", "MAIL/MOVED");  // so does this rename
        put("MORE/NEVER", "never", true);         // only other folders flushed: no name
        sys::rename("MORE/KEPT", "MORE/RENAMED"); // a rename in a folder never flushed is undone
        flushFolder(".");
        flushFolder("MAIL");
        put("LATE", "late", true);         // its folder never flushed after it: no name
        sys::rename("FLUSHED", "RENAMED"); // a rename never flushed is undone
        return 0;
    });
    ASSERT_EQ(run.exitStatus, 0);
    const Snapshot cut = afterPowerLoss(base, log);
    std::map<std::string, std::string> files;
    for (const auto& [name, bytes] : cut.files)
        files[name] = std::string(bytes.begin(), bytes.end());
    const std::map<std::string, std::string> expected{{"FLUSHED", "kept"},  {"OLD", "old"},
                                                      {"UNFLUSHED", ""},    {"MAIL/MOVED", "stays"},
                                                      {"MAIL/NEW", "mail"}, {"MORE/KEPT", "kept"}};
    EXPECT_EQ(files, expected);
}

} // namespace
} // namespace mvx::reliability
