// Settling what an earlier SLIMROLL run left: finishing or undoing its replacement, or clearing
// its temporaries; and the look at it that decides, shared by the run and its preview.
#pragma once

#include "board_file_names.h"
#include "pack_record.h"
#include "replacement.h"
#include "step_status.h"

#include <optional>
#include <string>
#include <vector>

namespace mvx::program {
class Run;
} // namespace mvx::program

namespace mvx::slimroll {

// What the start of a run finds of an earlier run, and what it will do.
struct EarlierRun {
    enum class Kind : std::uint8_t {
        None,   // nothing left, or leftovers to remove
        Settle, // a replacement to finish or to undo (plan.way)
        Stop,   // status 4: the reasons say why, nothing is renamed
        Failed, // status 3: a leftover cannot be removed (failure)
    };
    Kind kind = Kind::None;
    SettlingPlan plan;
    std::vector<std::string> leftovers; // temporaries of a run that never reached its journal
    std::vector<std::string> reasons;   // the lines of a stop, as the run tells them
    program::StepFailure failure;       // what failed, or would fail, for Failed and for Stop
};

// Looks at the journal, the files and the leftovers, changing nothing; the
// mail folder is the one CONFIG.BBS names when it can be read (emailDir).
EarlierRun lookAtEarlierRun(const UserFileNames& names, const std::optional<std::string>& emailDir);

// The line that ends a stop, telling the operator what to read.
std::string journalKeptLine();
// The line of a failure of the start's removal of leftovers.
std::string leftoverFailureLine(const program::StepFailure& failure);

// Done at every start, before the prompt, by the run that holds the board's
// locks: carries out what lookAtEarlierRun decided, and says so on the
// screen. Answers an exit status when the run cannot go on.
// What it settled is added to record. A preview changes nothing: it lists in
// record what the start would settle, or where it would stop, and goes no
// further than a settling to be done (status 0).
[[nodiscard]] std::optional<int> settleEarlierRun(program::Run& run, const UserFileNames& names,
                                                  const std::optional<std::string>& emailDir,
                                                  PackRecord* record = nullptr);

} // namespace mvx::slimroll
