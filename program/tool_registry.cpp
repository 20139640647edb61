// The registry: one row per tool.
#include "tool_registry.h"

#include "slimroll.h"
#include "tollset.h"
#include "zeromark.h"

namespace mvx::program {

std::span<const Tool* const> registeredTools() {
    static const Tool* const kTools[] = {
        &zeromark::tool(),
        &tollset::tool(),
        &slimroll::tool(),
    };
    return kTools;
}

const Tool* findTool(std::string_view name) {
    for (const Tool* tool : registeredTools())
        if (tool->name == name)
            return tool;
    return nullptr;
}

} // namespace mvx::program
