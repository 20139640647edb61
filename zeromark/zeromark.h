// ZEROMARK: sets every user's last-read pointers to zero and clears every newscan exclusion.
#pragma once

#include <string>
#include <vector>

namespace mvx {

class Console;
namespace program {
struct Tool;
}

// The whole tool: dialogue and pass over USERS in the current directory.
// Returns the exit status of a run that ends normally; a failed file or
// console operation ends the program with its code (stop-on-failure use).
int runZeromark(Console& console, const std::vector<std::string>& args);

namespace zeromark {
// The program's row: its name, run and help.
const program::Tool& tool();
} // namespace zeromark

} // namespace mvx
