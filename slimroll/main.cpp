// SLIMROLL's program entry: the host console, then the tool.
#include "break_key.h"
#include "console.h"
#include "host_console.h"
#include "program_end.h"
#include "slimroll.h"
#include "system_calls.h"

#include <string>
#include <vector>

// Installs the faults from the environment and the break handler before opening the console, then
// runs the tool on the arguments after the program name.
int main(int argc, char** argv) {
    mvx::sys::installFaultsFromEnvironment();
    mvx::installBreakHandler();
    const std::vector<std::string> args(argv + 1, argv + argc);
    auto device = mvx::openHostConsole();
    mvx::Console console(*device);
    mvx::endProgram(mvx::runSlimroll(console, args));
}
