// The report line's sanitizer: UTF-8 decoded one character at a time.
#include "report_text.h"

#include "cp437.h"

#include <cstdint>
#include <vector>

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

// The bytes of text that a terminal would act on or cannot show: control characters, and bytes
// that are not UTF-8. Each stands as a byte count of its own (1 for anything that is not UTF-8).
struct Piece {
    std::string_view bytes;
    bool escaped = false;
};

std::vector<Piece> piecesOf(std::string_view text) {
    std::vector<Piece> pieces;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        char32_t codePoint = 0;
        const bool character = decode(text, i, codePoint);
        pieces.push_back({text.substr(start, i - start), !character || isControl(codePoint)});
    }
    return pieces;
}

void appendEscaped(std::string& out, std::string_view bytes) {
    for (const char c : bytes) {
        switch (c) {
        case '\a':
            out += "\\a";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\v':
            out += "\\v";
            break;
        default: {
            const auto byte = static_cast<std::uint8_t>(c);
            out += '\\';
            out += static_cast<char>('0' + (byte >> 6));
            out += static_cast<char>('0' + ((byte >> 3) & 7));
            out += static_cast<char>('0' + (byte & 7));
        }
        }
    }
}

} // namespace

std::string quotedName(std::string_view name) {
    const std::vector<Piece> pieces = piecesOf(name);
    bool escapes = false;
    for (const Piece& piece : pieces)
        escapes = escapes || piece.escaped;
    const bool singleQuote = name.find('\'') != std::string_view::npos;
    if (!escapes && !singleQuote)
        return "'" + std::string(name) + "'";
    if (!escapes && name.find_first_of("\"\\$`") == std::string_view::npos)
        return "\"" + std::string(name) + "\"";
    // Quoted runs, a single quote as \' between them, and what must be escaped as $'...'.
    std::string out;
    bool inQuotes = false;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const Piece& piece = pieces[k];
        if (piece.escaped) {
            if (inQuotes)
                out += '\'';
            inQuotes = false;
            out += "$'";
            for (; k < pieces.size() && pieces[k].escaped; ++k)
                appendEscaped(out, pieces[k].bytes);
            --k;
            out += '\'';
        } else if (piece.bytes == "'") {
            if (inQuotes)
                out += '\'';
            inQuotes = false;
            out += "\\'";
        } else {
            if (!inQuotes)
                out += '\'';
            inQuotes = true;
            out += piece.bytes;
        }
    }
    if (inQuotes)
        out += '\'';
    return out;
}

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
