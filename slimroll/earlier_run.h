// Settling what an earlier SLIMROLL run left: finishing its replacement, or clearing its
// temporaries.
#pragma once

#include "slimroll_paths.h"
#include "step_status.h"

#include <optional>
#include <string>

namespace mvx {

class Console;

// Done at every start, before the prompt, by the run that holds the board's
// locks. A valid journal whose files are all as it recorded them is carried
// out to the end and said so on the screen; one whose files changed stops
// the run (status 4) with a line per file, changing nothing. A missing or
// never-completed journal means the temporaries are thrown away: those in the
// folder of USERS, and EMAIL.TMP in the e-mail folder when the configuration
// could be read (emailDir). Answers an exit status when the run cannot go on.
std::optional<int> settleEarlierRun(Console& console, const UserFileNames& names,
                                    const std::optional<std::string>& emailDir);

} // namespace mvx
