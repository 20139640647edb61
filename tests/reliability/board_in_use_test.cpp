// A board file another program holds (a DOS box with a caller on) is never written under it:
// each tool, run by a script, by an operator at the prompt, or previewed, ends with 75 and one
// line naming the file and the holder, and the board is as it was; reading it, or holding a
// file the tool does not change, stops nothing. The real programs run in children.
#include "common_lines.h"
#include "exit_status.h"
#include "posix/file_holder.h"
#include "program_run.h"
#include "special_entries.h"
#include "temp_folder.h"
#include "test_board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace mvx {
namespace {

namespace fs = std::filesystem;
using test::FileHolder;
using test::Hold;

board::BoardPlan smallBoard() {
    board::BoardPlan plan;
    plan.users = 8;
    plan.mails = 10;
    plan.sections = 2;
    plan.areasPerSection = 3;
    plan.filesPerArea = 3;
    plan.emailDir = "MAIL\\";
    return plan;
}

// What a run writes of a folder's state: each file's modification time and bytes, by name
// (the access times a run's reading moves, and a folder's times that a lock file made there
// moves, left out), told as one line each so that a difference names the file.
std::string written(const std::map<std::string, std::string>& state) {
    std::string text;
    for (const auto& [name, facts] : state) {
        const std::size_t modified = facts.find(' ');
        const std::size_t changed = facts.find(' ', modified + 1);
        const std::size_t accessed = facts.find(' ', changed + 1);
        if (accessed == std::string::npos || accessed + 1 == facts.size())
            continue; // a folder: no bytes
        text += name + " " + facts.substr(0, modified) + " " +
                std::to_string(std::hash<std::string>{}(facts.substr(accessed + 1))) + "\n";
    }
    return text;
}

struct Case {
    const char* tool;
    const char* held;  // the host name under the board's folder
    const char* shown; // the file as the refusal names it
    Hold hold;
    bool refused; // false: the tool does not change that file, or reading does not count
};

const Case kCases[] = {
    {"zeromark", "USERS", "USERS", Hold::WriteOnly, true},
    {"zeromark", "USERS", "USERS", Hold::SharedFlock, true},
    {"zeromark", "USERS", "USERS", Hold::ReadOnly, false},
    {"zeromark", "MAIL/EMAIL", "", Hold::ReadWrite, false},
    {"tollset", "AREA3.2", "AREA3.2", Hold::ReadWrite, true},
    {"tollset", "AREA1.1", "AREA1.1", Hold::PosixReadLock, true},
    {"tollset", "USERS", "", Hold::WriteOnly, false},
    {"slimroll", "USERS", "USERS", Hold::WriteOnly, true},
    {"slimroll", "USERINDX", "USERINDX", Hold::OpenFileLock, true},
    {"slimroll", "MAIL/EMAIL", "MAIL\\EMAIL", Hold::ReadWrite, true},
    {"slimroll", "CONFIG.BBS", "", Hold::ExclusiveFlock, false},
    {"slimroll", "AREA1.1", "", Hold::WriteOnly, false},
};

// How a run is started: by a script, by the operator at the prompt, or as a preview.
struct Mode {
    const char* name;
    std::vector<std::string> args;
    const char* input;
};
const Mode kModes[] = {
    {"--yes", {"--yes", "-q"}, ""},
    {"at the prompt", {}, "y\r"},
    {"--dry-run", {"--dry-run", "-q"}, ""},
};

TEST(BoardInUse, AFileAnotherProgramHoldsIsNeverWrittenUnderIt) {
    for (const Case& c : kCases) {
        for (const Mode& mode : kModes) {
            SCOPED_TRACE(std::string(c.tool) + " " + mode.name + ", " + c.held + " held by " +
                         test::holdName(c.hold));
            const test::TempFolder scratch;
            const std::string board = scratch.pathOf("board");
            ASSERT_TRUE(test::makeTestBoard(smallBoard(), board));
            const FileHolder holder(board + "/" + c.held, c.hold, "dosbox");
            ASSERT_TRUE(holder.holding());
            const auto before = test::folderState(board);

            std::vector<std::string> argv{std::string(MORVALUX_BIN_DIR) + "/" + c.tool};
            argv.insert(argv.end(), mode.args.begin(), mode.args.end());
            const test::ProgramRun run = test::runProgram(board, argv, mode.input);

            const bool preview = mode.args.size() > 1 && mode.args[0] == "--dry-run";
            if (c.refused) {
                const bool locks = c.hold != Hold::WriteOnly && c.hold != Hold::ReadWrite;
                const std::string line =
                    std::string(c.tool) + ": " +
                    lines::fileInUse(c.shown, lines::heldBy(holder.pid(), "dosbox", locks)) + "\n";
                EXPECT_EQ(run.exitStatus, exit_status::kBoardBusy) << run.out << run.err;
                EXPECT_EQ(run.err, line) << "one line, after the screen when there is one";
                EXPECT_EQ(written(test::folderState(board)), written(before));
            } else {
                EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
                EXPECT_EQ(run.err, "");
                if (!preview) {
                    EXPECT_NE(written(test::folderState(board)), written(before))
                        << "the run did not do its work";
                }
            }
        }
    }
}

// Run by a user who cannot look at every process (root's are out of its reach), a preview says
// that it could not tell whether the board is held, and ends as its run, which goes on.
TEST(BoardInUse, APreviewSaysWhereItCannotLookAndTheRunGoesOn) {
    if (!test::runningAsRoot())
        GTEST_SKIP() << "needs root, to run the tools as another user";
    const std::string note = "note: " + lines::holdersUnseen();
    for (const char* tool : {"zeromark", "tollset", "slimroll"}) {
        SCOPED_TRACE(tool);
        const test::TempFolder scratch;
        const std::string board = scratch.pathOf("board");
        ASSERT_TRUE(test::makeTestBoard(smallBoard(), board));
        fs::permissions(scratch.path(), fs::perms::all, fs::perm_options::add);
        // The board is the other user's own, as a board's files are its operator's.
        ASSERT_EQ(::chown(board.c_str(), test::kOtherUser, test::kOtherUser), 0);
        for (const auto& entry : fs::recursive_directory_iterator(board))
            ASSERT_EQ(::lchown(entry.path().c_str(), test::kOtherUser, test::kOtherUser), 0);
        test::RunPlan plan;
        plan.asUser = test::kOtherUser;
        const std::string program = std::string(MORVALUX_BIN_DIR) + "/" + tool;

        const test::ProgramRun preview = test::runProgram(board, {program, "--dry-run"}, "", plan);
        EXPECT_EQ(preview.exitStatus, 0) << preview.err;
        const std::vector<std::string> listed = test::linesOf(preview.out);
        EXPECT_EQ(std::count(listed.begin(), listed.end(), note), 1) << preview.out;

        const test::ProgramRun run = test::runProgram(board, {program, "--yes", "-q"}, "", plan);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(run.err, preview.err);
        EXPECT_EQ(run.out.find(lines::holdersUnseen()), std::string::npos) << run.out;
    }
}

} // namespace
} // namespace mvx
