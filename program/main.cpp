// The main of every program, compiled once per program: MORVALUX_TOOL names the tool's namespace.
#include "tool_main.h"

namespace mvx::MORVALUX_TOOL {
const program::Tool& tool();
}

int main(int argc, char** argv) {
    return mvx::program::runProgram(mvx::MORVALUX_TOOL::tool(), argc, argv);
}
