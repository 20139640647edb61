// TOLLSET's promise to the board, as the reliability tests hold it: each cost set by the formula
// or left as it was, nothing else.
#include "board_check.h"
#include "sample_board.h"

namespace mvx::tollset {
namespace {

reliability::Verdict checkRun(const reliability::Snapshot& before,
                              const reliability::Snapshot& after, const reliability::RunEnd& end,
                              reliability::Leftovers) {
    return reliability::checkTollset(before, after, end);
}

} // namespace

reliability::Promise promise() {
    return {checkRun, nullptr};
}

} // namespace mvx::tollset
