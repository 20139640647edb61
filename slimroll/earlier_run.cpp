// Finishing or discarding the work of an earlier run, at start.
#include "earlier_run.h"

#include "break_key.h"
#include "console.h"
#include "replacement_journal.h"
#include "slimroll.h"

namespace mvx {
namespace {

constexpr const char* kFinishedNote =
    "Finished replacing the user files packed by an earlier, interrupted run.";
constexpr const char* kRunAgain = "Run SLIMROLL again to finish.";
constexpr const char* kNothingChanged = "Nothing was changed.";

} // namespace

std::optional<int> settleEarlierRun(Console& console, const UserFileNames& names) {
    StepFailure failure;
    std::vector<Replacement> replacements;
    switch (readJournal(names.journal, replacements, failure)) {
    case JournalState::Unread:
        reportFailure(console, failure, kRunAgain);
        return slimroll::kUnfinished;
    case JournalState::Valid: {
        holdBreak(true);
        const bool done =
            carryOutReplacements(replacements, failure) && removeJournal(names.journal, failure);
        holdBreak(false);
        if (!done) {
            reportFailure(console, failure, kRunAgain);
            return slimroll::kUnfinished;
        }
        reportLine(console, kFinishedNote);
        console.lineEnd();
        return std::nullopt;
    }
    case JournalState::Invalid:
    case JournalState::Absent:
        break;
    }
    // The commit point was never reached: the old files stand, and whatever
    // the temporaries hold is of no use. The journal goes last, so that an
    // interruption here leaves the same verdict for the next start.
    if (!eraseLeftover(names.usersTemp, failure) || !eraseLeftover(names.indexTemp, failure) ||
        !eraseLeftover(names.journal, failure)) {
        reportFailure(console, failure, kNothingChanged);
        return slimroll::kFailed;
    }
    return std::nullopt;
}

} // namespace mvx
