// The one way out of a tool.
#include "program_end.h"

#include "console.h"

namespace mvx {
namespace {

Console* active = nullptr;

} // namespace

void setActiveConsole(Console* console) {
    active = console;
}
Console* activeConsole() {
    return active;
}

void endProgram(int status) {
    if (active != nullptr)
        active->device().flush();
    throw ProgramEnd{status};
}

} // namespace mvx
