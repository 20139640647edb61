// A board that belongs to its own user while the sysop runs the tools as root: the replaced files
// keep their owner, group, mode, ACL and extended attributes; nothing is written through a link
// put in place of a board file; root's lock files never shut the board's user out; and a file
// writable through its group or others bits is written by that user. The real programs run in
// children; every case needs root and skips without it.
#include "exit_status.h"
#include "program_run.h"
#include "special_entries.h"
#include "temp_folder.h"
#include "test_board.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace mvx {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kBoardUser = test::kOtherUser;
constexpr gid_t kBoardGroup = test::kOtherGroup;

std::string program(const char* name) {
    return std::string(MORVALUX_BIN_DIR) + "/" + name;
}

bool shell(const std::string& command) {
    return test::runProgram(".", {"/bin/sh", "-c", command}).exitStatus == 0;
}

// A board of the board's own user, mode 0660 for its files and 0770 for its folder.
std::string boardOfItsUser(const test::TempFolder& scratch) {
    const std::string board = scratch.pathOf("board");
    board::BoardPlan plan;
    plan.users = 8;
    plan.mails = 8;
    plan.sections = 1;
    plan.areasPerSection = 2;
    plan.filesPerArea = 3;
    EXPECT_TRUE(test::makeTestBoard(plan, board));
    fs::permissions(scratch.path(), fs::perms::all, fs::perm_options::add);
    EXPECT_EQ(::chown(board.c_str(), kBoardUser, kBoardGroup), 0);
    EXPECT_EQ(::chmod(board.c_str(), 0770), 0);
    for (const auto& entry : fs::directory_iterator(board)) {
        EXPECT_EQ(::chown(entry.path().c_str(), kBoardUser, kBoardGroup), 0);
        EXPECT_EQ(::chmod(entry.path().c_str(), 0660), 0);
    }
    return board;
}

struct Access {
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    std::string acl;      // getfacl's text, the owner's lines left out
    std::string userNote; // the user.note extended attribute
    bool operator==(const Access&) const = default;
};

Access accessOf(const std::string& path) {
    Access access;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return access;
    access.owner = info.st_uid;
    access.group = info.st_gid;
    access.mode = info.st_mode & 07777;
    char note[64] = {};
    const ssize_t got = ::getxattr(path.c_str(), "user.note", note, sizeof note);
    access.userNote = got > 0 ? std::string(note, static_cast<std::size_t>(got)) : "";
    const std::string out = path + ".acl";
    if (shell("getfacl --omit-header --absolute-names '" + path + "' > '" + out + "'")) {
        std::ifstream in(out);
        access.acl.assign(std::istreambuf_iterator<char>(in), {});
        fs::remove(out);
    }
    return access;
}

