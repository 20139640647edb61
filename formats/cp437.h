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

// A name the board keeps (a folder of CONFIG.BBS, a path of an area list), spelt as the host
// spells names: bytes below 0x80 as they are, every other byte as the UTF-8 of its character.
std::string hostName(std::string_view boardName);

// A name typed on the host (UTF-8) in the board's bytes: ASCII as it is, every other character
// as its byte of 0x80 to 0xFF. None when the text is not UTF-8 or holds a character that code
// page 437 lacks, since no board could name it.
std::optional<std::string> boardName(std::string_view hostText);

} // namespace mvx::cp437
