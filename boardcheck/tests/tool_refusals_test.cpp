// boardcheck's word on how each tool ends for a user, held to the tools' own previews run as that
// user, over boards whose owners and modes shut the user out in different places.
#include "program_run.h"
#include "special_entries.h"
#include "test_boards.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

#ifdef TOLLSET_PROGRAM
namespace mvx::test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kBoardUser = kOtherUser;
constexpr gid_t kBoardGroup = kOtherGroup;

const char* const kTools[] = {"ZEROMARK", "TOLLSET", "SLIMROLL"};

std::string previewProgram(const std::string& tool) {
    if (tool == "ZEROMARK")
        return ZEROMARK_PROGRAM;
    if (tool == "TOLLSET")
        return TOLLSET_PROGRAM;
    return SLIMROLL_PROGRAM;
}

void own(const std::string& path, uid_t user, gid_t group, mode_t mode) {
    ASSERT_EQ(::chown(path.c_str(), user, group), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// Every entry of the board (its folder included) given to the owner, folders 0770 and files
// 0660 (or, for others than the board's user, 0755 and 0644).
void ownAll(const std::string& board, uid_t user, gid_t group) {
    const bool boardsOwn = user == kBoardUser;
    own(board, user, group, boardsOwn ? 0770 : 0755);
    for (const auto& entry : fs::recursive_directory_iterator(board))
        own(entry.path().string(), user, group,
            entry.is_directory() ? (boardsOwn ? 0770 : 0755) : (boardsOwn ? 0660 : 0644));
}

// Empty lock files as root's earlier runs leave them (0664, root's).
void rootsLockFiles(const std::string& board) {
    for (const char* name : {"USERS.LCK", "AREAS.LCK", "MAIL/EMAIL.LCK"}) {
        const std::string path = board + "/" + name;
        std::ofstream(path, std::ios::binary | std::ios::trunc).flush();
        own(path, 0, 0, 0664);
    }
}

struct Arrangement {
    const char* name;
    std::function<void(const std::string& board)> arrange;
};

const std::vector<Arrangement>& arrangements() {
    static const std::vector<Arrangement> all = {
        {"the board's user owns it all", [](const std::string&) {}},
        {"the folder is root's, no lock file made yet",
         [](const std::string& b) { own(b, 0, 0, 0755); }},
        {"the folder is root's, root's lock files there",
         [](const std::string& b) {
             own(b, 0, 0, 0755);
             rootsLockFiles(b);
         }},
        {"everything root's, 0644 and 0755", [](const std::string& b) { ownAll(b, 0, 0); }},
        {"everything root's, with root's lock files",
         [](const std::string& b) {
             ownAll(b, 0, 0);
             rootsLockFiles(b);
         }},
        {"CONFIG.BBS only readable for the board's group",
         [](const std::string& b) { own(b + "/CONFIG.BBS", 0, kBoardGroup, 0640); }},
        {"USERS writable for root's group alone",
         [](const std::string& b) { own(b + "/USERS", 0, 0, 0664); }},
        {"a lock file no one else may open, in a folder the user may not write",
         [](const std::string& b) {
             rootsLockFiles(b);
             own(b + "/USERS.LCK", 0, 0, 0600);
             own(b, 0, kBoardGroup, 0750);
         }},
        {"USERS and CONFIG.BBS marked read-only, which refuses root too",
         [](const std::string& b) {
             own(b + "/USERS", kBoardUser, kBoardGroup, 0444);
             own(b + "/CONFIG.BBS", kBoardUser, kBoardGroup, 0444);
         }},
        {"EMAIL not writable for the board's user",
         [](const std::string& b) { own(b + "/MAIL/EMAIL", kBoardUser, kBoardGroup, 0440); }},
    };
    return all;
}

// The status boardcheck's lines say each tool ends with ("TOOL ends N: ..."); 0 where it names
// no refusal for the tool.
std::map<std::string, int> predictedStatuses(const std::string& out) {
    std::map<std::string, int> statuses;
    for (const char* tool : kTools)
        statuses[tool] = 0;
    static const std::regex ending("^error \\S+ (-|[0-9]+): (ZEROMARK|TOLLSET|SLIMROLL) ends "
                                   "([0-9]+): ");
    for (const std::string& line : linesOf(out)) {
        std::smatch found;
        if (std::regex_search(line, found, ending)) {
            EXPECT_EQ(statuses[found[2]], 0) << "two endings for one tool: " << out;
            statuses[found[2]] = std::stoi(found[3]);
        }
    }
    return statuses;
}

RunPlan asUser(int user) {
    RunPlan plan = plainLocale();
    plan.asUser = user;
    return plan;
}

// For each board and user: boardcheck run as the user, and boardcheck run by root for the user
// (--as), each say for every tool the status its preview, run as that user, ends with.
TEST(ToolRefusals, PredictedForTheUserAsTheToolsPreviewsEnd) {
    if (!runningAsRoot())
        GTEST_SKIP() << "running as another user needs root";
    struct User {
        const char* name;
        int id;
    };
    const User users[] = {{"the board's user", static_cast<int>(kBoardUser)}, {"root", 0}};
    std::size_t refusalsSeen = 0;
    for (const Arrangement& arrangement : arrangements()) {
        for (const User& user : users) {
            SCOPED_TRACE(std::string(arrangement.name) + ", as " + user.name);
            TempFolder scratch;
            fs::permissions(scratch.path(), fs::perms::all, fs::perm_options::add);
            const std::string board = scratch.pathOf("board");
            fs::create_directory(board);
            makeCleanBoard(board);
            ownAll(board, kBoardUser, kBoardGroup);
            arrangement.arrange(board);
            std::map<std::string, int> previews;
            for (const char* tool : kTools) {
                const ProgramRun preview =
                    runProgram(board, {previewProgram(tool), "--dry-run"}, asUser(user.id));
                previews[tool] = preview.exitStatus;
                refusalsSeen += preview.exitStatus != 0 ? 1 : 0;
            }
            const ProgramRun check = runProgram(board, {BOARDCHECK_PROGRAM}, asUser(user.id));
            EXPECT_EQ(predictedStatuses(check.out), previews) << check.out << check.err;
            const ProgramRun forUser = runProgram(
                board, {BOARDCHECK_PROGRAM, "--as", std::to_string(user.id)}, plainLocale());
            EXPECT_EQ(predictedStatuses(forUser.out), previews) << forUser.out << forUser.err;
            // A tool that would be refused makes the check say the board needs attention.
            for (const auto& [tool, status] : previews)
                if (status != 0) {
                    EXPECT_EQ(check.exitStatus, 1) << tool;
                    EXPECT_EQ(forUser.exitStatus, 1) << tool;
                }
        }
    }
    EXPECT_GT(refusalsSeen, 0u) << "no arrangement shut a tool out";
}

// --as is root's: anyone else may ask only for themselves, which is the plain check.
TEST(ToolRefusals, OnlyRootChecksForAnotherUser) {
    if (!runningAsRoot())
        GTEST_SKIP() << "running as another user needs root";
    TempFolder scratch;
    fs::permissions(scratch.path(), fs::perms::all, fs::perm_options::add);
    const std::string board = scratch.pathOf("board");
    fs::create_directory(board);
    makeCleanBoard(board);
    ownAll(board, kBoardUser, kBoardGroup);
    const RunPlan plan = asUser(static_cast<int>(kBoardUser));
    const ProgramRun other = runProgram(board, {BOARDCHECK_PROGRAM, "--as", "0"}, plan);
    EXPECT_EQ(other.exitStatus, 2);
    EXPECT_EQ(other.out, "");
    EXPECT_EQ(other.err, "boardcheck: --as: only root may check for another user than itself\n"
                         "Try 'boardcheck --help' for more information.\n");
    const ProgramRun self =
        runProgram(board, {BOARDCHECK_PROGRAM, "--as", std::to_string(kBoardUser)}, plan);
    const ProgramRun plain = runProgram(board, {BOARDCHECK_PROGRAM}, plan);
    EXPECT_EQ(self.exitStatus, plain.exitStatus);
    EXPECT_EQ(self.out, plain.out);
    EXPECT_EQ(self.err, "");
}

} // namespace
} // namespace mvx::test
#endif
