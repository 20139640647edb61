// SLIMROLL's replacement on boards where a rename cannot go through (a file mounted over, an
// append-only, immutable, sticky or read-only folder), where one fails after the commit point
// all the same, and where another program writes to USERS or EMAIL while the run works.
// Mounts, attributes and other users need root: those cases say so and are skipped without it.
#include "console.h"
#include "program_run.h"
#include "run.h"
#include "screen_run.h"
#include "slimroll.h"
#include "slimroll_run.h"
#include "system_calls.h"
#include "temp_folder.h"
#include "test_board.h"
#include "tool.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sys/mount.h>
#include <unistd.h>

namespace mvx {
namespace {

namespace fs = std::filesystem;
using test::Board;
using test::Bytes;
using test::ScreenRun;
using test::TempFolder;

bool says(const ScreenRun& run, const std::string& text) {
    return run.transcript.find(text) != std::string::npos;
}

Board mailBoard() {
    Board board;
    for (int i = 0; i <= 6; ++i)
        board.users.push_back(test::userRecord(i == 2 || i == 4 ? 0 : static_cast<std::uint8_t>(5),
                                               70 + static_cast<std::uint32_t>(i)));
    board.mailNumbers = {3, 5, 6, 1, 2, 9, 6};
    board.mailFolder = "MAIL";
    return board;
}

// Every entry of the board folder with its bytes, the lock files left out.
std::map<std::string, Bytes> treeOf(const std::string& root) {
    std::map<std::string, Bytes> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        if (name.ends_with(".LCK"))
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        tree[name] =
            entry.is_regular_file() ? Bytes((std::istreambuf_iterator<char>(in)), {}) : Bytes{'/'};
    }
    return tree;
}

// What a case sets up and takes down again: a mount, an attribute, an owner.
class Arrangement {
public:
    explicit Arrangement(std::function<void()> undo) : undo_(std::move(undo)) {}
    ~Arrangement() {
        if (undo_)
            undo_();
    }
    Arrangement(const Arrangement&) = delete;
    Arrangement& operator=(const Arrangement&) = delete;

private:
    std::function<void()> undo_;
};

bool shell(const std::string& command) {
    return test::runProgram(".", {"/bin/sh", "-c", command}).exitStatus == 0;
}

// The file at target mounted over by a copy of itself, as a bind mount of one file does.
std::unique_ptr<Arrangement> bindMountOver(const TempFolder& folder, const std::string& target) {
    const std::string copy = folder.pathOf("../" + fs::path(folder.path()).filename().string() +
                                           "-" + fs::path(target).filename().string());
    fs::copy_file(folder.pathOf(target), copy, fs::copy_options::overwrite_existing);
    const std::string where = folder.pathOf(target);
    if (::mount(copy.c_str(), where.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return nullptr;
    return std::make_unique<Arrangement>([where, copy] {
        ::umount(where.c_str());
        fs::remove(copy);
    });
}

std::unique_ptr<Arrangement> withAttribute(const TempFolder& folder, const std::string& name,
                                           char attribute) {
    const std::string path = folder.pathOf(name);
    if (!shell(std::string("chattr +") + attribute + " '" + path + "'"))
        return nullptr;
    return std::make_unique<Arrangement>(
        [path, attribute] { shell(std::string("chattr -") + attribute + " '" + path + "'"); });
}

std::unique_ptr<Arrangement> readOnlyMount(const TempFolder& folder, const std::string& name) {
    const std::string path = folder.pathOf(name);
    if (::mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return nullptr;
    if (::mount(nullptr, path.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        ::umount(path.c_str());
        return nullptr;
    }
    return std::make_unique<Arrangement>([path] { ::umount(path.c_str()); });
}

// Each obstacle is found before anything is made: one line names the file and
// why, the status is 2, and every file of the board is as it was.
TEST(Replacement, ARenameThatCannotGoThroughIsRefusedBeforeAnythingIsMade) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounts and file attributes need root";
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Arrangement>(const TempFolder&)> arrange;
        const char* line;
    };
    const Case cases[] = {
        {"EMAIL bind-mounted as a single file",
         [](const TempFolder& f) { return bindMountOver(f, "MAIL/EMAIL"); },
         "EMAIL (MAIL\\EMAIL) has a file system mounted on it"},
        {"USERINDX bind-mounted as a single file",
         [](const TempFolder& f) { return bindMountOver(f, "USERINDX"); },
         "USERINDX (USERINDX) has a file system mounted on it"},
        {"USERS bind-mounted as a single file",
         [](const TempFolder& f) { return bindMountOver(f, "USERS"); },
         "USERS (USERS) has a file system mounted on it"},
        {"an append-only mail folder",
         [](const TempFolder& f) { return withAttribute(f, "MAIL", 'a'); },
         "EMAIL (MAIL\\EMAIL) is in an append-only folder"},
        {"an immutable board folder",
         [](const TempFolder& f) {
             // With its lock file made before: none could be made in it, which refuses the run
             // before the replacement is looked at.
             f.write("USERS.LCK", {});
             return withAttribute(f, ".", 'i');
         },
         "USERS (USERS) is in an immutable folder"},
        {"an immutable EMAIL",
         [](const TempFolder& f) { return withAttribute(f, "MAIL/EMAIL", 'i'); },
         "EMAIL (MAIL\\EMAIL) cannot be changed: access denied"},
        {"a mail folder mounted read-only",
         [](const TempFolder& f) { return readOnlyMount(f, "MAIL"); },
         "EMAIL (MAIL\\EMAIL) cannot be changed: write-protected disk (DOS error 150)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder folder;
        const Board board = mailBoard();
        test::writeBoard(folder, board);
        const auto before = treeOf(folder.path());
        const auto arranged = c.arrange(folder);
        if (!arranged) {
            ADD_FAILURE() << "could not arrange: " << std::strerror(errno);
            continue;
        }
        const ScreenRun run = test::runOnScreen(
            "y", [](Console& console) { return test::slimrollAtPrompt(console); });
        EXPECT_EQ(run.exitStatus, slimroll::kRefused) << run.transcript;
        EXPECT_TRUE(says(run, c.line)) << run.transcript;
        EXPECT_TRUE(says(run, "Nothing was changed.")) << run.transcript;
        EXPECT_EQ(treeOf(folder.path()), before);
    }
}

// In a sticky mail folder whose EMAIL another user owns, only that user, the
// folder's owner or root may replace it: the board's own user is refused.
TEST(Replacement, AStickyFolderWhoseEmailAnotherUserOwnsIsRefusedForTheOperator) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving files to other users needs root";
    constexpr uid_t kOperator = 65534; // nobody
    constexpr uid_t kOtherUser = 1;    // daemon
    const TempFolder folder;
    const Board board = mailBoard();
    test::writeBoard(folder, board);
    for (const auto& entry : fs::recursive_directory_iterator(folder.path()))
        ASSERT_EQ(::chown(entry.path().c_str(), kOperator, kOperator), 0);
    ASSERT_EQ(::chown(folder.path().c_str(), kOperator, kOperator), 0);
    ASSERT_EQ(::chown(folder.pathOf("MAIL").c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(folder.pathOf("MAIL").c_str(), 01777), 0);
    ASSERT_EQ(::chown(folder.pathOf("MAIL/EMAIL").c_str(), kOtherUser, kOperator), 0);
    ASSERT_EQ(::chmod(folder.pathOf("MAIL/EMAIL").c_str(), 0666), 0);
    // The scratch folder's parent must let the operator in.
    const auto parent = fs::status(fs::path(folder.path()).parent_path()).permissions();
    if ((parent & fs::perms::others_exec) == fs::perms::none)
        GTEST_SKIP() << "the scratch folders' parent is closed to other users";
    const auto before = treeOf(folder.path());
    const ScreenRun run = test::runInChild("y", [](Console& console) {
        if (::setgid(kOperator) != 0 || ::setuid(kOperator) != 0)
            return 99;
        return test::slimrollAtPrompt(console);
    });
    EXPECT_EQ(run.exitStatus, slimroll::kRefused) << run.transcript;
    EXPECT_TRUE(says(run, "is another user's file in a sticky folder")) << run.transcript;
    EXPECT_EQ(treeOf(folder.path()), before);
}

// A rename refused after the commit point all the same (a file mounted over
// it between the look and the rename, say): the renames already made are
// undone from the backups, and the board is the old set, whole.
TEST(Replacement, ARenameRefusedAfterTheCommitPointIsUndone) {
    static const char* refusedName = nullptr;
    for (const char* name : {"MAIL/EMAIL", "USERINDX"}) {
        SCOPED_TRACE(name);
        const TempFolder folder;
        const Board board = mailBoard();
        test::writeBoard(folder, board);
        const auto before = treeOf(folder.path());
        refusedName = name;
        const ScreenRun run = test::runOnScreen("y", [](Console& console) {
            sys::table().rename = [](const char* from, const char* to) {
                if (std::string(to).ends_with(refusedName))
                    return sys::errorFromName("EPERM");
                return sys::realTable().rename(from, to);
            };
            return test::slimrollAtPrompt(console);
        });
        EXPECT_EQ(run.exitStatus, slimroll::kFailed) << run.transcript;
        EXPECT_TRUE(says(run, "The old user files are back in place.")) << run.transcript;
        EXPECT_EQ(treeOf(folder.path()), before) << "the old set, and nothing left over";
    }
}

// Another program appends a user to USERS, or a mail to EMAIL, after the pass
// has read it and before the commit: nothing is replaced, the new record is
// kept, and the run ends as for a board in use.
TEST(Replacement, ASourceWrittenDuringTheRunReplacesNothing) {
    static std::string appendTo;
    static bool appended = false;
    for (const std::string name : {"USERS", "MAIL/EMAIL"}) {
        SCOPED_TRACE(name);
        const TempFolder folder;
        const Board board = mailBoard();
        test::writeBoard(folder, board);
        const Bytes record = name == "USERS" ? test::userRecord(5, 999) : test::mailRecord(3, 999);
        folder.write("record", record);
        appendTo = name;
        appended = false;
        const ScreenRun run = test::runOnScreen("y", [](Console& console) {
            // The temporaries' flush comes after the pass: the writer strikes then,
            // as a second program, the way a board's own program would.
            sys::table().sync = [](sys::FileHandle handle) {
                if (!appended) {
                    appended = true;
                    shell("cat record >> '" + appendTo + "'");
                }
                return sys::realTable().sync(handle);
            };
            return test::slimrollAtPrompt(console);
        });
        EXPECT_EQ(run.exitStatus, 75) << run.transcript;
        EXPECT_TRUE(says(run, "was written to while SLIMROLL worked")) << run.transcript;
        test::BoardFiles expected = test::originalFiles(board);
        Bytes& grown = name == "USERS" ? expected.users : expected.email;
        grown.insert(grown.end(), record.begin(), record.end());
        EXPECT_EQ(test::readBoard(folder, board), expected);
        EXPECT_TRUE(test::presentLeftovers(folder, board).empty());
    }
}

} // namespace
} // namespace mvx
