// JsonValue and parseJson: a strict reader of JSON documents (RFC 8259), for tests that check
// what the programs write by what it means, not by its text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mvx::test {

struct JsonValue {
    struct Member;
    enum class Kind : std::uint8_t { Null, Boolean, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::optional<std::int64_t> integer; // a number written without fraction or exponent
    std::string text;                    // a string's characters, as UTF-8
    std::vector<JsonValue> items;
    std::vector<Member> members; // in their order

    bool isNull() const { return kind == Kind::Null; }
    // The member of an object, or null when there is none.
    const JsonValue* find(std::string_view name) const;
    // These throw std::runtime_error when the value is not what is asked for,
    // which fails the test that asked, naming what was missing.
    const JsonValue& operator[](std::string_view name) const;
    std::int64_t asInt() const;
    bool asBool() const;
    const std::string& asText() const;
    const std::vector<JsonValue>& asArray() const;
};

struct JsonValue::Member {
    std::string name;
    JsonValue value;
};

// The document's value, or none when the text is not one valid JSON
// document: anything but whitespace around the value, a raw control
// character or a byte that is not UTF-8 in a string, a bad escape or a lone
// surrogate, a number JSON does not write, a member named twice. problem
// then says what and where.
std::optional<JsonValue> parseJson(std::string_view text, std::string* problem = nullptr);

} // namespace mvx::test
