// ZEROMARK: sets every user's last-read pointers to zero and clears every newscan exclusion.
#pragma once

#include "tool.h"

namespace mvx::zeromark {

// The whole tool: dialogue and pass over USERS in the current directory.
// Returns the exit status of a run that ends normally; a failed file or
// console operation ends the program with its code (stop-on-failure use).
// With --yes the prompt is answered and a summary left for the program;
// with --dry-run the same pass only reads USERS, and lists the users to reset.
[[nodiscard]] int runZeromark(program::Run& run);

// The program's row: its name, run and help.
const program::Tool& tool();

} // namespace mvx::zeromark
