// The program-wide record of lost output.
#include "output_loss.h"

namespace mvx {
namespace {

// Gathers write failures in one shared record, read by reference until it is reset.
OutputLoss loss;

} // namespace

void noteOutputLost(OutputStream stream, std::uint16_t dosCode, bool readerGone) {
    // Tested before the flag is raised, or the first code would never be kept.
    if (!loss.lost)
        loss.code = dosCode;
    loss.lost = true;
    loss.errorLost = loss.errorLost || stream == OutputStream::Error;
    loss.readerGone = loss.readerGone || readerGone;
}

const OutputLoss& outputLoss() {
    return loss;
}

void forgetOutputLoss() {
    loss = OutputLoss{};
}

} // namespace mvx
