// The real programs asked for help or their version, or given a wrong option: the answer, the
// status, and a board folder whose bytes and time stamps nothing touched.
#include "board_check.h"
#include "command_line.h"
#include "sample_board.h"
#include "temp_folder.h"
#include "tool_registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mvx::program {
namespace {

using reliability::Snapshot;

std::string programPath(const Tool& tool) {
    return std::string(MORVALUX_BIN_DIR) + "/" + tool.name;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs argv in folder with "y" and Enter on standard input, so that a tool
// that starts when it should not changes the board; MORVALUX_CALL_COUNT
// names a file in the board, which a start of a test build writes at exit.
// With a terminal, standard input is a pseudo-terminal instead.
Outcome run(const std::string& folder, const std::vector<std::string>& argv,
            bool terminal = false) {
    const std::string in = folder + "/../answer.in";
    const std::string out = folder + "/../program.out";
    const std::string err = folder + "/../program.err";
    std::ofstream(in) << "y\r";
    int master = -1;
    int slave = -1;
    if (terminal && ::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(folder.c_str()) != 0)
            ::_exit(120);
        ::dup2(terminal ? slave : ::open(in.c_str(), O_RDONLY), 0);
        ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        test::setEnvironment("MORVALUX_CALL_COUNT", "CALLS");
        test::setEnvironment("TERM", "xterm");
        ::alarm(20);
        std::vector<char*> args;
        for (const std::string& word : argv)
            args.push_back(const_cast<char*>(word.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (terminal) {
        ::close(master);
        ::close(slave);
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), readText(out),
            readText(err)};
}

// A file's identity and every time stamp, read without touching any of them.
struct Stamp {
    ino_t inode;
    off_t size;
    timespec access;
    timespec modification;
    timespec change;
};
bool operator==(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}
bool operator==(const Stamp& a, const Stamp& b) {
    return a.inode == b.inode && a.size == b.size && a.access == b.access &&
           a.modification == b.modification && a.change == b.change;
}

// The board folder (as "") and each of its files.
std::map<std::string, Stamp> stampsOf(const std::string& folder, const Snapshot& board) {
    std::map<std::string, Stamp> stamps;
    std::vector<std::string> names{""};
    for (const auto& [name, bytes] : board.files)
        names.push_back(name);
    for (const std::string& name : names) {
        struct stat info {};
        if (::lstat((folder + "/" + name).c_str(), &info) == 0)
            stamps[name] = {info.st_ino, info.st_size, info.st_atim, info.st_mtim, info.st_ctim};
    }
    return stamps;
}

// Last read long before the last change: on a file system that keeps
// access times at all, any read or listing then moves them.
void ageAccessTimes(const std::string& folder, const Snapshot& board) {
    const timespec times[2] = {{978307200, 0}, {0, UTIME_OMIT}}; // 1 January 2001
    for (const auto& [name, bytes] : board.files)
        ::utimensat(AT_FDCWD, (folder + "/" + name).c_str(), times, 0);
    ::utimensat(AT_FDCWD, folder.c_str(), times, 0);
}

struct Case {
    const char* what;
    std::vector<std::string> args;
    // The answer a tool gives, from its row.
    std::function<Outcome(const Tool&)> expected;
};

Outcome help(const Tool& tool) {
    return {0, helpText(tool), ""};
}
Outcome version(const Tool& tool) {
    return {0, std::string(tool.name) + " (Morvalux maintenance tools) " PROJECT_VERSION "\n", ""};
}
std::function<Outcome(const Tool&)> refusal(std::string problem) {
    return [problem](const Tool& tool) {
        return Outcome{kUsageStatus, "",
                       std::string(tool.name) + ": " + problem + "\nTry '" + tool.name +
                           " --help' for more information.\n"};
    };
}

TEST(Programs, HelpVersionAndAWrongOptionTouchNothing) {
    const std::vector<Case> kCases = {
        {"help", {"--help"}, help},
        {"help, short", {"-h"}, help},
        {"help after an operand", {"DATA", "--help"}, help},
        {"help before a wrong option", {"--help", "--frob"}, help},
        {"version", {"--version"}, version},
        {"version, short", {"-V"}, version},
        {"a wrong long option", {"--frob"}, refusal("unrecognized option '--frob'")},
        {"a wrong short option", {"-x"}, refusal("invalid option -- 'x'")},
        {"a wrong option before help",
         {"--frob", "--help"},
         refusal("unrecognized option '--frob'")},
        {"a value for help", {"--help=all"}, refusal("option '--help' doesn't allow an argument")},
    };
    const test::TempFolder folder;
    folder.makeFolder("board");
    const std::string board = folder.pathOf("board");
    const Snapshot& sample = reliability::sampleBoard();
    for (const Tool* tool : registeredTools()) {
        std::vector<Case> cases = kCases;
        // The options for scripts, refused by a tool that does not act on them yet.
        if (!tool->takesYes)
            cases.push_back({"yes", {"--yes"}, refusal("option '--yes' is not available yet")});
        if (!tool->takesDryRun)
            cases.push_back(
                {"dry run", {"-n"}, refusal("option '--dry-run' is not available yet")});
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(tool->name) + ": " + c.what);
            reliability::restoreSnapshot(board, sample);
            ageAccessTimes(board, sample);
            const auto before = stampsOf(board, sample);
            std::vector<std::string> argv{programPath(*tool)};
            argv.insert(argv.end(), c.args.begin(), c.args.end());
            const Outcome outcome = run(board, argv);
            const Outcome expected = c.expected(*tool);
            EXPECT_EQ(outcome.status, expected.status);
            EXPECT_EQ(outcome.out, expected.out);
            EXPECT_EQ(outcome.err, expected.err);
            EXPECT_TRUE(stampsOf(board, sample) == before) << "a time stamp moved";
            EXPECT_TRUE(reliability::takeSnapshot(board) == sample) << "the board changed";
        }
    }
}

// "--" ends the options: a tool runs, and SLIMROLL takes what follows as its
// directory. The board in folder "--help" then changes; the one beside it
// does not.
TEST(Programs, AfterTwoDashesHelpIsSlimrollsDirectory) {
    const test::TempFolder folder;
    folder.makeFolder("board");
    const std::string board = folder.pathOf("board");
    reliability::restoreSnapshot(board, reliability::sampleBoard());
    folder.makeFolder("board/--help");
    for (const char* name : {"USERS", "USERINDX"})
        std::filesystem::copy_file(board + "/" + name, board + "/--help/" + name);
    const Snapshot before = reliability::takeSnapshot(board);
    const Outcome outcome = run(board, {programPath(*findTool("slimroll")), "--", "--help"});
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    const Snapshot after = reliability::takeSnapshot(board);
    EXPECT_EQ(after.files.at("USERS"), before.files.at("USERS"));
    EXPECT_NE(after.files.at("--help/USERS"), before.files.at("--help/USERS"));
}

// Help is answered before the console exists: on a terminal, it is not put
// into raw mode, no screen is cleared, nothing but the text is written.
TEST(Programs, HelpOnATerminalLeavesTheTerminalAlone) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "strace follows the normal build's programs";
#else
    if (std::system("command -v strace >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is not installed";
    const test::TempFolder folder;
    folder.makeFolder("board");
    const std::string board = folder.pathOf("board");
    reliability::restoreSnapshot(board, reliability::sampleBoard());
    const std::string log = folder.pathOf("ioctl.log");
    for (const Tool* tool : registeredTools()) {
        SCOPED_TRACE(tool->name);
        const Outcome outcome = run(
            board, {"strace", "-f", "-o", log, "-e", "trace=ioctl", programPath(*tool), "--help"},
            true);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.out, helpText(*tool));
        const std::string calls = readText(log);
        EXPECT_EQ(calls.find("TCSETS"), std::string::npos) << calls;
        EXPECT_NE(calls.find("+++ exited with 0 +++"), std::string::npos) << calls;
    }
    // The same check sees a start that makes the console: ZEROMARK without
    // a USERS ends at once, after the console put the terminal into raw mode.
    folder.makeFolder("empty");
    const Outcome started = run(
        folder.pathOf("empty"),
        {"strace", "-f", "-o", log, "-e", "trace=ioctl", programPath(*findTool("zeromark"))}, true);
    EXPECT_EQ(started.status, 0);
    EXPECT_NE(readText(log).find("TCSETS"), std::string::npos) << readText(log);
#endif
}

} // namespace
} // namespace mvx::program
