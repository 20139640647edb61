// Every tool of the project, for what works on all of them: the tests, the sweeps, the fuzz replay.
//
// A program links only its own tool (its main names it); this list links
// them all. Its rows are made from MORVALUX_TOOLS in the root CMakeLists.txt.
#pragma once

#include "tool.h"

#include <span>
#include <string_view>

namespace mvx::program {

std::span<const Tool* const> registeredTools();

// The tool of that program name; null when there is none.
const Tool* findTool(std::string_view name);

} // namespace mvx::program
