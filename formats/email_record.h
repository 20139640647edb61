// EmailRecord: one record of EMAIL, of which only the user number is the tools' concern.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace mvx {

struct EmailRecord {
    static constexpr std::size_t kSize = 84;
    static constexpr std::size_t kUserNumberOffset = 78; // 16-bit signed
    std::array<std::uint8_t, kSize> bytes{};
};

static_assert(EmailRecord::kUserNumberOffset + 2 + 4 == EmailRecord::kSize);

std::int16_t userNumberOf(const EmailRecord& record);
void setUserNumber(EmailRecord& record, std::int16_t number);

} // namespace mvx
