// The real-mode address space shared by serial driver and line layer: far pointers over 1 MiB.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace mvx {

// A segment:offset address as a real-mode program holds it.
struct FarPointer {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;

    // segment * 16 + offset; up to 0x10FFEF, which lies past the 1 MiB that
    // exists, so callers check it against the address space before use.
    constexpr std::uint32_t linear() const {
        return (static_cast<std::uint32_t>(segment) << 4) + offset;
    }
    constexpr bool isNull() const { return segment == 0 && offset == 0; }
    friend constexpr bool operator==(FarPointer, FarPointer) = default;
};

// The driver gets buffers only as far pointers, so both sides must see the
// same bytes behind an address; this is that memory.
class RealModeMemory {
public:
    static constexpr std::uint32_t kSize = 0x100000;

    static constexpr bool contains(FarPointer address) { return address.linear() < kSize; }

    // The bytes from address onward, at most count of them, cut at the end of
    // the address space (empty when the address lies outside it).
    std::span<std::uint8_t> bytesAt(FarPointer address, std::size_t count);
    std::span<const std::uint8_t> bytesAt(FarPointer address, std::size_t count) const;

    std::optional<std::uint8_t> byteAt(std::uint32_t linear) const;

    // Copies as much of bytes as fits before the end; returns the count stored.
    std::size_t store(FarPointer address, std::span<const std::uint8_t> bytes);

    void clear() { bytes_.fill(0); }

private:
    std::array<std::uint8_t, kSize> bytes_{};
};

// The one address space of this program.
RealModeMemory& lineMemory();

} // namespace mvx
