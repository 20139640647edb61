// The libFuzzer entry of one tool's target; FUZZ_TOOL names the tool.
#include "fuzz_board.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mvx::fuzz::fuzzOne(mvx::reliability::Tool::FUZZ_TOOL, data, size);
    return 0;
}
