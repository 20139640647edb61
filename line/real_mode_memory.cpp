// The shared real-mode address space: bounded access by far pointer.
#include "real_mode_memory.h"

#include <algorithm>

namespace mvx {

// contains makes start smaller than kSize, so the subtraction cannot wrap. FFFF:0000 is linear
// 0xFFFF0, so a request for 100 bytes there gets the last 16.
std::span<std::uint8_t> RealModeMemory::bytesAt(FarPointer address, std::size_t count) {
    if (!contains(address))
        return {};
    const std::uint32_t start = address.linear();
    return std::span<std::uint8_t>(bytes_).subspan(start,
                                                   std::min<std::size_t>(count, kSize - start));
}

std::span<const std::uint8_t> RealModeMemory::bytesAt(FarPointer address, std::size_t count) const {
    if (!contains(address))
        return {};
    const std::uint32_t start = address.linear();
    return std::span<const std::uint8_t>(bytes_).subspan(
        start, std::min<std::size_t>(count, kSize - start));
}

std::optional<std::uint8_t> RealModeMemory::byteAt(std::uint32_t linear) const {
    if (linear >= kSize)
        return std::nullopt;
    return bytes_[linear];
}

// The target may be shorter than bytes, so its size limits the copy; an address outside the memory
// stores nothing and returns 0.
std::size_t RealModeMemory::store(FarPointer address, std::span<const std::uint8_t> bytes) {
    const auto target = bytesAt(address, bytes.size());
    std::copy_n(bytes.begin(), target.size(), target.begin());
    return target.size();
}

// Static storage also keeps the 1 MiB array off the stack.
RealModeMemory& lineMemory() {
    static RealModeMemory memory;
    return memory;
}

} // namespace mvx
