// TOLLSET's program entry: the line hooks, the host console, then the tool.
#include "break_key.h"
#include "console.h"
#include "host_console.h"
#include "line_hooks.h"
#include "program_end.h"
#include "system_calls.h"
#include "tollset.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    mvx::sys::installFaultsFromEnvironment();
    mvx::installBreakHandler();
    mvx::bindLineHooks();
    const std::vector<std::string> args(argv + 1, argv + argc);
    auto device = mvx::openHostConsole();
    mvx::Console console(*device);
    mvx::endProgram(mvx::runTollset(console, args));
}
