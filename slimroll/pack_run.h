// The packing run of SLIMROLL, from reading the configuration to the replaced user files.
#pragma once

#include "board_file_names.h"
#include "pack_preview.h"

namespace mvx {
class BoardLock;
} // namespace mvx

namespace mvx::program {
class Run;
} // namespace mvx::program

namespace mvx::slimroll {

// Copies USERS without its deleted users, builds USERINDX and a renumbered
// EMAIL, all under temporary names, flushes them, commits with the journal
// and renames them into place. Takes the lock of the e-mail folder when the
// start could not. Answers the exit status (slimroll.h); counts tell what a
// finished run did, and record, when given, the users dropped and moved and
// the mail renumbered (so only once the run is finished).
[[nodiscard]] int packUserFile(program::Run& run, const UserFileNames& names, BoardLock& emailLock,
                               PackCounts& counts, PackRecord* record = nullptr);

} // namespace mvx::slimroll
