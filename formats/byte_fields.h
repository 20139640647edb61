// Little-endian integers and counted strings read from and written into record bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mvx {

inline std::int16_t readInt16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    const auto value = static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
    return static_cast<std::int16_t>(value);
}

inline void writeInt16(std::span<std::uint8_t> bytes, std::size_t offset, std::int16_t value) {
    const auto raw = static_cast<std::uint16_t>(value);
    bytes[offset] = static_cast<std::uint8_t>(raw & 0xFF);
    bytes[offset + 1] = static_cast<std::uint8_t>(raw >> 8);
}

inline std::int32_t readInt32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    const std::uint32_t value = static_cast<std::uint32_t>(bytes[offset]) |
                                (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
                                (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) |
                                (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
    return static_cast<std::int32_t>(value);
}

inline void writeInt32(std::span<std::uint8_t> bytes, std::size_t offset, std::int32_t value) {
    const auto raw = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>((raw >> (8 * i)) & 0xFF);
}

// An unsigned little-endian integer of width bytes (at most 8) at offset.
inline std::uint64_t readLittleEndian(std::span<const std::uint8_t> bytes, std::size_t offset,
                                      std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value |= static_cast<std::uint64_t>(bytes[offset + i]) << (8 * i);
    return value;
}

inline void appendLittleEndian(std::vector<std::uint8_t>& out, std::uint64_t value,
                               std::size_t width) {
    for (std::size_t i = 0; i < width; ++i)
        out.push_back(static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF));
}

// The text of a counted string at offset: its length byte, then that many
// characters. capacity limits the text to the characters the field holds;
// the record's end limits it too, so a length byte never reads past the record.
inline std::string readCountedString(std::span<const std::uint8_t> bytes, std::size_t offset,
                                     std::size_t capacity) {
    if (offset >= bytes.size())
        return {};
    std::size_t length = std::min<std::size_t>(bytes[offset], capacity);
    length = std::min(length, bytes.size() - offset - 1);
    return std::string(reinterpret_cast<const char*>(bytes.data() + offset + 1), length);
}

// Stores text as a counted string of the given capacity; the bytes behind the
// text are left as they were.
inline void writeCountedString(std::span<std::uint8_t> bytes, std::size_t offset,
                               std::size_t capacity, std::string_view text) {
    const std::size_t length = std::min(text.size(), capacity);
    bytes[offset] = static_cast<std::uint8_t>(length);
    std::copy_n(reinterpret_cast<const std::uint8_t*>(text.data()), length,
                bytes.begin() + static_cast<std::ptrdiff_t>(offset + 1));
}

} // namespace mvx