TEST(SharedBoard, ReplacedFilesKeepTheirOwnerGroupModeAclAndAttributes) {
    if (!test::runningAsRoot())
        GTEST_SKIP() << "giving files to the board's user needs root";
    const test::TempFolder scratch;
    const std::string board = boardOfItsUser(scratch);
    for (const char* file : {"USERS", "USERINDX", "EMAIL"}) {
        const std::string path = board + "/" + file;
        if (!shell("setfacl -m u:daemon:r '" + path + "'"))
            GTEST_SKIP() << "this file system keeps no ACL";
        ASSERT_EQ(::setxattr(path.c_str(), "user.note", "kept", 4, 0), 0);
    }
    std::map<std::string, Access> before;
    for (const char* file : {"USERS", "USERINDX", "EMAIL"})
        before[file] = accessOf(board + "/" + file);

    // Root's umask 077 must not shut the group out of the packed files.
    const mode_t umask = ::umask(077);
    const test::ProgramRun run = test::runProgram(board, {program("slimroll"), "--yes"}, "");
    ::umask(umask);
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    for (const char* file : {"USERS", "USERINDX", "EMAIL"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(accessOf(board + "/" + file), before[file]);
    }
    // The board's own user reads and writes every file afterwards.
    const int status = test::runAsUser(kBoardUser, kBoardGroup, {}, [&] {
        for (const char* file : {"USERS", "USERINDX", "EMAIL", "USERS.LCK"})
            if (::access((board + "/" + file).c_str(), R_OK | W_OK) != 0)
                return 1;
        return 0;
    });
    EXPECT_EQ(status, 0) << "the board's user lost a file";
}

TEST(SharedBoard, NothingIsWrittenThroughALinkInPlaceOfABoardFile) {
    if (!test::runningAsRoot())
        GTEST_SKIP() << "a root-only file outside the board needs root";
    const test::TempFolder scratch;
    const std::string board = boardOfItsUser(scratch);
    // Root-only files outside the board, each linked in place of a board file.
    struct Case {
        const char* tool;
        const char* file;
        int status;
        const char* says; // on standard error
    };
    const Case cases[] = {
        {"zeromark", "USERS", 2, "USERS is a symbolic link, not a plain file"},
        {"tollset", "AREA1.1", 0, "AREA1.1: a symbolic link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        const std::string outside = scratch.pathOf(std::string("secret-") + c.file);
        fs::copy_file(board + "/" + c.file, outside, fs::copy_options::overwrite_existing);
        ASSERT_EQ(::chmod(outside.c_str(), 0600), 0);
        std::ifstream in(outside, std::ios::binary);
        const std::string secret((std::istreambuf_iterator<char>(in)), {});
        fs::remove(board + "/" + c.file);
        fs::create_symlink(outside, board + "/" + c.file);
        const test::ProgramRun run = test::runProgram(board, {program(c.tool), "--yes"}, "");
        EXPECT_EQ(run.exitStatus, c.status) << run.out << run.err;
        EXPECT_NE((run.err + run.out).find(c.says), std::string::npos) << run.out << run.err;
        std::ifstream after(outside, std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), secret);
        EXPECT_TRUE(fs::is_symlink(board + "/" + c.file));
    }
}

TEST(SharedBoard, RootsLockFileStillLocksForTheBoardsUser) {
    if (!test::runningAsRoot())
        GTEST_SKIP() << "running as the board's user needs root";
    const test::TempFolder scratch;
    const std::string board = boardOfItsUser(scratch);
    // Root's run makes USERS.LCK; it gets the folder's owner and group.
    ASSERT_EQ(test::runProgram(board, {program("zeromark"), "--yes"}, "").exitStatus, 0);
    struct stat lock {};
    ASSERT_EQ(::stat((board + "/USERS.LCK").c_str(), &lock), 0);
    EXPECT_EQ(lock.st_uid, kBoardUser);
    EXPECT_EQ(lock.st_gid, kBoardGroup);

    test::RunPlan asBoardUser;
    asBoardUser.asUser = static_cast<int>(kBoardUser);
    // The board's user runs on the same lock file...
    EXPECT_EQ(test::runProgram(board, {program("zeromark"), "--yes"}, "", asBoardUser).exitStatus,
              0);
    // ...and is kept off it while root's run holds it, as root is kept off the user's.
    const int fd = ::open((board + "/USERS.LCK").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const test::ProgramRun busy =
        test::runProgram(board, {program("zeromark"), "--yes"}, "", asBoardUser);
    ::close(fd);
    EXPECT_EQ(busy.exitStatus, 75) << busy.err;
}

// Writable as DOS sees it is any write bit, not the owner's alone: a file its
// group or everyone may write is rewritten for a user of that group or for
// anyone else, and one whose bits do not reach that user is refused, changing
// nothing.
TEST(SharedBoard, AFileWritableThroughItsGroupOrOthersBitsIsWritten) {
    if (!test::runningAsRoot())
        GTEST_SKIP() << "running as the board's user needs root";
    constexpr gid_t kRootGroup = 0;
    struct Case {
        const char* name;
        gid_t group;
        mode_t mode;
        bool written;
    };
    // The run's user is kBoardUser in kBoardGroup only; USERS belongs to root.
    const Case cases[] = {
        {"the user's group may write", kBoardGroup, 0464, true},
        {"others may write", kRootGroup, 0446, true},
        {"all may write", kRootGroup, 0666, true},
        {"the group may write, the user is not in it", kRootGroup, 0464, false},
        {"others may write, the user's group may not", kBoardGroup, 0446, false},
        {"only the owner may write", kBoardGroup, 0644, false},
        {"nobody may write", kBoardGroup, 0444, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TempFolder scratch;
        const std::string board = boardOfItsUser(scratch);
        const std::string users = board + "/USERS";
        ASSERT_EQ(::chown(users.c_str(), 0, c.group), 0);
        ASSERT_EQ(::chmod(users.c_str(), c.mode), 0);
        std::ifstream in(users, std::ios::binary);
        const std::string before((std::istreambuf_iterator<char>(in)), {});
        test::RunPlan asBoardUser;
        asBoardUser.asUser = static_cast<int>(kBoardUser);
        const test::ProgramRun run =
            test::runProgram(board, {program("zeromark"), "--yes"}, "", asBoardUser);
        std::ifstream after(users, std::ios::binary);
        const std::string now((std::istreambuf_iterator<char>(after)), {});
        if (c.written) {
            EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
            EXPECT_NE(now, before) << "the pass did not write USERS";
        } else {
            // Refused as DOS refuses a file marked read-only, whoever holds the bits.
            EXPECT_EQ(run.exitStatus, exit_status::kNoInput) << run.out << run.err;
            EXPECT_NE(run.err.find("USERS cannot be opened for reading and writing (access "
                                   "denied, DOS error 5)"),
                      std::string::npos)
                << run.err;
            EXPECT_EQ(now, before);
        }
    }
}

} // namespace
} // namespace mvx
