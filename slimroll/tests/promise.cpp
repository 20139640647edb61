// SLIMROLL's promise to the board, as the reliability tests hold it: the user set as it was or
// wholly packed, and after a failed run a next start that finishes the pack.
#include "board_check.h"
#include "sample_board.h"

namespace mvx::slimroll {
namespace {

reliability::Verdict checkRun(const reliability::Snapshot& before,
                              const reliability::Snapshot& after, const reliability::RunEnd& end,
                              reliability::Leftovers leftovers) {
    return reliability::checkSlimroll(before, after, end, leftovers);
}

reliability::Verdict checkFinished(const reliability::Snapshot& before,
                                   const reliability::Snapshot& after) {
    reliability::Verdict verdict;
    if (!(reliability::userSetOf(after, {}) ==
          reliability::packedSet(reliability::userSetOf(before, {}))))
        verdict.add("USERS, USERINDX and EMAIL are not the packed set of the original board");
    return verdict;
}

} // namespace

reliability::Promise promise() {
    return {checkRun, checkFinished};
}

} // namespace mvx::slimroll
