// The one way out of a tool.
#include "program_end.h"

namespace mvx {
namespace {

ProgramOutput* active = nullptr;

} // namespace

void setProgramOutput(ProgramOutput* output) {
    active = output;
}
ProgramOutput* programOutput() {
    return active;
}

void endProgram(int status) {
    if (active != nullptr)
        active->deliverPending();
    throw ProgramEnd{status};
}

} // namespace mvx
