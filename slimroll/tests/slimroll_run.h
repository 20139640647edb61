// SLIMROLL run for a test in a run context as the program frame makes one, with the test's
// options, and the report it leaves.
#pragma once

#include "run.h"
#include "slimroll.h"
#include "tool.h"

#include <string>
#include <utility>
#include <vector>

namespace mvx::test {

// The options of a run at the prompt with the folder arguments given.
inline program::ToolOptions slimrollOptions(std::vector<std::string> args = {}) {
    program::ToolOptions options;
    options.operands = std::move(args);
    return options;
}

// One run; its report goes to report when one is given.
inline int runSlimrollWith(Console& console, const program::ToolOptions& options,
                           program::RunReport* report = nullptr) {
    program::Run run(console, options);
    const int status = slimroll::runSlimroll(run);
    if (report != nullptr)
        *report = run.takeReport();
    return status;
}

// SLIMROLL at the prompt, as an operator starts it with no option.
inline int slimrollAtPrompt(Console& console) {
    return runSlimrollWith(console, slimrollOptions());
}

} // namespace mvx::test
