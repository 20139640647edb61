// The real programs from outside the process: a disk that is really full, a FAT image, a
// read-only mount, the folders' access times, and failures injected into a real run by strace
// and by libfiu, so that the seam is not the only witness.
#include "board_check.h"
#include "exit_status.h"
#include "program_run.h"
#include "sample_board.h"
#include "slimroll.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mvx::reliability {
namespace {

struct Program {
    const ToolUnderTest& tool;
    std::string path;
};

// Every registered tool's program, as built.
std::vector<Program> programs() {
    std::vector<Program> list;
    for (const ToolUnderTest& tool : toolsUnderTest())
        list.push_back({tool, std::string(MORVALUX_BIN_DIR) + "/" + tool.tool->name});
    return list;
}

using Outcome = test::ProgramRun;

// Runs command (argv) in folder with input on standard input; output gathered
// from standard output and standard error.
Outcome runIn(const std::string& folder, const std::vector<std::string>& command,
              const std::string& input) {
    test::RunPlan plan;
    plan.mergeError = true;
    plan.timeLimitSeconds = 20;
    return test::runProgram(folder, command, input, plan);
}

// Sanitized programs bring a runtime that makes system calls of its own and
// interposes the same functions as libfiu; outside injection is for the
// normal build's programs.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

bool onPath(const char* program) {
    return test::runProgram(".", {"/bin/sh", "-c", std::string("command -v ") + program})
               .exitStatus == 0;
}

// A failure injected before main (into the loader's reads) stops the program
// before it starts; then the board must be as it was.
bool neverStarted(const Outcome& run) {
    return run.exitStatus == 127 && run.out.find("error while loading") != std::string::npos;
}

Verdict check(const ToolUnderTest& tool, const Snapshot& before, const std::string& board,
              const Outcome& run, Leftovers leftovers, bool outputMayFail = false) {
    if (neverStarted(run)) {
        Verdict verdict;
        if (takeSnapshot(board) != before)
            verdict.add("the board changed although the program never started");
        return verdict;
    }
    return tool.check(before, takeSnapshot(board), {run.exitStatus, run.out, 0, outputMayFail},
                      leftovers);
}

// After a failed run of a tool that leaves its work to the next start, a
// clean one settles and finishes the board.
void expectFinishes(const Program& program, const Snapshot& before, const std::string& board) {
    if (program.tool.checkFinished == nullptr)
        return;
    const Outcome again = runIn(board, {program.path}, "y");
    EXPECT_EQ(again.exitStatus, 0) << again.out;
    const Verdict verdict = check(program.tool, before, board, again, Leftovers::Forbidden);
    EXPECT_TRUE(verdict.ok()) << verdict.text() << again.out;
    const Verdict finished = program.tool.checkFinished(before, takeSnapshot(board));
    EXPECT_TRUE(finished.ok()) << finished.text();
}

class RealDisk : public ::testing::Test {
protected:
    RealDisk() : board_(folder_.pathOf("board")) { folder_.makeFolder("board"); }
    test::TempFolder folder_;
    std::string board_;
};

// A small file system of its own, filled to the last byte around the board.
TEST_F(RealDisk, FullDisk) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a tmpfs needs root";
    if (::mount("tmpfs", board_.c_str(), "tmpfs", 0, "size=512k,mode=0755") != 0)
        GTEST_SKIP() << "tmpfs cannot be mounted here: " << std::strerror(errno);
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{board_};

