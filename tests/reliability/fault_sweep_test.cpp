// Every system call of each tool's run made to fail in turn, once and from then on, with the
// errors a disk gives, and the board checked by the shared checker after each.
#include "board_check.h"
#include "dos_error.h"
#include "sample_board.h"
#include "screen_run.h"
#include "system_calls.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <iterator>
#include <unistd.h>

namespace mvx::reliability {
namespace {

// The normal build's sweep fails every call of the run. A sanitized run costs several times a
// normal one, and a run under wine some forty times: the sanitized sweep takes every seventh call,
// and the Windows sweep about sixteen calls spread over the run (a stride that is not a
// multiple of the record cycles, so that the cases fall on different kinds of call) with four
// of the eight faults, the Windows seam's own calls being what it is there for.
#if defined(__SANITIZE_ADDRESS__)
std::uint64_t strideFor(std::uint64_t) {
    return 7;
}
#elif defined(_WIN32)
std::uint64_t strideFor(std::uint64_t calls) {
    const std::uint64_t stride = calls / 16 + 1;
    return stride % 2 == 0 ? stride + 1 : stride;
}
#else
std::uint64_t strideFor(std::uint64_t) {
    return 1;
}
#endif

// A run that has not ended after this long is a hang: the alarm ends the
// test process.
constexpr unsigned kHangSeconds = 10;

struct SweepCase {
    const ToolUnderTest* tool;
    sys::FaultMode mode;
    int error;
    const char* name;
};

test::ScreenRun runFaulted(const ToolUnderTest& tool, const std::string& keys,
                           const sys::FaultPlan& plan) {
    return test::runOnScreen(keys, [&tool, plan](Console& console) {
        test::limitRunTime(kHangSeconds);
        skipDiskFlushes();
        sys::resetCallCounts();
        sys::armFault(plan);
        return runTool(tool, console);
    });
}

// The seam's calls of each tool's clean run over the sample board, by kind: a
// sweep takes its cases from them, so a call that disappeared would just drop
// its cases; here it fails the sweep. A change here is a change of a tool's
// steps: make it knowingly. ZEROMARK reads and writes back each of the six
// users, TOLLSET each of the twelve file-list records; SLIMROLL flushes its
// three temporaries, the journal and the folder before the first rename and the
// folder again once the journal is gone, links three backups, renames three
// packed copies and removes the backups and the journal. Each looks once for
// another process that holds the files it would change, and TOLLSET looks up
// every file list it would re-cost before its first write. The Windows seam makes
// calls of its own (no owners or modes), which this table does not hold.
#if !defined(_WIN32)
constexpr struct {
    const char* tool;
    const char* calls;
} kCleanRunCalls[] = {
    {"ZEROMARK", "total=46 open=2 close=2 read=6 write=6 size=8 stat=2 lstat=5 opendir=1 "
                 "readdir=11 closedir=1 lock=1 holders=1"},
    {"TOLLSET", "total=119 open=8 close=8 read=17 write=12 size=22 stat=3 lstat=34 opendir=1 "
                "readdir=11 closedir=1 lock=1 holders=1"},
    {"SLIMROLL", "total=216 open=15 close=15 read=18 write=19 size=3 stat=13 lstat=78 unlink=4 "
                 "rename=3 sync=6 opendir=1 readdir=11 closedir=1 lock=2 access=1 stamp=2 "
                 "fstat=2 link=3 replace-check=6 getaccess=6 setaccess=3 idcheck=3 holders=1"},
};
#endif

std::string callsByKind(const CallCounts& counts) {
    std::string text = "total=" + std::to_string(counts.total);
    for (int kind = 0; kind < sys::kCallKinds; ++kind)
        if (counts.byKind[static_cast<std::size_t>(kind)] != 0)
            text += std::string(" ") + sys::callName(static_cast<sys::Call>(kind)) + "=" +
                    std::to_string(counts.byKind[static_cast<std::size_t>(kind)]);
    return text;
}

void PrintTo(const SweepCase& sweep, std::ostream* out) {
    *out << sweep.tool->title() << " " << sweep.name;
}

class FaultSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(FaultSweep, EveryCallOfARunKeepsTheToolsPromise) {
    const SweepCase& sweep = GetParam();
    const ToolUnderTest& tool = *sweep.tool;
    ASSERT_NE(tool.check, nullptr) << "no board checker for " << tool.title();
    const CallCounts clean = callsOfACleanRun(tool);
    if (tool.changesBoard) {
        ASSERT_GT(clean.total, 10u);
    }
#if !defined(_WIN32)
    const auto expected =
        std::find_if(std::begin(kCleanRunCalls), std::end(kCleanRunCalls),
                     [&tool](const auto& row) { return std::string(row.tool) == tool.title(); });
    ASSERT_NE(expected, std::end(kCleanRunCalls)) << "no call counts for " << tool.title();
    ASSERT_EQ(callsByKind(clean), expected->calls) << "the calls of a clean run changed";
#endif
    const Snapshot& before = sampleBoard();
    const auto code = sys::dosCodeOf(sweep.error);
    const std::uint64_t stride = strideFor(clean.total);
    std::uint64_t cases = 0;
    std::uint64_t secondRuns = 0;
    std::uint64_t broken = 0;
    // One past the last call too: the fault that never comes.
    for (std::uint64_t call = 1; call <= clean.total + 1; call += stride) {
        SCOPED_TRACE(std::string(tool.title()) + " call " + std::to_string(call) + " " +
                     sweep.name);
        const test::TempFolder folder;
        restoreSnapshot(folder.path(), before);
        const test::ScreenRun run = runFaulted(tool, "y", {sweep.mode, call, sweep.error});
        ++cases;
        const RunEnd end{run.exitStatus, run.transcript, code};
        const Verdict verdict =
            tool.check(before, takeSnapshot(folder.path()), end, Leftovers::UntilNextRun);
        EXPECT_TRUE(verdict.ok()) << verdict.text() << run.transcript;
        broken += verdict.ok() ? 0 : 1;
        if (tool.checkFinished == nullptr)
            continue;
        // Whatever the failure left, the next start settles it and finishes.
        ++secondRuns;
        const test::ScreenRun again = runFaulted(tool, "y", {});
        const Snapshot settled = takeSnapshot(folder.path());
        const Verdict second = tool.check(before, settled, {again.exitStatus, again.transcript, 0},
                                          Leftovers::Forbidden);
        EXPECT_TRUE(second.ok()) << second.text() << again.transcript;
        EXPECT_EQ(again.exitStatus, 0) << again.transcript;
        const Verdict finished = tool.checkFinished(before, settled);
        EXPECT_TRUE(finished.ok()) << finished.text();
        if (HasFailure())
            break;
    }
    // Every call failed in turn (every stride-th) and one past the last, none left out.
    if (!HasFailure()) {
        EXPECT_EQ(cases, clean.total / stride + 1);
    }
    if (sweep.mode == sys::FaultMode::FailOnce && sweep.error == sys::errorFromName("EIO"))
        recordFigure(std::string("calls ") + tool.title() + " " + callsByKind(clean));
    recordFigure(std::string("fault ") + tool.title() + " " + sweep.name + " calls " +
                 std::to_string(clean.total) + " cases " + std::to_string(cases) + " reruns " +
                 std::to_string(secondRuns) + " broken " + std::to_string(broken));
}

std::vector<SweepCase> allSweeps() {
    struct Error {
        int value;
        const char* name;
    };
    static const Error kErrors[] = {{sys::errorFromName("EIO"), "EIO"},
                                    {sys::errorFromName("ENOSPC"), "ENOSPC"},
                                    {sys::errorFromName("EACCES"), "EACCES"},
                                    {sys::errorFromName("EROFS"), "EROFS"}};
    // A deque keeps each name where it is as more are added.
    static std::deque<std::string> names;
    std::vector<SweepCase> cases;
    for (const ToolUnderTest& tool : toolsUnderTest())
        for (sys::FaultMode mode : {sys::FaultMode::FailOnce, sys::FaultMode::FailOnward})
            for (const Error& error : kErrors) {
#if defined(_WIN32)
                // Once: a disk error and a full disk; onward: refused rights and a read-only disk.
                const bool once = mode == sys::FaultMode::FailOnce;
                const std::string name = error.name;
                if ((name == "EIO" || name == "ENOSPC") != once)
                    continue;
#endif
                names.push_back(std::string(mode == sys::FaultMode::FailOnce ? "Once" : "Onward") +
                                error.name);
                cases.push_back({&tool, mode, error.value, names.back().c_str()});
            }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Tools, FaultSweep, ::testing::ValuesIn(allSweeps()),
                         [](const auto& param) {
                             return std::string(param.param.tool->title()) + "_" + param.param.name;
                         });

} // namespace
} // namespace mvx::reliability
