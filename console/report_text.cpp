// The report line's sanitizer: UTF-8 decoded one character at a time.
#include "report_text.h"

#include "cp437.h"

#include <cstdint>

namespace mvx {
namespace {

// The length of the UTF-8 sequence its first byte starts, 0 for a byte that starts none.
std::size_t sequenceLength(std::uint8_t first) {
    if (first < 0x80)
        return 1;
    if ((first & 0xE0) == 0xC0)
        return 2;
    if ((first & 0xF0) == 0xE0)
        return 3;
    if ((first & 0xF8) == 0xF0)
        return 4;
    return 0;
}

// One character from text at i, or nothing when the bytes there are not
// UTF-8 (overlong forms, surrogates and code points past Unicode included).
bool decode(std::string_view text, std::size_t& i, char32_t& codePoint) {
    const auto first = static_cast<std::uint8_t>(text[i]);
    const std::size_t length = sequenceLength(first);
    if (length == 0 || i + length > text.size()) {
        ++i;
        return false;
    }
    static constexpr std::uint8_t kLead[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    char32_t value = first & kLead[length];
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<std::uint8_t>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
            ++i;
            return false;
        }
        value = (value << 6) | (next & 0x3F);
    }
    i += length;
    if (value < kLeast[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return false;
    codePoint = value;
    return true;
}

bool isControl(char32_t codePoint) {
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
}

} // namespace

std::string reportText(std::string_view utf8, bool localeIsUtf8) {
    std::string safe;
    safe.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t codePoint = 0;
        if (!decode(utf8, i, codePoint) || (isControl(codePoint) && codePoint != '\n') ||
            (!localeIsUtf8 && codePoint > 0x7F)) {
            safe += '?';
            continue;
        }
        cp437::appendUtf8(safe, codePoint);
    }
    return safe;
}

} // namespace mvx
