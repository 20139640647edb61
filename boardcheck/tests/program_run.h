// Running a built program in a folder with given input, its output and status gathered.
#pragma once

#include <string>
#include <vector>

namespace mvx::test {

struct ProgramRun {
    int status = -1; // the exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;
};

// Runs argv (argv[0] a path) in folder, with input on standard input and
// without the fault-injection and terminal variables of the test's
// environment, nor those named in unset. The locale is LANG=C.UTF-8 alone
// unless set ("NAME=VALUE" entries) says otherwise.
ProgramRun runProgram(const std::vector<std::string>& argv, const std::string& folder,
                      const std::string& input = {}, const std::vector<std::string>& unset = {},
                      const std::vector<std::string>& set = {});

// The lines of a program's output, without their line ends.
std::vector<std::string> linesOf(const std::string& text);

} // namespace mvx::test
