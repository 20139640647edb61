// Compact JSON output: structure punctuation, and strings escaped and checked as UTF-8.
#include "json_writer.h"

#include <cstdio>

namespace mvx {
namespace {

// The length of the valid UTF-8 sequence at text[i], or 0 when the bytes
// there are not one (a stray continuation byte, an overlong form, a
// surrogate, a code point beyond U+10FFFF, a sequence cut short).
std::size_t utf8Length(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    char32_t lowest = 0;
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        lowest = 0x80;
        value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        lowest = 0x800;
        value = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        lowest = 0x10000;
        value = lead & 0x07u;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0u) != 0x80u)
            return 0;
        value = (value << 6) | (byte(i + k) & 0x3Fu);
    }
    if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

void JsonWriter::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!started_.empty()) {
        if (started_.back())
            out_ += ',';
        started_.back() = true;
    }
}

void JsonWriter::beginObject() {
    beforeValue();
    out_ += '{';
    started_.push_back(false);
}

void JsonWriter::endObject() {
    out_ += '}';
    started_.pop_back();
}

void JsonWriter::beginArray() {
    beforeValue();
    out_ += '[';
    started_.push_back(false);
}

void JsonWriter::endArray() {
    out_ += ']';
    started_.pop_back();
}

void JsonWriter::key(std::string_view name) {
    beforeValue();
    quoted(name);
    out_ += ':';
    afterKey_ = true;
}

void JsonWriter::string(std::string_view text) {
    beforeValue();
    quoted(text);
}

void JsonWriter::number(std::int64_t value) {
    beforeValue();
    out_ += std::to_string(value);
}

void JsonWriter::boolean(bool value) {
    beforeValue();
    out_ += value ? "true" : "false";
}

void JsonWriter::null() {
    beforeValue();
    out_ += "null";
}

void JsonWriter::object(const JsonMembers& members) {
    beginObject();
    for (const JsonMember& member : members) {
        key(member.name);
        if (const auto* number = std::get_if<std::int64_t>(&member.value))
            this->number(*number);
        else if (const auto* text = std::get_if<std::string>(&member.value))
            string(*text);
        else
            boolean(std::get<bool>(member.value));
    }
    endObject();
}

void JsonWriter::quoted(std::string_view text) {
    out_ += '"';
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out_ += '\\';
            out_ += static_cast<char>(c);
        } else if (c == '\n') {
            out_ += "\\n";
        } else if (c == '\r') {
            out_ += "\\r";
        } else if (c == '\t') {
            out_ += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[7];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", c);
            out_ += escaped;
        } else if (c < 0x80) {
            out_ += static_cast<char>(c);
        } else if (const std::size_t length = utf8Length(text, i); length != 0) {
            // The C1 controls (U+0080 to U+009F) are escaped as the C0 ones are, so that
            // no control character of any kind stands in a document as it is.
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (c == 0xC2 && next < 0xA0) {
                char escaped[7];
                std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(next));
                out_ += escaped;
                i += length;
                continue;
            }
            out_.append(text.substr(i, length));
            i += length;
            continue;
        } else {
            out_ += "\\uFFFD";
        }
        ++i;
    }
    out_ += '"';
}

} // namespace mvx
