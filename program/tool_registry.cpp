// The registry: one row per tool, in the order of MORVALUX_TOOLS (the root CMakeLists.txt).
#include "tool_registry.h"

#include "registered_tools.h"

namespace mvx::program {

std::span<const Tool* const> registeredTools() {
    return registeredToolRows();
}

const Tool* findTool(std::string_view name) {
    for (const Tool* tool : registeredTools())
        if (tool->name == name)
            return tool;
    return nullptr;
}

} // namespace mvx::program
