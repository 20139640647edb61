// The main of every program, compiled once per program: MORVALUX_TOOL names the tool's namespace.
#include "system_calls.h"
#include "tool_main.h"

namespace mvx::MORVALUX_TOOL {
const program::Tool& tool();
}

int main(int argc, char** argv) {
    // In UTF-8 on every host, so that a folder named in any script is found.
    return mvx::program::runProgram(mvx::MORVALUX_TOOL::tool(), argc,
                                    mvx::sys::programArguments(argc, argv));
}
