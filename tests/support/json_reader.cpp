// The strict JSON reader: recursive descent over the bytes, every rule of the grammar checked.
#include "json_reader.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace mvx::test {
namespace {

// Reads one JSON text in a single pass, with one cursor that the parsing methods share and move
// forward. The value's first byte picks the method; objects and arrays call back into value one
// level deeper, and what was read is built straight into the caller's JsonValue. A method that
// fails records its reason and returns false, which its callers pass up unchanged, so the cursor
// still stands near the trouble when document reports it. The accessors after the class serve the
// finished tree and throw when a test asks for the wrong kind.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    std::optional<JsonValue> document(std::string* problem) {
        JsonValue value;
        skipSpace();
        if (this->value(value, 0)) {
            skipSpace();
            // A value alone is not enough: "true x" reads true, then fails here because the x is
            // left over.
            if (at_ == text_.size())
                return value;
            fail("text after the value");
        }
        if (problem != nullptr)
            *problem = problem_ + " at byte " + std::to_string(at_);
        return std::nullopt;
    }

private:
    // The outermost value is at depth 0, so 65 arrays may stand in one another if the innermost is
    // empty; an item in that one would be at depth 65 and is refused. The limit bounds the
    // recursion, and with it the stack.
    static constexpr int kDeepest = 64;

    // Keeps the first reason only. The innermost method fails first and knows most, so a caller's
    // broader message, such as object's about a missing name, doesn't replace it.
    bool fail(const std::string& why) {
        if (problem_.empty())
            problem_ = why;
        return false;
    }
    bool atEnd() const { return at_ >= text_.size(); }
    // Gives a zero byte at the end, which matches no token, so callers can test the next byte
    // without a bounds check of their own.
    char peek() const { return atEnd() ? '\0' : text_[at_]; }
    void skipSpace() {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            ++at_;
    }
    bool literal(std::string_view word) {
        if (text_.substr(at_, word.size()) != word)
            return fail("an unknown word");
        at_ += word.size();
        return true;
    }

    bool value(JsonValue& out, int depth) {
        if (depth > kDeepest)
            return fail("nesting too deep");
        switch (peek()) {
        case '{':
            return object(out, depth);
        case '[':
            return array(out, depth);
        case '"':
            out.kind = JsonValue::Kind::String;
            return string(out.text);
        case 't':
            out.kind = JsonValue::Kind::Boolean;
            out.boolean = true;
            return literal("true");
        case 'f':
            out.kind = JsonValue::Kind::Boolean;
            return literal("false");
        case 'n':
            out.kind = JsonValue::Kind::Null;
            return literal("null");
        default:
            // Any other byte lands here too, the end of the text among them, and number answers
            // "no value".
            return number(out);
        }
    }

    bool object(JsonValue& out, int depth) {
        out.kind = JsonValue::Kind::Object;
        ++at_;
        skipSpace();
        if (peek() == '}') {
            ++at_;
            return true;
        }
        while (true) {
            skipSpace();
            std::string name;
            if (peek() != '"' || !string(name))
                return fail("a member without a name in quotes");
            if (out.find(name) != nullptr)
                return fail("the member \"" + name + "\" twice");
            skipSpace();
            if (peek() != ':')
                return fail("no colon after a member's name");
            ++at_;
            skipSpace();
            JsonValue member;
            if (!value(member, depth + 1))
                return false;
            out.members.push_back({std::move(name), std::move(member)});
            skipSpace();
            if (peek() == ',') {
                ++at_;
                // The loop now insists on another name, which is how a comma before the closing
                // brace is refused.
                continue;
            }
            if (peek() == '}') {
                ++at_;
                return true;
            }
            return fail("an object not closed");
        }
    }

    bool array(JsonValue& out, int depth) {
        out.kind = JsonValue::Kind::Array;
        ++at_;
        skipSpace();
        if (peek() == ']') {
            ++at_;
            return true;
        }
        while (true) {
            skipSpace();
            JsonValue item;
            if (!value(item, depth + 1))
                return false;
            out.items.push_back(std::move(item));
            skipSpace();
            if (peek() == ',') {
                // Another value must follow: in "[1,]" the bracket goes to value, which fails with
                // "no value".
                ++at_;
                continue;
            }
            if (peek() == ']') {
                ++at_;
                return true;
            }
            return fail("an array not closed");
        }
    }

    // Writes a code point in the shortest form that holds it: 0x20AC takes the three-byte branch
    // and becomes E2 82 AC. Surrogates must be joined or refused before the call, as nothing here
    // checks for them.
    static void appendUtf8(std::string& out, char32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    // Reads exactly four digits, the highest first, in either case: "00e9" gives 0xE9. On a bad
    // digit the cursor stays on it.
    bool hex4(char32_t& value) {
        value = 0;
        for (int i = 0; i < 4; ++i, ++at_) {
            const char c = peek();
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= static_cast<char32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= static_cast<char32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= static_cast<char32_t>(c - 'A' + 10);
            else
                return fail("a \\u escape without four hex digits");
        }
        return true;
    }

    bool escape(std::string& out) {
        const char c = peek();
        ++at_;
        switch (c) {
        case '"':
        case '\\':
        case '/':
            out += c;
            return true;
        case 'b':
            out += '\b';
            return true;
        case 'f':
            out += '\f';
            return true;
        case 'n':
            out += '\n';
            return true;
        case 'r':
            out += '\r';
            return true;
        case 't':
            out += '\t';
            return true;
        case 'u':
            break;
        default:
            return fail("an unknown escape");
        }
        char32_t unit = 0;
        if (!hex4(unit))
            return false;
        // A low half is valid only right after a high one, where the branch below consumes it; met
        // first, it has no partner.
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return fail("a low surrogate alone");
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            char32_t low = 0;
            if (text_.substr(at_, 2) != "\\u")
                return fail("a high surrogate alone");
            at_ += 2;
            if (!hex4(low))
                return false;
            if (low < 0xDC00 || low > 0xDFFF)
                return fail("a high surrogate alone");
            // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        appendUtf8(out, unit);
        return true;
    }

    // One UTF-8 character of a string, checked as the writer must have made it.
    bool utf8Character(std::string& out) {
        const auto lead = static_cast<unsigned char>(peek());
        std::size_t length = 0;
        char32_t value = 0;
        char32_t least = 0;
        // C0 and C1 are left out because they could only begin an overlong form, and leads above
        // F4 because they would pass 0x10FFFF. A continuation byte with no lead fails as well.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            value = lead & 0x1Fu;
            least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            value = lead & 0x0Fu;
            least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            value = lead & 0x07u;
            least = 0x10000;
        } else {
            return fail("a byte that is not UTF-8");
        }
        // Checked before the loop, which indexes the text directly and not through peek.
        if (at_ + length > text_.size())
            return fail("a UTF-8 sequence cut short");
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text_[at_ + k]);
            if ((next & 0xC0u) != 0x80u)
                return fail("a byte that is not UTF-8");
            value = (value << 6) | (next & 0x3Fu);
        }
        // The lead byte alone can't rule these out: E0 80 AF decodes to 0x2F, below the least of
        // 0x800, ED A0 80 to the surrogate 0xD800, and F4 90 80 80 to 0x110000.
        if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return fail("a byte that is not UTF-8");
        out.append(text_.substr(at_, length));
        at_ += length;
        return true;
    }

    // Expects the cursor on the opening quote and appends to out without clearing it, so callers
    // pass an empty string.
    bool string(std::string& out) {
        ++at_; // the opening quote
        while (true) {
            // Asked before peek, whose zero at the end would otherwise be taken for a control
            // character.
            if (atEnd())
                return fail("a string not closed");
            const auto c = static_cast<unsigned char>(peek());
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c < 0x20)
                return fail("a control character in a string");
            if (c == '\\') {
                ++at_;
                if (!escape(out))
                    return false;
            } else if (c < 0x80) {
                out += static_cast<char>(c);
                ++at_;
            } else if (!utf8Character(out)) {
                return false;
            }
        }
    }

    static bool digit(char c) { return c >= '0' && c <= '9'; }

    // Walks the grammar by hand first, since strtod alone would also take forms JSON forbids, such
    // as "+1", ".5" or "inf".
    bool number(JsonValue& out) {
        const std::size_t start = at_;
        bool whole = true;
        if (peek() == '-')
            ++at_;
        // A leading zero stands alone: "01" stops after the 0, and the 1 is then refused by
        // whoever called for the value.
        if (peek() == '0')
            ++at_;
        else if (digit(peek()))
            while (digit(peek()))
                ++at_;
        else
            return fail("no value");
        if (peek() == '.') {
            whole = false;
            ++at_;
            if (!digit(peek()))
                return fail("a fraction without digits");
            while (digit(peek()))
                ++at_;
        }
        if (peek() == 'e' || peek() == 'E') {
            whole = false;
            ++at_;
            if (peek() == '+' || peek() == '-')
                ++at_;
            if (!digit(peek()))
                return fail("an exponent without digits");
            while (digit(peek()))
                ++at_;
        }
        // The conversions need a terminated string, which a view into the text is not.
        const std::string written(text_.substr(start, at_ - start));
        out.kind = JsonValue::Kind::Number;
        out.number = std::strtod(written.c_str(), nullptr);
        if (whole) {
            // strtoll sets errno on overflow but never clears it. A whole number too big for it
            // leaves integer empty and keeps the double alone.
            errno = 0;
            const long long integer = std::strtoll(written.c_str(), nullptr, 10);
            if (errno == 0)
                out.integer = integer;
        }
        return true;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::string problem_;
};

