// ZEROMARK's promise to the board, as the reliability tests hold it: USERS records reset whole or
// untouched, nothing else.
#include "board_check.h"
#include "sample_board.h"

namespace mvx::zeromark {
namespace {

reliability::Verdict checkRun(const reliability::Snapshot& before,
                              const reliability::Snapshot& after, const reliability::RunEnd& end,
                              reliability::Leftovers) {
    return reliability::checkZeromark(before, after, end);
}

} // namespace

reliability::Promise promise() {
    return {checkRun, nullptr};
}

} // namespace mvx::zeromark
