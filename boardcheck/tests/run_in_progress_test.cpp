// boardcheck while a tool's run holds the board: the run is said to be in progress, with its
// own status, and nothing the run is in the middle of is taken for damage; a board file another
// program holds is named. The lock is held by this test process itself; the holder is a child
// that waits for the test to let go.
#include "posix/file_holder.h"
#include "test_boards.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace mvx::test {
namespace {

constexpr int kRunInProgress = 75;

// A lock of a tool's run (exclusive) or of a preview (shared) on a lock file, held by this
// process until it goes.
class HeldLock {
public:
    HeldLock(const std::string& path, bool exclusive)
        : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0664)) {
        held_ = fd_ >= 0 && ::flock(fd_, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
    }
    ~HeldLock() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    bool held() const { return held_; }

private:
    int fd_;
    bool held_ = false;
};

// A file under the board's folder as the tools name it: MAIL/EMAIL.LCK is MAIL\EMAIL.LCK.
std::string asTheToolsName(std::string hostName) {
    for (char& c : hostName)
        if (c == '/')
            c = '\\';
    return hostName;
}

TEST(BoardcheckDuringARun, ARunsLockMakesItSayARunIsInProgressAndJudgeNothing) {
    struct Case {
        const char* lockFile; // under the board's folder; empty: none held
        bool exclusive;
        int status;
    };
    const Case cases[] = {
        {"", false, 1}, // the planted USERS.TMP is a finding when no run holds the board
        {"USERS.LCK", true, kRunInProgress},
        {"AREAS.LCK", true, kRunInProgress},
        {"MAIL/EMAIL.LCK", true, kRunInProgress},
        {"USERS.LCK", false, 1}, // a preview's share: no run is under way
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(*c.lockFile != '\0' ? c.lockFile : "no lock") +
                     (c.exclusive ? ", a run's" : ", a share"));
        const TempFolder scratch;
        makeCleanBoard("board");
        // A pack under way has written part of its copy of USERS.
        scratch.write("board/USERS.TMP", Bytes(100, 0));
        std::unique_ptr<HeldLock> lock;
        if (*c.lockFile != '\0') {
            lock = std::make_unique<HeldLock>(scratch.pathOf("board/") + c.lockFile, c.exclusive);
            ASSERT_TRUE(lock->held());
        }

        const ProgramRun run =
            runProgram(scratch.path(), {BOARDCHECK_PROGRAM, "board"}, plainLocale());
        EXPECT_EQ(run.exitStatus, c.status) << run.out << run.err;
        const bool mentionsTemporary = run.out.find("USERS.TMP") != std::string::npos;
        if (c.status == kRunInProgress) {
            EXPECT_EQ(run.out, "") << "a finding about a board a run holds";
            EXPECT_EQ(run.err, "boardcheck: board: a run is in progress (" +
                                   asTheToolsName(c.lockFile) +
                                   " is locked): none of its files was checked; check again "
                                   "once it has ended\n");
            const ProgramRun json =
                runProgram(scratch.path(), {BOARDCHECK_PROGRAM, "--json", "board"}, plainLocale());
            EXPECT_EQ(json.exitStatus, kRunInProgress);
            EXPECT_NE(json.out.find("\"status\":75"), std::string::npos) << json.out;
            EXPECT_NE(json.out.find("a run is in progress"), std::string::npos) << json.out;
        } else {
            EXPECT_TRUE(mentionsTemporary) << run.out;
            EXPECT_EQ(run.err, "");
        }
    }
}

TEST(BoardcheckDuringARun, ABoardFileAnotherProgramHoldsIsNamedWithItsHolder) {
    struct Case {
        const char* held;
        Hold hold;
        const char* how; // empty: not a finding
    };
    const Case cases[] = {
        {"USERS", Hold::WriteOnly, "open for writing by"},
        {"MAIL/EMAIL", Hold::ExclusiveFlock, "locked by"},
        {"AREA2.3", Hold::ReadWrite, "open for writing by"},
        {"USERINDX", Hold::ReadOnly, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.held) + " held by " + holdName(c.hold));
        const TempFolder scratch;
        makeCleanBoard("board");
        const FileHolder holder(scratch.pathOf("board/") + c.held, c.hold, "dosbox");
        ASSERT_TRUE(holder.holding());
        const ProgramRun run =
            runProgram(scratch.path(), {BOARDCHECK_PROGRAM, "board"}, plainLocale());
        std::vector<std::string> lines = linesOf(run.out);
        ASSERT_FALSE(lines.empty()) << run.err;
        const std::string verdict = lines.back();
        lines.pop_back();
        if (*c.how == '\0') {
            EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
            EXPECT_EQ(lines, std::vector<std::string>{});
            EXPECT_TRUE(verdict.starts_with("healthy: 0 errors, 0 warnings; ")) << verdict;
            continue;
        }
        EXPECT_EQ(run.exitStatus, 1) << run.err;
        EXPECT_TRUE(verdict.starts_with("warnings found: 0 errors, 1 warning; ")) << verdict;
        EXPECT_EQ(lines, std::vector<std::string>{
                             "warning " + asTheToolsName(c.held) + " -: " + c.how + " process " +
                             std::to_string(holder.pid()) +
                             " (dosbox): every tool that would change it refuses to run "
                             "(status 75) until it is let go."});
    }
}

} // namespace
} // namespace mvx::test
