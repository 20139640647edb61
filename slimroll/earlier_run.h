// Settling what an earlier SLIMROLL run left: finishing its replacement, or clearing its
// temporaries.
#pragma once

#include "slimroll_paths.h"
#include "step_status.h"

#include <optional>

namespace mvx {

class Console;

// Done at every start, before the prompt. A valid journal is carried out to
// the end and said so on the screen; a missing or never-completed one means
// the temporaries in the folder of USERS are thrown away. Answers an exit
// status when the run cannot go on, otherwise nothing.
std::optional<int> settleEarlierRun(Console& console, const UserFileNames& names);

} // namespace mvx
