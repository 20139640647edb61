// The one main of every program: its command line first, then the tool on the host's console.
#pragma once

#include "run.h"
#include "tool.h"

namespace mvx::program {

// --help, --version and a refused command line are answered before anything
// is opened or the terminal touched. Otherwise the fault settings of a test
// build, the break key, the host console and the tool's run; however the run
// ends, the console's output is delivered and the terminal put back, and the
// exit status is returned.
[[nodiscard]] int runProgram(const Tool& tool, int argc, char** argv);

// The tool's set-up and run on a console as its program makes them, giving
// the exit status however the run ends; the report the run left goes to
// report when one is given, of a run that ended the program as well.
[[nodiscard]] int runTool(const Tool& tool, Console& console, const ToolOptions& options = {},
                          RunReport* report = nullptr);

} // namespace mvx::program