    for (const Program& program : programs()) {
        SCOPED_TRACE(program.tool.title());
        restoreSnapshot(board_, sampleBoard());

        const std::string fillerPath = board_ + "/FILLER.DAT";
        const int fd = ::open(fillerPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const std::vector<char> block(4096, 'x');
        for (std::size_t size : {std::size_t{4096}, std::size_t{1}})
            while (::write(fd, block.data(), size) > 0) {
            }
        ::close(fd);
        const Snapshot before = takeSnapshot(board_);
        const Outcome run = runIn(board_, {program.path}, "y\r");
        const bool replaces = program.tool.checkFinished != nullptr;
        const Verdict verdict = check(program.tool, before, board_, run,
                                      replaces ? Leftovers::Forbidden : Leftovers::UntilNextRun);
        EXPECT_TRUE(verdict.ok()) << verdict.text() << run.out;
        if (replaces) {
            // Nothing fits: the copy fails, the old set stands, nothing is left behind.
            EXPECT_EQ(run.exitStatus, slimroll::kFailed) << run.out;
            EXPECT_TRUE(takeSnapshot(board_) == before);
            ::unlink(fillerPath.c_str());
            Snapshot original = before;
            original.files.erase("FILLER.DAT");
            expectFinishes(program, original, board_);
        } else {
            // Rewriting in place needs no new space: the run completes.
            EXPECT_EQ(run.exitStatus, 0) << run.out;
            EXPECT_EQ(takeSnapshot(board_) != before, program.tool.changesBoard)
                << "the pass did its work";
        }
    }
    recordFigure("fulldisk ran");
}

// A FAT16 image mounted through FUSE, as a board on the DOS partition or a stick is reached: it
// keeps no owners or modes and answers their change with ENOSYS, and every tool does its work
// there as anywhere.
TEST_F(RealDisk, FatImageThroughFuse) {
    if (!onPath("mkfs.fat") || !onPath("fusefat") || !onPath("fusermount"))
        GTEST_SKIP() << "needs mkfs.fat (dosfstools) and fusefat";
    const std::string image = folder_.pathOf("fat16.img");
    ASSERT_EQ(runIn(".", {"truncate", "-s", "32M", image}, "").exitStatus, 0);
    const Outcome made = runIn(".", {"mkfs.fat", "-F", "16", image}, "");
    ASSERT_EQ(made.exitStatus, 0) << made.out;
    const Outcome mounted = runIn(".", {"fusefat", "-o", "rw+", image, board_}, "");
    if (mounted.exitStatus != 0)
        GTEST_SKIP() << "the FAT image cannot be mounted through FUSE here: " << mounted.out;
    struct Unmount {
        std::string path;
        ~Unmount() { runIn(".", {"fusermount", "-u", path}, ""); }
    } unmount{board_};
    for (const Program& program : programs()) {
        SCOPED_TRACE(program.tool.title());
        restoreSnapshot(board_, sampleBoard());
        const Snapshot before = takeSnapshot(board_);
        const Outcome run = runIn(board_, {program.path, "-yv"}, "");
        EXPECT_EQ(run.exitStatus, 0) << run.out;
        const Verdict verdict = check(program.tool, before, board_, run, Leftovers::Forbidden);
        EXPECT_TRUE(verdict.ok()) << verdict.text() << run.out;
        // fusefat loses a rewrite of bytes it has just read in a small file (261 bytes read,
        // then written at the same place, read back as before, a remount too), which no
        // program can help; TOLLSET's rewritten costs are not looked for there.
        if (program.tool.tool->name != std::string_view("tollset")) {
            EXPECT_EQ(takeSnapshot(board_) != before, program.tool.changesBoard)
                << "the run did its work\n"
                << run.out;
        }
        if (program.tool.checkFinished != nullptr) {
            const Verdict finished = program.tool.checkFinished(before, takeSnapshot(board_));
            EXPECT_TRUE(finished.ok()) << finished.text();
        }
    }
}

// A board on a read-only mount, with its lock files and without: every file opens for reading,
// as on a write-protected disk on DOS, and the first write fails with 150. ZEROMARK stops there
// with its report; SLIMROLL refuses before it copies anything; TOLLSET's pass meets the failure
// in each list, says so, and ends with the status of a run that left lists. No tool takes
// CONFIG.BBS for missing.
TEST_F(RealDisk, ReadOnlyMount) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a read-only bind mount needs root";
    const std::string source = folder_.pathOf("source");
    folder_.makeFolder("source");
    if (::mount(source.c_str(), board_.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "a bind mount cannot be made here: " << std::strerror(errno);
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{board_};
    ASSERT_EQ(::mount(nullptr, board_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr),
              0)
        << std::strerror(errno);
    struct Expected {
        const char* tool;
        const char* options;
        int status;
        std::vector<std::string> said;
    };
    const Expected expected[] = {
        {"zeromark",
         "-y",
         150,
         {"Working on user: 1", "Runtime error 150 at ", "write-protected disk"}},
        {"slimroll", "-y", slimroll::kRefused, {"write-protected disk (DOS error 150)"}},
        {"tollset",
         "-yv",
         exit_status::kListsLeft,
         {"a write fails there (write-protected disk)",
          "cannot be re-costed and are left as they are: AREA1.1: a failed write: "
          "write-protected disk"}},
    };
    for (const bool lockFiles : {true, false}) {
        for (const Expected& e : expected) {
            SCOPED_TRACE(std::string(e.tool) + (lockFiles ? ", lock files there" : ", none"));
            restoreSnapshot(source, sampleBoard());
            if (lockFiles)
                for (const char* lock : {"USERS.LCK", "EMAIL.LCK", "AREAS.LCK"})
                    std::ofstream(source + "/" + lock).put('\0');
            const Snapshot before = takeSnapshot(board_);
            const Outcome run =
                runIn(board_, {std::string(MORVALUX_BIN_DIR) + "/" + e.tool, e.options}, "");
            EXPECT_EQ(run.exitStatus, e.status) << run.out;
            for (const std::string& words : e.said)
                EXPECT_NE(run.out.find(words), std::string::npos) << words << "\n" << run.out;
            EXPECT_EQ(run.out.find("CONFIG.BBS not found"), std::string::npos) << run.out;
            EXPECT_TRUE(takeSnapshot(board_) == before);
        }
    }
}

// The access time of a folder, in nanoseconds.
std::int64_t accessTimeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return static_cast<std::int64_t>(info.st_atim.tv_sec) * 1000000000 + info.st_atim.tv_nsec;
}

// Sets a folder's access time a day before its modification time, so that even a relatime
// mount would move it at the next listing.
void ageAccessTime(const std::string& path) {
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0) << path;
    const struct timespec times[2] = {{info.st_mtim.tv_sec - 86400, 0}, {0, UTIME_OMIT}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << std::strerror(errno);
}

// boardcheck and the tools' previews read the board and change nothing, the access times of its
// folders included, as their file reads keep those of the files.
TEST_F(RealDisk, ChecksAndPreviewsKeepTheFoldersAccessTimes) {
    const std::string maker = std::string(MORVALUX_BIN_DIR) + "/make-board";
    const Outcome made = runIn(".",
                               {maker, "--users", "8", "--email-dir", "MAIL\\", "--area-list-dir",
                                "DATA\\", board_, "--force"},
                               "");
    ASSERT_EQ(made.exitStatus, 0) << made.out;
    const std::vector<std::string> folders = {board_, board_ + "/MAIL", board_ + "/DATA"};
    // A listing that does not keep the time must move it here, or the check shows nothing.
    ageAccessTime(board_);
    const std::int64_t aged = accessTimeOf(board_);
    runIn(board_, {"/bin/ls", "-a"}, "");
    if (accessTimeOf(board_) == aged)
        GTEST_SKIP() << "this file system moves no folder's access time at a listing";
    struct Reader {
        const char* name;
        std::vector<std::string> command;
    };
    const std::string bin = std::string(MORVALUX_BIN_DIR) + "/";
    const Reader readers[] = {
        {"boardcheck", {bin + "boardcheck", board_}},
        {"boardcheck in the board", {bin + "boardcheck"}},
        {"SLIMROLL's preview", {bin + "slimroll", "--dry-run"}},
        {"TOLLSET's preview", {bin + "tollset", "--dry-run"}},
        {"ZEROMARK's preview", {bin + "zeromark", "--dry-run"}},
    };
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.name);
        std::vector<std::int64_t> before;
        for (const std::string& folder : folders) {
            ageAccessTime(folder);
            before.push_back(accessTimeOf(folder));
        }
        const Outcome run = runIn(board_, reader.command, "");
        EXPECT_NE(run.out, "") << "the reader said nothing: did it run?";
        for (std::size_t i = 0; i < folders.size(); ++i)
            EXPECT_EQ(accessTimeOf(folders[i]), before[i]) << folders[i] << "\n" << run.out;
    }
}