// Never returns, so the accessors can go on to use the value after their check without a branch
// for failure.
[[noreturn]] void mismatch(const std::string& what) {
    throw std::runtime_error("JSON: " + what);
}

} // namespace

// Doesn't look at the kind: a value that isn't an object has no members from the parser, so the
// answer is null. The pointer leads into this value and is good only as long as it stands.
const JsonValue* JsonValue::find(std::string_view name) const {
    for (const Member& member : members)
        if (member.name == name)
            return &member.value;
    return nullptr;
}

const JsonValue& JsonValue::operator[](std::string_view name) const {
    if (kind != Kind::Object)
        mismatch("not an object, asked for \"" + std::string(name) + "\"");
    const JsonValue* member = find(name);
    if (member == nullptr)
        mismatch("no member \"" + std::string(name) + "\"");
    return *member;
}

// Goes by how the number was written, not by its size: 1.0 and 1e2 are refused, as they have a
// fraction or an exponent.
std::int64_t JsonValue::asInt() const {
    if (kind != Kind::Number || !integer)
        mismatch("not a whole number");
    return *integer;
}

bool JsonValue::asBool() const {
    if (kind != Kind::Boolean)
        mismatch("not true or false");
    return boolean;
}

const std::string& JsonValue::asText() const {
    if (kind != Kind::String)
        mismatch("not a string");
    return text;
}

const std::vector<JsonValue>& JsonValue::asArray() const {
    if (kind != Kind::Array)
        mismatch("not an array");
    return items;
}

// A null problem is allowed when the reason isn't wanted; on success it is left untouched.
std::optional<JsonValue> parseJson(std::string_view text, std::string* problem) {
    return Reader(text).document(problem);
}

} // namespace mvx::test
