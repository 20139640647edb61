// JsonWriter: a JSON document written straight into a string, with strings escaped as JSON needs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace mvx {

// A member of a flat JSON object: a whole number, a text (UTF-8) or a truth value.
struct JsonMember {
    std::string name;
    std::variant<std::int64_t, std::string, bool> value;
};
// A flat object's members, in their order.
using JsonMembers = std::vector<JsonMember>;

// Builds compact JSON: values are placed where the structure is, commas and
// colons come by themselves. Every control character (C0, DEL and C1) is
// escaped, and text that is not valid UTF-8 has each bad byte written as
// U+FFFD, so the document always parses and holds no byte a terminal acts on.
class JsonWriter {
public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The name of the next value inside an object.
    void key(std::string_view name);
    void string(std::string_view text);
    void number(std::int64_t value);
    void boolean(bool value);
    void null();
    // A flat object, its members in their order.
    void object(const JsonMembers& members);

    const std::string& text() const { return out_; }

private:
    void beforeValue();
    void quoted(std::string_view text);

    std::string out_;
    // One entry per open object or array: whether it holds a value yet.
    std::vector<bool> started_;
    bool afterKey_ = false;
};

} // namespace mvx
