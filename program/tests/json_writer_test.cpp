// JsonWriter: the escapes JSON requires, UTF-8 kept or replaced, and the punctuation of nesting.
#include "json_writer.h"

#include <gtest/gtest.h>

namespace mvx {
namespace {

TEST(JsonWriter, StringsAreEscapedAndAlwaysValidUtf8) {
    const struct {
        const char* name;
        std::string text;
        std::string json;
    } cases[] = {
        {"plain", "USERS 3", "\"USERS 3\""},
        {"quote and backslash", "say \"C:\\BBS\\\"", "\"say \\\"C:\\\\BBS\\\\\\\"\""},
        {"line ends and tab", "a\nb\rc\td", "\"a\\nb\\rc\\td\""},
        {"other control bytes and a zero", std::string("\x01\x1F\0\x7F", 4),
         "\"\\u0001\\u001F\\u0000\\u007F\""},
        {"C1 controls escaped, the letters beside them kept", "\xC2\x80\xC2\x9F\xC2\xA0\xC3\x80",
         "\"\\u0080\\u009F\xC2\xA0\xC3\x80\""},
        {"two-, three- and four-byte UTF-8 kept", "\xC3\xA9\xE2\x96\xA0\xF0\x9F\x98\x80",
         "\"\xC3\xA9\xE2\x96\xA0\xF0\x9F\x98\x80\""},
        {"a lone code page 437 byte", "caf\x82", "\"caf\\uFFFD\""},
        {"a stray continuation byte", "\x80x", "\"\\uFFFDx\""},
        {"an overlong slash", "\xC0\xAF", "\"\\uFFFD\\uFFFD\""},
        {"a surrogate", "\xED\xA0\x80", "\"\\uFFFD\\uFFFD\\uFFFD\""},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\"\\uFFFD\\uFFFD\\uFFFD\\uFFFD\""},
        {"a sequence cut at the end", "ab\xE2\x96", "\"ab\\uFFFD\\uFFFD\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new writer for each row, since text() holds everything written so far.
        JsonWriter json;
        json.string(c.text);
        EXPECT_EQ(json.text(), c.json);
    }
}

TEST(JsonWriter, CommasAndColonsFollowTheNesting) {
    JsonWriter json;
    json.beginObject();
    json.key("a");
    json.beginArray();
    json.number(-1);
    // An empty object between two elements: once it closes, the writer must be back in the array,
    // so that null still gets its comma.
    json.beginObject();
    json.endObject();
    json.null();
    json.boolean(true);
    json.endArray();
    // The object already has a member, so this key needs a comma where "a" had none.
    json.key("b");
    json.beginArray();
    json.endArray();
    json.key("c");
    json.string("x");
    json.endObject();
    EXPECT_EQ(json.text(), "{\"a\":[-1,{},null,true],\"b\":[],\"c\":\"x\"}");
}

} // namespace
} // namespace mvx
