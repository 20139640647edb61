// The packing run of SLIMROLL, from reading the configuration to the replaced user files.
#pragma once

#include "board_file_names.h"
#include "pack_record.h"

#include <optional>
#include <string>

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
//
// A preview (run.previewing()) is the same pass with every open, lock and check asked in a
// way that changes nothing: it makes no temporary, writes nothing and ends before the
// journal, its counts what the run would do. Its record, which it must be given, lists what
// the run would do, or the stop where the run would end and why.
[[nodiscard]] int packUserFile(program::Run& run, const UserFileNames& names, BoardLock& emailLock,
                               PackCounts& counts, PackRecord* record = nullptr);

// The named lock as the run takes it (run.takeLock); where stops is given, a refusal is
// listed there as a preview's stop.
[[nodiscard]] std::optional<int> takeBoardLock(program::Run& run, BoardLock& lock,
                                               const std::string& lockName, PackRecord* stops);

} // namespace mvx::slimroll
