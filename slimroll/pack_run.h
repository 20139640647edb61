// The packing run of SLIMROLL, from reading the configuration to the replaced user files.
#pragma once

#include "slimroll_paths.h"

namespace mvx {

class Console;

// Copies USERS without its deleted users, builds USERINDX and a renumbered
// EMAIL, all under temporary names, flushes them, commits with the journal
// and renames them into place. Answers the exit status (slimroll.h).
int packUserFile(Console& console, const UserFileNames& names);

} // namespace mvx
