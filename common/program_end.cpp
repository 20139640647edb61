// The one way out of a tool.
#include "program_end.h"

#include "console.h"

#include <cstdlib>

namespace mvx {
namespace {

Console* active = nullptr;
FinalExit finalStep = nullptr;

} // namespace

void setActiveConsole(Console* console) {
    active = console;
}
Console* activeConsole() {
    return active;
}
void setFinalExit(FinalExit finalExit) {
    finalStep = finalExit;
}

void endProgram(int status) {
    if (active != nullptr) {
        active->device().flush();
        active->device().restore();
    }
    if (finalStep != nullptr)
        finalStep(status);
    std::exit(status);
}

} // namespace mvx