// Calls of one kind failed by strace, at points across a real run.
struct Injection {
    const char* call;
    const char* error;
};

// Whether a line of strace -y is a call on the board's files: a descriptor
// shown with a path in the board, or a path given by name, relative (the board
// is the current folder) or in the board. The current folder's own mark
// (AT_FDCWD<board>) names nothing.
bool isOnTheBoard(const std::string& line, const std::string& board) {
    std::string text = line;
    const std::string here = "AT_FDCWD<" + board + ">";
    for (std::size_t at = text.find(here); at != std::string::npos; at = text.find(here))
        text.replace(at, here.size(), "AT_FDCWD");
    if (text.find("<" + board + ">") != std::string::npos ||
        text.find("<" + board + "/") != std::string::npos)
        return true;
    for (const std::string before : {"(\"", "AT_FDCWD, \""}) {
        const std::size_t at = text.find(before);
        if (at == std::string::npos)
            continue;
        const std::size_t path = at + before.size();
        if (path < text.size() &&
            (text[path] != '/' || text.compare(path, board.size(), board) == 0))
            return true;
    }
    return false;
}

// What each tool's clean run over the sample board makes of each call on the
// board's own files, as strace sees it: the seam's own counts of the run, now
// seen at the system. A change here is a change of a tool's steps: make it
// knowingly. ZEROMARK reads and writes back each of the six users, TOLLSET each
// of the twelve file-list records; SLIMROLL flushes each of its three temporaries,
// the journal and the folder before the first rename and the folder again once
// the journal is gone, renames three packed copies into place and removes
// three backups and the journal. Standard input and output are no board file.
struct CallsOnTheBoard {
    const char* tool;
    const char* call;
    int count;
};
constexpr CallsOnTheBoard kCallsOnTheBoard[] = {
    {"ZEROMARK", "openat", 3},   {"ZEROMARK", "pread64", 6},   {"ZEROMARK", "pwrite64", 6},
    {"ZEROMARK", "read", 0},     {"ZEROMARK", "write", 0},     {"ZEROMARK", "fsync", 0},
    {"ZEROMARK", "rename", 0},   {"ZEROMARK", "unlink", 0},    {"ZEROMARK", "close", 3},
    {"ZEROMARK", "statx", 8},    {"TOLLSET", "openat", 9},     {"TOLLSET", "pread64", 17},
    {"TOLLSET", "pwrite64", 12}, {"TOLLSET", "read", 0},       {"TOLLSET", "write", 0},
    {"TOLLSET", "fsync", 0},     {"TOLLSET", "rename", 0},     {"TOLLSET", "unlink", 0},
    {"TOLLSET", "close", 9},     {"TOLLSET", "statx", 22},     {"SLIMROLL", "openat", 16},
    {"SLIMROLL", "pread64", 18}, {"SLIMROLL", "pwrite64", 19}, {"SLIMROLL", "read", 0},
    {"SLIMROLL", "write", 0},    {"SLIMROLL", "fsync", 6},     {"SLIMROLL", "rename", 3},
    {"SLIMROLL", "unlink", 4},   {"SLIMROLL", "close", 16},    {"SLIMROLL", "statx", 19},
};

