// The three ways a tool's run is answered, for the tests that try each: at the prompt, by --yes,
// and its preview.
#pragma once

#include "tool.h"

namespace mvx::test {

struct RunMode {
    const char* name;
    program::ToolOptions options;
    // As the run context's rule has it: a run read by a script, not by an operator.
    [[nodiscard]] bool scripted() const { return options.yes || options.dryRun; }
};

inline const RunMode kRunModes[] = {
    {"at the prompt", {}},
    {"--yes", {true, false, {}}},
    {"--dry-run", {false, true, {}}},
};

} // namespace mvx::test
