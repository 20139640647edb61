// AreaDirRecord and FileRecord: the area lists AREADIR.1 to AREADIR.5 and the per-area file lists.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace mvx {

struct AreaDirRecord {
    static constexpr std::size_t kSize = 239;
    static constexpr std::size_t kAreaNameOffset = 0; // counted string, no capacity relied on
    std::array<std::uint8_t, kSize> bytes{};
};

struct FileRecord {
    static constexpr std::size_t kSize = 261;
    static constexpr std::size_t kCostOffset = 111; // 16-bit signed, points
    static constexpr std::size_t kSizeOffset = 113; // 32-bit signed, bytes
    std::array<std::uint8_t, kSize> bytes{};
};

static_assert(FileRecord::kCostOffset + 2 == FileRecord::kSizeOffset);
static_assert(FileRecord::kSizeOffset + 4 + 144 == FileRecord::kSize);

// The area's name as the length byte gives it, but never past the record's end.
std::string areaName(const AreaDirRecord& record);
std::int32_t fileSizeOf(const FileRecord& record);
std::int16_t costOf(const FileRecord& record);
void setCost(FileRecord& record, std::int16_t cost);

} // namespace mvx
