// Code page 437: each byte's Unicode character, UTF-8 encoding, and typed Unicode taken back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mvx::cp437 {

// The character the PC shows for byte b, control bytes included (0x01 is a
// smiling face, 0x7F a house); byte 0 shows as a space.
char32_t toUnicode(std::uint8_t b);

// Appends the UTF-8 form of one code point.
void appendUtf8(std::string& out, char32_t codePoint);

// The whole text as UTF-8, one screen character per byte.
std::string toUtf8(std::string_view cp437);

// The byte for a typed character: ASCII as it is, other characters only when
// code page 437 has them at 0x80 to 0xFF (the glyphs of the control bytes are
// not taken back, so a typed smiling face never acts as Ctrl-A).
std::optional<std::uint8_t> fromUnicode(char32_t codePoint);

} // namespace mvx::cp437
