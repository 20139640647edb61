// The child's side of every run: the same start whether its streams are files or a terminal.
#pragma once

#include <string>
#include <vector>

namespace mvx::test {

// In a forked child whose standard streams are in place: moves to folder
// (empty: stays), becomes asUser (-1: stays), gives the signals back as a
// shell leaves them to a job (no handlers, nothing ignored or blocked),
// changes the environment ("NAME=VALUE" sets, a bare "NAME" removes; all of
// it first when fromEmpty) and executes argv, argv[0] a path or a name on
// PATH. A start that fails ends the child with a status of its own: 120 the
// folder, 121 the user, 127 the program.
[[noreturn]] void execProgram(const std::string& folder, const std::vector<std::string>& argv,
                              const std::vector<std::string>& environment, bool fromEmpty,
                              int asUser);

} // namespace mvx::test