int callsOnTheBoard(const std::string& tool, const std::string& call) {
    for (const CallsOnTheBoard& row : kCallsOnTheBoard)
        if (tool == row.tool && call == row.call)
            return row.count;
    ADD_FAILURE() << "no count of " << call << " for " << tool;
    return -1;
}

TEST_F(RealDisk, StraceInjectedFailures) {
    if (kSanitized)
        GTEST_SKIP() << "injection from outside runs against the normal build's programs";
    if (!onPath("strace"))
        GTEST_SKIP() << "strace is not installed";
    // Records move by pread64 and pwrite64; read and write are the console's.
    const Injection kInjections[] = {
        {"openat", "EACCES"}, {"pread64", "EIO"}, {"pwrite64", "ENOSPC"}, {"read", "EIO"},
        {"write", "ENOSPC"},  {"fsync", "EIO"},   {"rename", "EROFS"},    {"unlink", "EIO"},
        {"close", "EIO"},     {"statx", "EIO"}};
    int cases = 0;
    const std::string board = std::filesystem::canonical(board_).string();
    for (const Program& program : programs()) {
        for (const Injection& injection : kInjections) {
            restoreSnapshot(board_, sampleBoard());
            const Snapshot before = takeSnapshot(board_);
            // How many such calls a clean run makes, as strace counts them.
            const std::string log = folder_.pathOf("strace.log");
            runIn(board_,
                  {"strace", "-f", "-y", "-o", log, "-e", std::string("trace=") + injection.call,
                   program.path},
                  "y\r");
            std::ifstream in(log);
            int calls = 0;
            int onBoard = 0;
            for (std::string line; std::getline(in, line);) {
                if (line.find(std::string(injection.call) + "(") == std::string::npos)
                    continue;
                ++calls;
                onBoard += isOnTheBoard(line, board) ? 1 : 0;
            }
            // The calls the loader and the runtime make vary with the host;
            // those on the board's files are the tool's steps, and a step
            // that disappears must not just take its cases with it.
            EXPECT_EQ(onBoard, callsOnTheBoard(program.tool.title(), injection.call))
                << program.tool.title() << " " << injection.call
                << " on the board's files in a clean run";
            // Up to six points spread over the run, the first and the last included.
            const int step = std::max(1, calls / 5);
            for (int when = 1; when <= calls; when += step) {
                SCOPED_TRACE(std::string(program.tool.title()) + " " + injection.call + " " +
                             injection.error + " at " + std::to_string(when) + " of " +
                             std::to_string(calls));
                restoreSnapshot(board_, before);
                const Outcome run =
                    runIn(board_,
                          {"strace", "-f", "-o", "/dev/null", "-e",
                           std::string("trace=") + injection.call, "-e",
                           std::string("inject=") + injection.call + ":error=" + injection.error +
                               ":when=" + std::to_string(when),
                           program.path},
                          "y\r");
                ++cases;
                // A write failed may be one of the console's own.
                const Verdict verdict =
                    check(program.tool, before, board_, run, Leftovers::UntilNextRun,
                          std::string(injection.call) == "write");
                EXPECT_TRUE(verdict.ok()) << verdict.text() << run.out;
                expectFinishes(program, before, board_);
                if (HasFailure())
                    return;
            }
        }
    }
    recordFigure("strace cases " + std::to_string(cases));
}

