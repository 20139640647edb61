// boardcheck: the read-only check of a board folder, its report and diff, and the program's run.
#pragma once

#include "finding.h"
#include "system_calls.h"
#include "tool.h"

#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace mvx::boardcheck {

// boardcheck's own exit statuses, as --help lists them (with every program's).
std::span<const program::ExitStatus> exitStatuses();

// Every check, over the board in the current directory, for the running user or, when as is
// given, for that user. Opens files for reading only; creates, renames, removes and locks
// nothing.
Findings checkBoard(const sys::UserIdentity* as = nullptr);

// The whole program: the command line (without the program name), output
// and messages; the JSON document goes to json when it is given, otherwise to
// out. Gives the exit status.
int runBoardcheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  std::ostream* json = nullptr);

} // namespace mvx::boardcheck
