// The libFuzzer entry of one tool's target; FUZZ_TOOL names the tool's program.
#include "fuzz_board.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const mvx::fuzz::ToolUnderTest& tool = mvx::reliability::toolUnderTest(FUZZ_TOOL);
    mvx::fuzz::fuzzOne(tool, data, size);
    return 0;
}