// The flushes of a pack as the system sees them, between the steps they make
// durable: each packed copy before the journal names it, the journal and its
// folder before the first rename, EMAIL's own folder (when it has one) before
// the journal goes, and the journal's folder after.
TEST_F(RealDisk, APackFlushesAtTheSystemCallBeforeEachStepThatReliesOnIt) {
    if (kSanitized)
        GTEST_SKIP() << "strace runs against the normal build's programs";
    if (!onPath("strace"))
        GTEST_SKIP() << "strace is not installed";
    struct Case {
        const char* name;
        const Snapshot& (*board)();
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {"EMAIL beside USERS",
         &sampleBoard,
         {"flush USERS.TMP", "flush USERINDX.TMP", "flush EMAIL.TMP", "create SLIMROLL.JNL",
          "flush SLIMROLL.JNL", "flush .", "rename USERS.TMP USERS", "rename USERINDX.TMP USERINDX",
          "rename EMAIL.TMP EMAIL", "remove SLIMROLL.JNL", "flush ."}},
        {"EMAIL in a folder of its own",
         &sampleBoardWithMailElsewhere,
         {"flush USERS.TMP", "flush USERINDX.TMP", "flush MAIL/EMAIL.TMP", "create SLIMROLL.JNL",
          "flush SLIMROLL.JNL", "flush .", "rename USERS.TMP USERS", "rename USERINDX.TMP USERINDX",
          "rename MAIL/EMAIL.TMP MAIL/EMAIL", "flush MAIL", "remove SLIMROLL.JNL", "flush ."}},
    };
    const std::string slimroll = std::string(MORVALUX_BIN_DIR) + "/slimroll";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restoreSnapshot(board_, c.board());
        const std::string board = std::filesystem::canonical(board_).string();
        const std::string log = folder_.pathOf("strace.log");
        const std::string calls =
            "trace=fsync,fdatasync,openat,rename,renameat,renameat2,unlink,unlinkat";
        const Outcome run =
            runIn(board_, {"strace", "-f", "-y", "-o", log, "-e", calls, slimroll, "--yes"}, "");
        ASSERT_EQ(run.exitStatus, 0) << run.out;
        // Each call of the log as a step, its paths relative to the board.
        const auto inBoard = [&board](std::string path) {
            if (path == board)
                return std::string(".");
            if (path.starts_with(board + "/"))
                return path.substr(board.size() + 1);
            return path;
        };
        const auto quoted = [](const std::string& line, std::size_t from, std::size_t& end) {
            const std::size_t open = line.find('"', from);
            end = open == std::string::npos ? open : line.find('"', open + 1);
            return end == std::string::npos ? std::string() : line.substr(open + 1, end - open - 1);
        };
        std::vector<std::string> steps;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) {
            std::size_t end = 0;
            if (line.find("fsync(") != std::string::npos ||
                line.find("fdatasync(") != std::string::npos) {
                const std::size_t open = line.find('<');
                const std::size_t close = line.find('>', open);
                if (open != std::string::npos && close != std::string::npos)
                    steps.push_back("flush " + inBoard(line.substr(open + 1, close - open - 1)));
            } else if (line.find("rename") != std::string::npos) {
                const std::string from = quoted(line, line.find('('), end);
                steps.push_back("rename " + from + " " + quoted(line, end + 1, end));
            } else if (line.find("unlink") != std::string::npos &&
                       quoted(line, line.find('('), end) == "SLIMROLL.JNL") {
                steps.push_back("remove SLIMROLL.JNL");
            } else if (line.find("openat(") != std::string::npos &&
                       line.find("O_CREAT") != std::string::npos &&
                       quoted(line, line.find('('), end) == "SLIMROLL.JNL") {
                steps.push_back("create SLIMROLL.JNL");
            }
        }
        EXPECT_EQ(steps, c.steps);
    }
}

