// Running a built program in a board folder, and a board folder's bytes and time stamps.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace mvx::test {

struct ProgramRun {
    int exitStatus = -1; // or 128 + signal
    std::string out;
    std::string err;
};

// Runs argv (argv[0] a path) in folder with input on standard input, no
// fault settings and no terminal; the files for the streams go beside folder,
// named after it.
ProgramRun runProgram(const std::string& folder, const std::vector<std::string>& argv,
                      const std::string& input);

// Where a run's standard output or error goes instead of a file of its own.
struct StreamPlan {
    std::string outputTo; // a path such as /dev/full; empty: a file read back into out
    bool closeOutput = false;
    bool closeError = false;
};
ProgramRun runProgram(const std::string& folder, const std::vector<std::string>& argv,
                      const std::string& input, const StreamPlan& streams);

// Every entry under folder with its bytes (links by target) and its
// modification, change and access times (a folder's access time left out,
// since walking the tree moves it), read without touching any of them.
// Empty lock files, which the tools leave by design, are left out.
std::map<std::string, std::string> folderState(const std::string& folder);

} // namespace mvx::test
