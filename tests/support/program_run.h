// Running a built program as a child process, and a board folder's bytes and time stamps.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace mvx::test {

struct ProgramRun {
    int exitStatus = -1;   // the exit status, or 128 + the signal that ended it
    int signal = 0;        // the signal that ended it; 0 when it exited
    bool timedOut = false; // killed at the plan's time limit
    std::string out;       // standard output, and standard error too when merged
    std::string err;
};

// How a run is started beyond its folder and arguments.
struct RunPlan {
    // Standard input: input's bytes, or the file inputFrom names, or a
    // pseudo-terminal of this size with input typed at it, or closed.
    std::string input;
    std::string inputFrom;
    bool inputTerminal = false;
    int terminalColumns = 80;
    int terminalRows = 25;
    bool closeInput = false;

    std::string outputTo;    // a path such as /dev/full; empty: gathered into out
    bool mergeError = false; // standard error into out, in the order written
    bool closeOutput = false;
    // Standard output a pipe whose reader has gone before the program starts:
    // each write there fails as after `| head -1` has ended.
    bool outputReaderGone = false;
    bool closeError = false;

    // Changes to the test's own environment: "NAME=VALUE" sets, a bare
    // "NAME" removes. By default a test's fault and gate settings and
    // terminal do not reach the program.
    std::vector<std::string> environment{"MORVALUX_FAULT", "MORVALUX_GATE", "MORVALUX_CALL_COUNT",
                                         "TERM"};

    int asUser = -1; // a user (and group of the same number) to run as; root only
    // Past this the program is killed and the run says so: a hang ends the
    // test instead of stopping the suite.
    int timeLimitSeconds = 60;
};

// Runs argv in folder; argv[0] is a path, or a name looked up on PATH. On
// Windows a run has no signals (signal stays 0, a kill at the time limit
// leaves the status TerminateProcess gives), and a terminal on input or
// another user start nothing (exitStatus -1).
ProgramRun runProgram(const std::string& folder, const std::vector<std::string>& argv,
                      const RunPlan& plan = {});
// The same with input's bytes on standard input.
ProgramRun runProgram(const std::string& folder, const std::vector<std::string>& argv,
                      const std::string& input, RunPlan plan = {});

// The lines of a program's output, without their line ends.
std::vector<std::string> linesOf(const std::string& text);

// Every entry under folder with its bytes (links by target) and its time stamps, taken once the
// clock has passed them, read without touching any of them: on POSIX hosts the modification,
// change and access times (a folder's access time left out, since walking the tree moves it), on
// Windows, which keeps no change time and moves access times on reading, the last write time.
// Empty lock files, which the tools leave by design, are left out.
std::map<std::string, std::string> folderState(const std::string& folder);

// Returns once the file system's clock stands past every time stamp under folder (the folder's
// own included) that folderState compares, so that a change made from then on shows in one
// however soon it comes: a probe beside the folder is changed until its own stamp is the later.
// folderState does this first.
void letTheFileClockPass(const std::string& folder);

// A file's modification time to the host's finest unit, as text; empty when it has none.
std::string modificationTime(const std::string& path);

} // namespace mvx::test