// libfiu's preload fails calls at random, short writes and reads included,
// which the seam cannot make.
TEST_F(RealDisk, LibfiuRandomFailures) {
    if (kSanitized)
        GTEST_SKIP() << "injection from outside runs against the normal build's programs";
    if (!onPath("fiu-run"))
        GTEST_SKIP() << "fiu-run (fiu-utils) is not installed";
    // Records move by pread and pwrite; read and write are the console's.
    const char* const kPoints[] = {"posix/io/rw/pwrite",  "posix/io/rw/pwrite/reduce",
                                   "posix/io/rw/pread",   "posix/io/rw/pread/reduce",
                                   "posix/io/rw/write",   "posix/io/rw/read",
                                   "posix/io/oc/open",    "posix/io/sync/fsync",
                                   "posix/io/dir/rename", "posix/io/dir/unlink"};
    int cases = 0;
    for (const Program& program : programs())
        for (const char* point : kPoints)
            for (const char* probability : {"0.05", "0.3"}) {
                // A write the system takes only in part is, for the record
                // layer, a full disk: the record stands as that prefix (101).
                // Rewriting in place, Linux never shortens a write to a
                // regular file, so only SLIMROLL's new files meet it for real.
                if (std::strstr(point, "write/reduce") != nullptr &&
                    program.tool.checkFinished == nullptr)
                    continue;
                SCOPED_TRACE(std::string(program.tool.title()) + " " + point + " " + probability);
                restoreSnapshot(board_, sampleBoard());
                const Snapshot before = takeSnapshot(board_);
                const Outcome run = runIn(
                    board_,
                    {"fiu-run", "-x", "-f", "", "-c",
                     std::string("enable_random name=") + point + ",probability=" + probability,
                     program.path},
                    "y\r");
                ++cases;
                const Verdict verdict =
                    check(program.tool, before, board_, run, Leftovers::UntilNextRun,
                          std::strcmp(point, "posix/io/rw/write") == 0);
                EXPECT_TRUE(verdict.ok()) << verdict.text() << run.out;
                expectFinishes(program, before, board_);
            }
    recordFigure("libfiu cases " + std::to_string(cases));
}

} // namespace
} // namespace mvx::reliability
