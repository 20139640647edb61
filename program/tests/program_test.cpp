// The real programs asked for help or their version, given a wrong option, or run for scripts
// (--yes, --dry-run): the answer, the status, the board's bytes and time stamps.
#include "board_check.h"
#include "command_line.h"
#include "config_record.h"
#include "json_reader.h"
#include "program_run.h"
#include "sample_board.h"
#include "temp_folder.h"
#include "test_board.h"
#include "tool_registry.h"
#include "user_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <random>
#include <regex>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace mvx::program {
namespace {

using reliability::Snapshot;

std::string programPath(const Tool& tool) {
    return std::string(MORVALUX_BIN_DIR) + "/" + tool.name;
}

// Only the strace case reads a file back, and the sanitized build leaves it out.
[[maybe_unused]] std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using Outcome = test::ProgramRun;

// Runs argv in folder with "y" and Enter on standard input, so that a tool
// that starts when it should not changes the board; MORVALUX_CALL_COUNT
// names a file in the board, which a start of a test build writes at exit.
// With a terminal, standard input is a pseudo-terminal instead. A run meant
// to start leaves the count out, so that the board holds only its own files.
Outcome run(const std::string& folder, const std::vector<std::string>& argv, bool terminal = false,
            const std::string& input = "y\r", bool countCalls = true) {
    test::RunPlan plan;
    plan.inputTerminal = terminal;
    if (!terminal)
        plan.input = input;
    plan.environment = {"TERM=xterm"};
    if (countCalls)
        plan.environment.push_back("MORVALUX_CALL_COUNT=CALLS");
    plan.timeLimitSeconds = 20;
    return test::runProgram(folder, argv, plan);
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

// The board folder (as "") and each of its files, once the clock has passed their times.
std::map<std::string, Stamp> stampsOf(const std::string& folder, const Snapshot& board) {
    test::letTheFileClockPass(folder);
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
    return {.exitStatus = 0, .out = helpText(tool), .err = ""};
}
Outcome version(const Tool& tool) {
    return {.exitStatus = 0, .out = versionText(tool), .err = ""};
}
std::function<Outcome(const Tool&)> refusal(std::string problem) {
    return [problem](const Tool& tool) {
        return Outcome{.exitStatus = kUsageStatus,
                       .out = "",
                       .err = std::string(tool.name) + ": " + problem + "\nTry '" + tool.name +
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
        // What shapes a run for scripts needs one: never a dialogue with its screen left out.
        {"quiet without --yes",
         {"-q"},
         refusal("option '--quiet' requires '--yes' or '--dry-run'")},
        {"verbose without --yes",
         {"DATA", "--verbose"},
         refusal("option '--verbose' requires '--yes' or '--dry-run'")},
        {"json without --yes, the first named",
         {"--json", "-q"},
         refusal("option '--json' requires '--yes' or '--dry-run'")},
        {"--v, now two options",
         {"--v"},
         refusal("option '--v' is ambiguous; possibilities: "
                 "'--version' '--verbose'")},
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
            EXPECT_EQ(outcome.exitStatus, expected.exitStatus);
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
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.out << outcome.err;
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
    if (test::runProgram(".", {"/bin/sh", "-c", "command -v strace"}).exitStatus != 0)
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
        EXPECT_EQ(outcome.exitStatus, 0);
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
    EXPECT_EQ(started.exitStatus, 0);
    EXPECT_NE(readText(log).find("TCSETS"), std::string::npos) << readText(log);
#endif
}

// ---- Runs for scripts: --yes and --dry-run ----

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

std::string lastLine(const std::string& text) {
    const auto lines = linesOf(text);
    return lines.empty() ? "" : lines.back();
}

// Every entry below a folder, lock files and folders included.
std::set<std::string> entriesOf(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.insert(std::filesystem::relative(entry.path(), folder).string());
    return names;
}

std::int16_t int16At(const reliability::Bytes& bytes, std::size_t offset) {
    return static_cast<std::int16_t>(bytes[offset] | bytes[offset + 1] << 8);
}
std::int32_t int32At(const reliability::Bytes& bytes, std::size_t offset) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes[offset]) |
                                     static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
                                     static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
                                     static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

constexpr std::size_t kFileRecord = 261;
constexpr std::size_t kCostAt = 111;
constexpr std::size_t kSizeAt = 113;
constexpr std::size_t kUserRecord = 2273;

bool isFileList(const std::string& name) {
    return name.starts_with("AREA") && name.find('/') == std::string::npos;
}

// The files whose cost the maker's own formula says is wrong, on whole
// records of every file list.
std::size_t wrongCosts(const Snapshot& board) {
    const std::int16_t factor = reliability::uploadFactorOf(board);
    std::size_t wrong = 0;
    for (const auto& [name, bytes] : board.files)
        if (isFileList(name))
            for (std::size_t at = 0; at + kFileRecord <= bytes.size(); at += kFileRecord)
                wrong += int16At(bytes, at + kCostAt) !=
                                 board::expectedCost(int32At(bytes, at + kSizeAt), factor)
                             ? 1
                             : 0;
    return wrong;
}

std::size_t fileRecords(const Snapshot& board) {
    std::size_t records = 0;
    for (const auto& [name, bytes] : board.files)
        records += isFileList(name) ? bytes.size() / kFileRecord : 0;
    return records;
}

bool hasReadMarks(const reliability::Bytes& users, std::size_t user) {
    const auto marks = [&](std::size_t offset, std::size_t length) {
        const auto begin = users.begin() + static_cast<std::ptrdiff_t>(user * kUserRecord + offset);
        return std::any_of(begin, begin + static_cast<std::ptrdiff_t>(length),
                           [](std::uint8_t b) { return b != 0; });
    };
    return marks(156, 32) || marks(588, 512);
}

std::size_t usersWithMarks(const Snapshot& board) {
    const reliability::Bytes& users = board.files.at("USERS");
    std::size_t marked = 0;
    for (std::size_t user = 1; (user + 1) * kUserRecord <= users.size(); ++user)
        marked += hasReadMarks(users, user) ? 1 : 0;
    return marked;
}

board::BoardPlan smallPlan() {
    board::BoardPlan plan;
    plan.users = 5;
    plan.mails = 4;
    plan.sections = 2;
    plan.areasPerSection = 2;
    plan.filesPerArea = 3;
    plan.areaListDir = "DATA\\";
    return plan;
}

void makeBoardIn(const std::string& folder, const board::BoardPlan& plan) {
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(test::makeTestBoard(plan, folder));
}

void cutFile(const std::string& path, std::uintmax_t size) {
    std::filesystem::resize_file(path, size);
}

// Every ending of a run for scripts: the status, the one line on standard
// error or the summary on standard output; a run that did nothing leaves the
// board as it was. Without --yes, the same boards end as they always did.
TEST(Scripts, EndingsAndStatuses) {
    using Prepare = std::function<void(const std::string& board)>;
    struct Ending {
        const char* what;
        std::vector<std::string> argv;
        Prepare prepare;
        int status;
        std::string err;
        bool done; // the board changed and the summary ends standard output
        std::int16_t uploadFactor = 10;
    };
    const Prepare asMade = [](const std::string&) {};
    const Prepare noUsers = [](const std::string& b) { std::filesystem::remove(b + "/USERS"); };
    const Prepare readOnlyUsers = [](const std::string& b) {
        ::chmod((b + "/USERS").c_str(), 0444);
    };
    const Prepare noConfig = [](const std::string& b) {
        std::filesystem::remove(b + "/CONFIG.BBS");
    };
    const Prepare shortConfig = [](const std::string& b) { cutFile(b + "/CONFIG.BBS", 4000); };
    const Prepare noAreaLists = [](const std::string& b) {
        std::filesystem::remove_all(b + "/DATA");
    };
    const std::string noUsersLine = "zeromark: USERS is missing. Nothing was changed.\n";
    const std::string readOnlyLine = "zeromark: USERS cannot be opened for reading and writing "
                                     "(access denied, DOS error 5). Nothing was changed.\n";
    const std::string noConfigLine = "tollset: CONFIG.BBS is missing. Nothing was changed.\n";
    const std::string shortLine = "tollset: CONFIG.BBS is shorter than a whole configuration "
                                  "record (5633 bytes). Nothing was changed.\n";
    const std::string noListLine = "tollset: No area list AREADIR.1 to AREADIR.5 can be opened "
                                   "in the folder \"DATA\\\". Nothing was changed.\n";
    const auto factorLine = [](const char* value) {
        return std::string("tollset: The upload factor in CONFIG.BBS is ") + value +
               ", below 1. Nothing was changed.\n";
    };
    const std::vector<Ending> kEndings = {
        {"zeromark done", {"zeromark", "-y"}, asMade, 0, "", true},
        {"zeromark, no USERS", {"zeromark", "--yes"}, noUsers, 66, noUsersLine, false},
        {"zeromark preview, no USERS", {"zeromark", "-n"}, noUsers, 66, noUsersLine, false},
        {"zeromark, USERS read-only", {"zeromark", "-y"}, readOnlyUsers, 66, readOnlyLine, false},
        {"zeromark without --yes, no USERS", {"zeromark"}, noUsers, 0, "", false},
        {"tollset done", {"tollset", "-y"}, asMade, 0, "", true},
        {"tollset, no CONFIG.BBS", {"tollset", "-y"}, noConfig, 5, noConfigLine, false},
        {"tollset, short CONFIG.BBS", {"tollset", "-y"}, shortConfig, 78, shortLine, false},
        {"tollset preview, short CONFIG.BBS", {"tollset", "-n"}, shortConfig, 78, shortLine, false},
        {"tollset, upload factor 0", {"tollset", "-y"}, asMade, 78, factorLine("0"), false, 0},
        {"tollset, upload factor -1", {"tollset", "-y"}, asMade, 78, factorLine("-1"), false, -1},
        {"tollset preview, upload factor 0",
         {"tollset", "-n"},
         asMade,
         78,
         factorLine("0"),
         false,
         0},
        {"tollset without --yes, upload factor 0", {"tollset"}, asMade, 0, "", false, 0},
        {"tollset, no area list", {"tollset", "-y"}, noAreaLists, 66, noListLine, false},
        {"tollset preview, no area list", {"tollset", "-n"}, noAreaLists, 66, noListLine, false},
    };
    const test::TempFolder folder;
    const std::string board = folder.pathOf("board");
    for (const Ending& c : kEndings) {
        SCOPED_TRACE(c.what);
        board::BoardPlan plan = smallPlan();
        plan.uploadFactor = c.uploadFactor;
        makeBoardIn(board, plan);
        c.prepare(board);
        const Snapshot before = reliability::takeSnapshot(board);
        std::vector<std::string> argv = c.argv;
        argv[0] = std::string(MORVALUX_BIN_DIR) + "/" + argv[0];
        // "n" on standard input: a run that read it would decline.
        const Outcome outcome = run(board, argv, false, "n\r", false);
        const Snapshot after = reliability::takeSnapshot(board);
        EXPECT_EQ(outcome.exitStatus, c.status);
        EXPECT_EQ(outcome.err, c.err);
        if (!c.done) {
            EXPECT_TRUE(after == before) << "the board changed";
            EXPECT_EQ(lastLine(outcome.out).find(c.argv[0] + ": "), std::string::npos)
                << outcome.out;
            continue;
        }
        const std::string summary =
            c.argv[0] == "zeromark"
                ? "zeromark: " + std::to_string(plan.users) + " users reset, " +
                      std::to_string(usersWithMarks(before)) +
                      " of them had pointers or choices set"
                : "tollset: 2 sections, 4 areas, " + std::to_string(fileRecords(before)) +
                      " files, " + std::to_string(wrongCosts(before)) +
                      " costs changed, 0 areas skipped";
        EXPECT_EQ(lastLine(outcome.out), summary);
        EXPECT_NE(outcome.out.find("Proceed? (y/N): y"), std::string::npos) << outcome.out;
        EXPECT_FALSE(after == before);
        if (c.argv[0] == "tollset")
            EXPECT_EQ(wrongCosts(after), 0u);
        else
            EXPECT_EQ(usersWithMarks(after), 0u);
    }
}
// (list, record) -> (cost before, cost after)
using CostChanges = std::map<std::pair<std::string, std::size_t>, std::pair<int, int>>;

CostChanges previewedCosts(const std::string& out) {
    static const std::regex kArea(R"(^  Area \d+ \(.*\), (AREA\d+\.\d): \d+ files?, \d+ costs?)");
    static const std::regex kFile(R"(^    file (\d+): cost (-?\d+) -> (-?\d+) \(-?\d+ bytes\)$)");
    CostChanges changes;
    std::string list;
    for (const std::string& line : linesOf(out)) {
        std::smatch match;
        if (std::regex_search(line, match, kArea))
            list = match[1];
        else if (std::regex_match(line, match, kFile))
            changes[{list, std::stoul(match[1])}] = {std::stoi(match[2]), std::stoi(match[3])};
    }
    return changes;
}

CostChanges changedCosts(const Snapshot& before, const Snapshot& after) {
    CostChanges changes;
    for (const auto& [name, bytes] : before.files) {
        const reliability::Bytes* now = after.find(name);
        if (!isFileList(name) || now == nullptr || now->size() != bytes.size())
            continue;
        for (std::size_t at = 0; at + kFileRecord <= bytes.size(); at += kFileRecord)
            if (!std::equal(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                            bytes.begin() + static_cast<std::ptrdiff_t>(at + kFileRecord),
                            now->begin() + static_cast<std::ptrdiff_t>(at)))
                changes[{name, at / kFileRecord}] = {int16At(bytes, at + kCostAt),
                                                     int16At(*now, at + kCostAt)};
    }
    return changes;
}

// The users of a preview's line, or of the record of a run with --verbose.
std::vector<std::size_t> previewedUsers(const std::string& out) {
    static const std::regex kLine(
        R"(^users with last-read pointers or newscan choices (?:to )?reset: (.*)$)");
    static const std::regex kRange(R"((\d+)(?:-(\d+))?)");
    std::vector<std::size_t> users;
    for (const std::string& line : linesOf(out)) {
        std::smatch matched;
        if (!std::regex_match(line, matched, kLine))
            continue;
        const std::string list = matched[1];
        for (auto it = std::sregex_iterator(list.begin(), list.end(), kRange);
             it != std::sregex_iterator(); ++it) {
            const std::size_t first = std::stoul((*it)[1]);
            const std::size_t last = (*it)[2].matched ? std::stoul((*it)[2]) : first;
            for (std::size_t user = first; user <= last; ++user)
                users.push_back(user);
        }
    }
    return users;
}

std::vector<std::size_t> changedUsers(const Snapshot& before, const Snapshot& after) {
    const reliability::Bytes& was = before.files.at("USERS");
    const reliability::Bytes& now = after.files.at("USERS");
    std::vector<std::size_t> users;
    for (std::size_t user = 1; (user + 1) * kUserRecord <= was.size(); ++user)
        if (!std::equal(was.begin() + static_cast<std::ptrdiff_t>(user * kUserRecord),
                        was.begin() + static_cast<std::ptrdiff_t>((user + 1) * kUserRecord),
                        now.begin() + static_cast<std::ptrdiff_t>(user * kUserRecord)))
            users.push_back(user);
    return users;
}

// Faults TOLLSET skips, with the skips they cause after them: file lists
// missing, read-only or with a partial last record, area lists cut short;
// and users whose marks are already clear.
void damage(const std::string& board, std::mt19937& random) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(board))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    for (const auto& path : files) {
        const std::string name = path.filename().string();
        const auto size = std::filesystem::file_size(path);
        if (name.starts_with("AREADIR.")) {
            if (random() % 6 == 0)
                cutFile(path, size + 1 + random() % 238);
        } else if (name.starts_with("AREA")) {
            switch (random() % 10) {
            case 0:
                std::filesystem::remove(path);
                break;
            case 1:
                cutFile(path, size + 1 + random() % 260);
                break;
            case 2:
                ::chmod(path.c_str(), 0444);
                break;
            }
        } else if (name == "USERS") {
            std::fstream users(path, std::ios::in | std::ios::out | std::ios::binary);
            const std::string clear(512, '\0');
            for (std::size_t user = 1; (user + 1) * kUserRecord <= size; ++user)
                if (random() % 3 == 0) {
                    users.seekp(static_cast<std::streamoff>(user * kUserRecord + 156));
                    users.write(clear.data(), 32);
                    users.seekp(static_cast<std::streamoff>(user * kUserRecord + 588));
                    users.write(clear.data(), 512);
                }
        }
    }
}

// A line of a preview's list as the record of a run with --verbose gives it, done.
std::string asDone(std::string line) {
    for (const auto& [preview, done] : {std::pair{" costs to change", " costs changed"},
                                        std::pair{" cost to change", " cost changed"},
                                        std::pair{" choices to reset: ", " choices reset: "}})
        if (const auto at = line.find(preview); at != std::string::npos)
            line.replace(at, std::string(preview).size(), done);
    return line;
}

// The document a run with --json wrote, read by a strict JSON reader: alone on
// standard output, on one line, with the members every document has; its
// status the run's, its reasons the lines of standard error.
test::JsonValue documentOf(const Outcome& outcome, const std::string& tool, const char* mode) {
    std::string problem;
    const auto document = test::parseJson(outcome.out, &problem);
    if (!document) {
        ADD_FAILURE() << problem << "\n" << outcome.out.substr(0, 1000);
        return {};
    }
    EXPECT_EQ(linesOf(outcome.out).size(), 1u);
    EXPECT_EQ((*document)["tool"].asText(), tool);
    EXPECT_EQ((*document)["mode"].asText(), mode);
    EXPECT_EQ((*document)["board"].asText().substr(0, 1), "/");
    EXPECT_EQ((*document)["status"].asInt(), outcome.exitStatus);
    std::string reasons;
    for (const test::JsonValue& reason : (*document)["reasons"].asArray())
        reasons += tool + ": " + reason.asText() + "\n";
    EXPECT_EQ(reasons, outcome.err);
    // A summary of counts, or null for a run that ended without one.
    const test::JsonValue& summary = (*document)["summary"];
    EXPECT_TRUE(summary.isNull() || summary.kind == test::JsonValue::Kind::Object);
    for (const auto& [name, count] : summary.members)
        EXPECT_TRUE(count.integer) << name;
    for (const test::JsonValue& change : (*document)["changes"].asArray())
        EXPECT_EQ(change.members.at(0).name, "type");
    return *document;
}

std::vector<test::JsonValue> changesOf(const test::JsonValue& document, const std::string& type) {
    std::vector<test::JsonValue> found;
    if (const test::JsonValue* changes = document.find("changes"))
        for (const test::JsonValue& change : changes->items)
            if (change["type"].asText() == type)
                found.push_back(change);
    return found;
}

CostChanges jsonCosts(const test::JsonValue& document) {
    CostChanges changes;
    for (const test::JsonValue& cost : changesOf(document, "cost"))
        changes[{cost["list"].asText(), static_cast<std::size_t>(cost["record"].asInt())}] = {
            static_cast<int>(cost["before"].asInt()), static_cast<int>(cost["after"].asInt())};
    return changes;
}

std::vector<std::size_t> jsonUsers(const test::JsonValue& document, const std::string& type,
                                   const char* member) {
    std::vector<std::size_t> users;
    for (const test::JsonValue& change : changesOf(document, type))
        users.push_back(static_cast<std::size_t>(change[member].asInt()));
    return users;
}

std::string asRun(std::string summary) {
    const std::string dry = ": dry run: ";
    if (const auto at = summary.find(dry); at != std::string::npos)
        summary.replace(at, dry.size(), ": ");
    for (const auto& [preview, run] :
         {std::pair{" to change", " changed"}, std::pair{" users to reset, ", " users reset, "},
          std::pair{" with pointers", " of them had pointers"}})
        if (const auto at = summary.find(preview); at != std::string::npos)
            summary.replace(at, std::string(preview).size(), run);
    return summary;
}

// The preview on one copy of a random, damaged board and the run with --yes
// on another: the preview's cost changes and users are the ones the run
// changes, its totals the run's; the preview's copy keeps every byte, time
// stamp and entry. The run's record (--verbose) is the preview's list, done,
// and says what changed in the bytes; the JSON documents of both (on copies
// of their own) hold the same changes, statuses and reasons.
TEST(Scripts, APreviewSaysWhatTheRunThenDoes) {
    const test::TempFolder folder;
    const std::string original = folder.pathOf("original");
    const std::string previewed = folder.pathOf("previewed");
    const std::string done = folder.pathOf("done");
    const std::string documented = folder.pathOf("documented");
    std::size_t costsSeen = 0;
    std::size_t skipsSeen = 0;
    for (std::uint64_t seed = 1; seed <= 16; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
        board::BoardPlan plan;
        plan.seed = seed;
        plan.users = static_cast<int>(random() % 9);
        plan.sections = static_cast<int>(random() % 6);
        plan.areasPerSection = static_cast<int>(random() % 5);
        plan.filesPerArea = static_cast<int>(random() % 6);
        plan.uploadFactor = static_cast<std::int16_t>(1 + random() % 30);
        plan.areaListDir = random() % 2 == 0 ? "" : "DATA\\";
        makeBoardIn(original, plan);
        damage(original, random);
        for (const std::string& copy : {previewed, done, documented}) {
            std::filesystem::remove_all(copy);
            std::filesystem::copy(original, copy, std::filesystem::copy_options::recursive);
        }
        const Snapshot before = reliability::takeSnapshot(original);
        for (const char* tool : {"tollset", "zeromark"}) {
            SCOPED_TRACE(tool);
            const std::string program = std::string(MORVALUX_BIN_DIR) + "/" + tool;
            const auto entries = entriesOf(previewed); // first: a listing moves access times
            ageAccessTimes(previewed, before);
            const auto stamps = stampsOf(previewed, before);
            const Outcome preview = run(previewed, {program, "--dry-run"}, false, "", false);
            EXPECT_TRUE(stampsOf(previewed, before) == stamps) << "a time stamp moved";
            EXPECT_EQ(entriesOf(previewed), entries);
            // Last: reading the copy moves its access times.
            EXPECT_TRUE(reliability::takeSnapshot(previewed) == before) << "a byte changed";

            // -q leaves the screen out: standard output is the record and the summary.
            const Outcome real =
                run(done, {program, "--yes", "--verbose", "--quiet"}, false, "", false);
            EXPECT_EQ(preview.exitStatus, real.exitStatus) << preview.err << real.err;
            EXPECT_EQ(preview.err, real.err);
            if (real.exitStatus == 0) {
                std::vector<std::string> expected;
                for (const std::string& line : linesOf(preview.out))
                    expected.push_back(asDone(line));
                expected.back() = asRun(expected.back());
                EXPECT_EQ(linesOf(real.out), expected) << preview.out;
            }
            const Snapshot after = reliability::takeSnapshot(done);
            const Outcome previewDocument =
                run(previewed, {program, "-n", "--json"}, false, "", false);
            const test::JsonValue foreseen = documentOf(previewDocument, tool, "dry-run");
            const Outcome runDocument = run(documented, {program, "-y", "-j"}, false, "", false);
            const test::JsonValue ran = documentOf(runDocument, tool, "yes");
            EXPECT_EQ(runDocument.exitStatus, real.exitStatus);
            EXPECT_TRUE(reliability::takeSnapshot(documented) == after)
                << "a run for --json changes the board as any run";
            if (std::string(tool) == "tollset") {
                const CostChanges changes = previewedCosts(preview.out);
                EXPECT_EQ(changes, changedCosts(before, after)) << preview.out;
                EXPECT_EQ(previewedCosts(real.out), changes) << real.out;
                EXPECT_EQ(jsonCosts(foreseen), changes) << previewDocument.out;
                EXPECT_EQ(jsonCosts(ran), changes) << runDocument.out;
                if (real.exitStatus == 0) {
                    EXPECT_EQ(ran["summary"]["costsChanged"].asInt(),
                              static_cast<std::int64_t>(changes.size()));
                }
                costsSeen += changes.size();
                std::size_t skips = 0;
                for (const std::string& line : linesOf(preview.out))
                    skips += line.find(": skipped: ") != std::string::npos ? 1 : 0;
                skipsSeen += skips;
                // Every skip the list names is an object of the document too.
                EXPECT_EQ(changesOf(foreseen, "area-skipped").size() +
                              changesOf(foreseen, "section-skipped").size() +
                              changesOf(foreseen, "partial-area-record").size(),
                          skips);
            } else if (before.has("USERS")) {
                const std::vector<std::size_t> users = changedUsers(before, after);
                EXPECT_EQ(previewedUsers(preview.out), users) << preview.out;
                EXPECT_EQ(previewedUsers(real.out), users) << real.out;
                EXPECT_EQ(jsonUsers(foreseen, "reset", "user"), users) << previewDocument.out;
                EXPECT_EQ(jsonUsers(ran, "reset", "user"), users) << runDocument.out;
            }
        }
    }
    // The boards gave the comparison something to compare.
    EXPECT_GT(costsSeen, 0u);
    EXPECT_GT(skipsSeen, 0u);
}
// The users of a USERS before packing: the deleted ones, and where each kept
// user moves (old number to new), from the bytes alone.
struct Packing {
    std::vector<std::size_t> dropped;
    std::map<std::size_t, std::size_t> moved;
};
Packing packingOf(const Snapshot& board) {
    const reliability::Bytes& users = board.files.at("USERS");
    Packing packing;
    std::size_t kept = 0;
    for (std::size_t user = 1; (user + 1) * kUserRecord <= users.size(); ++user) {
        if (users[user * kUserRecord] == 0) { // an empty handle: a deleted slot
            packing.dropped.push_back(user);
        } else if (++kept != user) {
            packing.moved[user] = kept;
        }
    }
    return packing;
}

// For cron: -q leaves the screen out, so that a run's log is its summary
// line alone, with the statuses, reasons and bytes of the run without it;
// -v adds the record of what changed, the same lines with the screen or
// without it; a preview with -q is its summary too. SLIMROLL's record and
// document name the users the board's bytes say it drops and moves.
TEST(Scripts, QuietVerboseAndJsonLogsOfEveryTool) {
    const test::TempFolder folder;
    board::BoardPlan plan = smallPlan();
    plan.users = 12;
    plan.deletedFraction = 0.3;
    const std::string original = folder.pathOf("original");
    makeBoardIn(original, plan);
    const Snapshot before = reliability::takeSnapshot(original);
    for (const Tool* tool : registeredTools()) {
        SCOPED_TRACE(tool->name);
        const std::string program = programPath(*tool);
        const auto runOnCopy = [&](const char* copy, std::vector<std::string> args) {
            const std::string board = folder.pathOf(std::string(tool->name) + "-" + copy);
            std::filesystem::remove_all(board);
            std::filesystem::copy(original, board, std::filesystem::copy_options::recursive);
            args.insert(args.begin(), program);
            const Outcome outcome = run(board, args, false, "", false);
            return std::pair{outcome, reliability::takeSnapshot(board)};
        };
        const auto [plain, plainBoard] = runOnCopy("plain", {"-y"});
        const auto [quiet, quietBoard] = runOnCopy("quiet", {"-y", "-q"});
        const auto [record, recordBoard] = runOnCopy("record", {"--yes", "--verbose"});
        const auto [quietRecord, quietRecordBoard] = runOnCopy("quiet-record", {"-yqv"});
        const auto [preview, previewBoard] = runOnCopy("preview", {"-n"});
        const auto [quietPreview, quietPreviewBoard] = runOnCopy("quiet-preview", {"-n", "-q"});
        const auto [document, documentBoard] = runOnCopy("document", {"-y", "--json"});
        ASSERT_EQ(plain.exitStatus, 0) << plain.err;
        ASSERT_EQ(plainBoard == before, !reliability::toolUnderTest(tool->name).changesBoard);
        for (const auto* other : {&quiet, &record, &quietRecord, &document}) {
            EXPECT_EQ(other->exitStatus, plain.exitStatus);
            EXPECT_EQ(other->err, plain.err);
        }
        for (const auto* board : {&quietBoard, &recordBoard, &quietRecordBoard, &documentBoard})
            EXPECT_TRUE(*board == plainBoard) << "the options changed what the run did";
        EXPECT_TRUE(previewBoard == before && quietPreviewBoard == before);

        const std::string summary = lastLine(plain.out);
        ASSERT_TRUE(summary.starts_with(std::string(tool->name) + ": ")) << plain.out;
        EXPECT_EQ(quiet.out, summary + "\n");
        EXPECT_EQ(quietPreview.out, lastLine(preview.out) + "\n");
        EXPECT_EQ(quietPreview.exitStatus, preview.exitStatus);
        // The record: the preview's list, done, after the screen or alone.
        std::string listed;
        for (const std::string& line : linesOf(preview.out))
            if (line != lastLine(preview.out))
                listed += asDone(line) + "\n";
        EXPECT_EQ(quietRecord.out, listed + summary + "\n");
        EXPECT_TRUE(record.out.ends_with("\n" + quietRecord.out)) << record.out;
        EXPECT_NE(record.out.find("Proceed"), std::string::npos) << record.out;

        const test::JsonValue ran = documentOf(document, tool->name, "yes");
        if (std::string(tool->name) == "slimroll") {
            const Packing packing = packingOf(before);
            ASSERT_FALSE(packing.dropped.empty());
            ASSERT_FALSE(packing.moved.empty());
            EXPECT_EQ(jsonUsers(ran, "drop", "user"), packing.dropped);
            std::map<std::size_t, std::size_t> moved;
            for (const test::JsonValue& move : changesOf(ran, "move"))
                moved[static_cast<std::size_t>(move["from"].asInt())] =
                    static_cast<std::size_t>(move["to"].asInt());
            EXPECT_EQ(moved, packing.moved);
            std::size_t droppedLines = 0;
            for (const std::string& line : linesOf(quietRecord.out))
                droppedLines += line.starts_with("drop: user ") ? 1 : 0;
            EXPECT_EQ(droppedLines, packing.dropped.size());
            EXPECT_EQ(ran["summary"]["usersRead"].asInt(), plan.users);
            EXPECT_EQ(ran["summary"]["usersDropped"].asInt(),
                      static_cast<std::int64_t>(packing.dropped.size()));
            const auto mail = changesOf(ran, "mail");
            ASSERT_EQ(mail.size(), 1u);
            EXPECT_EQ(mail[0]["records"].asInt(), plan.mails);
            EXPECT_EQ(mail[0]["renumbered"].asInt(), ran["summary"]["mailRenumbered"].asInt());
        } else if (std::string(tool->name) == "zeromark") {
            EXPECT_EQ(ran["summary"]["usersReset"].asInt(), plan.users);
            EXPECT_EQ(ran["summary"]["withMarks"].asInt(),
                      static_cast<std::int64_t>(usersWithMarks(before)));
        } else if (std::string(tool->name) == "tollset") {
            EXPECT_EQ(ran["summary"]["files"].asInt(),
                      static_cast<std::int64_t>(fileRecords(before)));
            EXPECT_EQ(jsonCosts(ran), changedCosts(before, plainBoard));
        }
    }
}

// A run that ends without its summary still gives a document: its status,
// its reason, no summary and no change; a refused command line gives none.
// Text of the board's own (names, handles) is shown as its code page 437
// characters, control bytes and quotes and all, and the document stays valid.
TEST(Scripts, JsonOfEndingsAndOfAwkwardBoardText) {
    const test::TempFolder folder;
    const std::string board = folder.pathOf("board");
    makeBoardIn(board, smallPlan());
    std::filesystem::remove(board + "/USERS");
    for (const char* mode : {"-y", "-n"}) {
        SCOPED_TRACE(mode);
        const Outcome missing =
            run(board, {programPath(*findTool("zeromark")), mode, "--json"}, false, "", false);
        EXPECT_EQ(missing.exitStatus, 66);
        const test::JsonValue ended =
            documentOf(missing, "zeromark", std::string(mode) == "-y" ? "yes" : "dry-run");
        EXPECT_TRUE(ended["summary"].isNull());
        EXPECT_TRUE(ended["changes"].asArray().empty());
        EXPECT_EQ(ended["reasons"].asArray().size(), 1u);
    }
    const Outcome refused =
        run(board, {programPath(*findTool("zeromark")), "--json"}, false, "", false);
    EXPECT_EQ(refused.exitStatus, kUsageStatus);
    EXPECT_EQ(refused.out, "");

    // An area named with a quote, a backslash, a tab, a control byte and
    // letters of code page 437; a section named with ESC.
    makeBoardIn(board, smallPlan());
    std::fstream areas(board + "/DATA/AREADIR.1", std::ios::in | std::ios::out | std::ios::binary);
    const std::string name("\x08\"Q\\\t\x01\x82t\xE1", 9);
    areas.write(name.data(), static_cast<std::streamsize>(name.size()));
    areas.close();
    std::fstream config(board + "/CONFIG.BBS", std::ios::in | std::ios::out | std::ios::binary);
    config.seekp(static_cast<std::streamoff>(ConfigRecord::kSectionNamesOffset));
    const std::string section("\x04\x1B[2J", 5);
    config.write(section.data(), static_cast<std::streamsize>(section.size()));
    config.close();
    const Outcome previewed =
        run(board, {programPath(*findTool("tollset")), "-n", "-j"}, false, "", false);
    const test::JsonValue document = documentOf(previewed, "tollset", "dry-run");
    const auto areaObjects = changesOf(document, "area");
    ASSERT_FALSE(areaObjects.empty()) << previewed.out;
    // 0x01 is a smiling face, 0x82 an e with an acute accent, 0xE1 a sharp s.
    EXPECT_EQ(areaObjects[0]["name"].asText(), "\"Q\\\xE2\x97\x8B\xE2\x98\xBA\xC3\xA9t\xC3\x9F");
    EXPECT_EQ(areaObjects[0]["section"].asInt(), 1);
    const auto sections = changesOf(document, "section");
    ASSERT_FALSE(sections.empty());
    EXPECT_EQ(sections[0]["name"].asText(), "\xE2\x86\x90[2J");
    for (const char c : previewed.out)
        EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\n') << "a raw control byte";
}

// The numbers that open the rows of a help's exit statuses, in their order: "  129, 131, 143"
// gives 129; a row of words ("  other") is left out.
std::vector<int> statusRowNumbers(const std::vector<std::string>& lines) {
    std::vector<int> numbers;
    auto line = std::find(lines.begin(), lines.end(), "Exit status:");
    if (line == lines.end())
        return numbers;
    for (++line; line != lines.end() && !line->empty(); ++line)
        if (line->size() > 2 && line->starts_with("  ") && std::isdigit((*line)[2]) != 0)
            numbers.push_back(std::atoi(line->c_str() + 2));
    return numbers;
}

// Every program of the package, and the board maker, answers --help and
// --version as the tools do: help in lines a terminal of 80 columns keeps,
// ending with where to report bugs; the version line, then the copyright
// and the licence. The programs of the package list their exit statuses in
// numeric order, the statuses the ending signals give among them.
TEST(Programs, EveryProgramAnswersHelpAndVersionAlike) {
    const test::TempFolder folder;
    folder.makeFolder("empty"); // the folder the runs start in, holding nothing
    for (const char* name : {"tollset", "slimroll", "zeromark", "boardcheck", "make-board"}) {
        SCOPED_TRACE(name);
        const std::string program = std::string(MORVALUX_BIN_DIR) + "/" + name;
        const Outcome help = run(folder.pathOf("empty"), {program, "--help"}, false, "", false);
        EXPECT_EQ(help.exitStatus, 0);
        EXPECT_EQ(help.err, "");
        const std::vector<std::string> lines = linesOf(help.out);
        ASSERT_GT(lines.size(), 3u);
        EXPECT_TRUE(lines.front().starts_with(std::string("Usage: ") + name + " ")) << lines[0];
        EXPECT_EQ(lines.back(), "Report bugs to: maintainers@morvalux.invalid");
        for (const std::string& line : lines) {
            EXPECT_LE(line.size(), 79u) << line;
            EXPECT_FALSE(line.ends_with(" ")) << line;
        }
        if (std::string_view(name) != "make-board") {
            const std::vector<int> statuses = statusRowNumbers(lines);
            EXPECT_TRUE(std::is_sorted(statuses.begin(), statuses.end())) << help.out;
            EXPECT_NE(std::find(lines.begin(), lines.end(), "  129, 131, 143"), lines.end())
                << help.out;
            EXPECT_NE(std::find(statuses.begin(), statuses.end(), 71), statuses.end()) << help.out;
        }
        const Outcome version =
            run(folder.pathOf("empty"), {program, "--version"}, false, "", false);
        EXPECT_EQ(version.exitStatus, 0);
        EXPECT_EQ(version.out, versionText(name));
        EXPECT_TRUE(version.out.starts_with(std::string(name) +
                                            " (Morvalux maintenance tools) " PROJECT_VERSION "\n"));
        EXPECT_NE(version.out.find("\nLicense MIT: <https://opensource.org/licenses/MIT>.\n"),
                  std::string::npos);
    }
}

// -C DIR and --board=DIR: each tool started elsewhere does to the board in
// DIR exactly what it does when started there (the same lines, statuses and
// bytes); SLIMROLL's own folder is found from DIR, and a second -C from the
// first.
TEST(Programs, PointedAtABoardFromElsewhere) {
    const test::TempFolder folder;
    const std::string here = folder.pathOf("here");
    const std::string there = folder.pathOf("there");
    folder.makeFolder("elsewhere");
    struct Pointed {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> pointAt;
    };
    const std::vector<Pointed> kCases = {
        {"tollset, preview", {"tollset", "-n"}, {"-C", there}},
        {"tollset", {"tollset", "-y"}, {"--board=" + there}},
        {"zeromark", {"zeromark", "--yes"}, {"--board", there}},
        {"zeromark, preview", {"zeromark", "-n"}, {"-C" + there}},
        {"slimroll", {"slimroll", "-y"}, {"-C", there}},
        {"slimroll, its folder found from the board", {"slimroll", "-y", "DATA"}, {"-C", there}},
        {"a second folder found from the first",
         {"zeromark", "-y"},
         {"-C", folder.path(), "-C", "there"}},
    };
    for (const Pointed& c : kCases) {
        SCOPED_TRACE(c.what);
        makeBoardIn(here, smallPlan());
        for (const char* name : {"USERS", "USERINDX"})
            std::filesystem::copy_file(here + "/" + name, here + "/DATA/" + name);
        std::filesystem::remove_all(there);
        std::filesystem::copy(here, there, std::filesystem::copy_options::recursive);
        std::vector<std::string> argv = c.args;
        argv[0] = std::string(MORVALUX_BIN_DIR) + "/" + argv[0];
        const Outcome started = run(here, argv, false, "", false);
        argv.insert(argv.begin() + 1, c.pointAt.begin(), c.pointAt.end());
        const Outcome pointed = run(folder.pathOf("elsewhere"), argv, false, "", false);
        // Both runs found the board and did their work.
        EXPECT_EQ(pointed.exitStatus, 0) << pointed.err;
        EXPECT_TRUE(lastLine(pointed.out).starts_with(c.args[0] + ": ")) << pointed.out;
        EXPECT_EQ(pointed.exitStatus, started.exitStatus);
        EXPECT_EQ(pointed.out, started.out);
        EXPECT_EQ(pointed.err, started.err);
        EXPECT_TRUE(reliability::takeSnapshot(there) == reliability::takeSnapshot(here));
        EXPECT_TRUE(std::filesystem::is_empty(folder.pathOf("elsewhere")));
    }
}

// A folder that cannot be entered is refused with one line naming it and
// why, status 2, before the terminal or any file of the board is touched;
// the change of folder is a counted call that a fault plan can fail.
TEST(Programs, AFolderThatCannotBeEnteredIsRefused) {
    const test::TempFolder folder;
    // "start" is the folder the runs start in.
    folder.makeFolder("start");
    makeBoardIn(folder.pathOf("start/board"), smallPlan());
    folder.write("start/plain", {1});
    const Snapshot before = reliability::takeSnapshot(folder.pathOf("start/board"));
    struct Refused {
        const char* what;
        std::vector<std::string> pointAt;
        const char* fault;
        std::string why;
        std::string board; // the folder not entered, under "start"
    };
    const Refused kCases[] = {
        {"missing",
         {"-C", "missing"},
         "",
         "Cannot enter the folder 'missing': no such folder.",
         "missing"},
        {"a file",
         {"--board=plain"},
         "",
         "Cannot enter the folder 'plain': not a folder.",
         "plain"},
        {"the second of two",
         {"-C", "board", "-C", "DATA/nothing"},
         "",
         "Cannot enter the folder 'DATA/nothing': no such folder.",
         "board/DATA/nothing"},
        {"a fault on the change",
         {"-C", "board"},
         "1:EACCES:once",
         "Cannot enter the folder 'board': access denied.",
         "board"},
        // A name's control characters are escaped as a shell would read them back: the
        // refusal stays one line, never one a log reader takes for a summary.
        {"a name holding a newline",
         {"-C", "x\nslimroll: 12 users kept of 12"},
         "",
         "Cannot enter the folder 'x'$'\\n''slimroll: 12 users kept of 12': no such folder.",
         "x\nslimroll: 12 users kept of 12"},
        {"a name holding an escape",
         {"-C", "\x1b[2J"},
         "",
         "Cannot enter the folder $'\\033''[2J': no such folder.",
         "\x1b[2J"},
        {"a name holding a single quote",
         {"-C", "it's"},
         "",
         "Cannot enter the folder \"it's\": no such folder.",
         "it's"},
    };
    for (const Tool* tool : registeredTools())
        for (const Refused& c : kCases) {
            SCOPED_TRACE(std::string(tool->name) + ": " + c.what);
            std::vector<std::string> argv{programPath(*tool), "-y"};
            argv.insert(argv.end(), c.pointAt.begin(), c.pointAt.end());
            test::setEnvironment("MORVALUX_FAULT", c.fault);
            const Outcome outcome = run(folder.pathOf("start"), argv, false, "", false);
            test::unsetEnvironment("MORVALUX_FAULT");
            EXPECT_EQ(outcome.exitStatus, kUsageStatus);
            EXPECT_EQ(outcome.out, "");
            EXPECT_EQ(outcome.err, std::string(tool->name) + ": " + c.why + "\n");
            EXPECT_TRUE(reliability::takeSnapshot(folder.pathOf("start/board")) == before);
            // Asked for a document, the script gets one: the refusal, and the folder it named.
            argv.push_back("--json");
            test::setEnvironment("MORVALUX_FAULT", c.fault);
            const Outcome asJson = run(folder.pathOf("start"), argv, false, "", false);
            test::unsetEnvironment("MORVALUX_FAULT");
            EXPECT_EQ(asJson.exitStatus, kUsageStatus);
            const test::JsonValue document = documentOf(asJson, tool->name, "yes");
            EXPECT_EQ(document["board"].asText(),
                      std::filesystem::weakly_canonical(folder.pathOf("start")).string() + "/" +
                          c.board);
            EXPECT_TRUE(reliability::takeSnapshot(folder.pathOf("start/board")) == before);
        }
}
} // namespace
} // namespace mvx::program

