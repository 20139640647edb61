// Output the program meant to show or deliver and could not: standard output or error on a full
// disk, a descriptor closed when the program started, a reader that went away.
//
// A run does not stop halfway for it (but ZEROMARK, whose every screen
// operation is checked): it finishes or stops as it would have, and the
// program's end tells a script that what it wrote was lost.
#pragma once

#include <cstdint>

namespace mvx {

enum class OutputStream : std::uint8_t { Output, Error };

struct OutputLoss {
    bool lost = false;       // something meant for standard output or error is gone
    bool errorLost = false;  // standard error itself: no line can say so
    bool readerGone = false; // a pipe whose reader went away, which wants no line
    std::uint16_t code = 0;  // the DOS code of the first failed write
};

// The first failure sets the code; every one adds to what is known.
void noteOutputLost(OutputStream stream, std::uint16_t dosCode, bool readerGone);
const OutputLoss& outputLoss();
// For a new run in the same process (the tests).
void forgetOutputLoss();

} // namespace mvx