namespace mvx::program {
namespace {

// A user's name of code page 437 (0x81 is u with diaeresis) reads the same in SLIMROLL's
// preview, its JSON and boardcheck's diff of the run: the character where the locale shows it,
// the same stand-in in every program where it cannot.
TEST(Programs, ABoardNameReadsTheSameInEveryProgram) {
    const test::TempFolder folder;
    const std::string board = folder.pathOf("board");
    makeBoardIn(board, smallPlan());
    // The first user kept after a deleted slot moves: it is listed by its name.
    const std::string users = board + "/USERS";
    std::string bytes = readText(users);
    const std::size_t records = bytes.size() / UserRecord::kSize;
    bool deletedBefore = false;
    std::size_t moved = 0;
    for (std::size_t k = 1; k < records && moved == 0; ++k) {
        const bool deleted = bytes[k * UserRecord::kSize + UserRecord::kHandleOffset] == 0;
        if (!deleted && deletedBefore)
            moved = k;
        deletedBefore = deletedBefore || deleted;
    }
    ASSERT_NE(moved, 0u) << "the plan has no user that moves";
    const std::string name = "J\x81rgen Jensen";
    bytes[moved * UserRecord::kSize] = static_cast<char>(name.size());
    bytes.replace(moved * UserRecord::kSize + 1, name.size(), name);
    {
        std::ofstream out(users, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    std::filesystem::copy(board, folder.pathOf("before"), std::filesystem::copy_options::recursive);
    const std::string slimroll = programPath(*findTool("slimroll"));
    const std::string boardcheck = std::string(MORVALUX_BIN_DIR) + "/boardcheck";
    const auto runIn = [&](const char* locale, const std::vector<std::string>& argv) {
        test::RunPlan plan;
        plan.environment = {"LANG", "LC_CTYPE", std::string("LC_ALL=") + locale};
        plan.timeLimitSeconds = 20;
        return test::runProgram(board, argv, plan);
    };
    const Outcome json = runIn("C.UTF-8", {slimroll, "-n", "--json"});
    const test::JsonValue document = documentOf(json, "slimroll", "dry-run");
    EXPECT_EQ(document["board"].asText(), std::filesystem::canonical(board).string());
    std::string handle;
    for (const test::JsonValue& move : changesOf(document, "move"))
        if (move["to"].asInt() < move["from"].asInt() && handle.empty())
            handle = move["handle"].asText();
    EXPECT_EQ(handle, "J\xC3\xBCrgen Jensen");
    struct Shown {
        const char* locale;
        std::string shown;
    };
    const Shown shownIn[] = {{"C.UTF-8", "\"J\xC3\xBCrgen Jensen\""}, {"C", "\"J?rgen Jensen\""}};
    for (const Shown& c : shownIn) {
        SCOPED_TRACE(c.locale);
        const Outcome preview = runIn(c.locale, {slimroll, "-n"});
        EXPECT_NE(preview.out.find(" -> "), std::string::npos) << preview.out;
        EXPECT_NE(preview.out.find(c.shown), std::string::npos) << preview.out;
    }
    ASSERT_EQ(runIn("C", {slimroll, "-y", "-q"}).exitStatus, 0);
    for (const Shown& c : shownIn) {
        SCOPED_TRACE(std::string("diff, ") + c.locale);
        const Outcome diff = runIn(c.locale, {boardcheck, "diff", "../before", "."});
        EXPECT_NE(diff.out.find(c.shown), std::string::npos) << diff.out;
    }
}

} // namespace
} // namespace mvx::program
