// The tests' JSON reader, which the documents of the programs are checked with: it takes every
// document the writer makes, with the values it wrote, and refuses what JSON does not allow.
#include "json_reader.h"
#include "json_writer.h"

#include <gtest/gtest.h>

namespace mvx::test {
namespace {

TEST(JsonReader, ReadsBackWhatTheWriterWrote) {
    JsonWriter json;
    json.beginObject();
    json.key("text");
    json.string("a\"\\\n\x01\xC2\x85\xC3\xA9\xF0\x9F\x98\x80 \x82");
    json.key("members");
    json.object({{"n", std::int64_t{-32768}}, {"t", "x"}, {"b", false}});
    json.key("list");
    json.beginArray();
    json.null();
    json.boolean(true);
    json.number(9007199254740993);
    json.endArray();
    json.endObject();
    std::string problem;
    const auto value = parseJson(json.text(), &problem);
    ASSERT_TRUE(value) << problem << "\n" << json.text();
    // A byte that is not UTF-8 comes back as U+FFFD, every other character as written.
    EXPECT_EQ((*value)["text"].asText(),
              "a\"\\\n\x01\xC2\x85\xC3\xA9\xF0\x9F\x98\x80 \xEF\xBF\xBD");
    EXPECT_EQ((*value)["members"]["n"].asInt(), -32768);
    EXPECT_EQ((*value)["members"]["t"].asText(), "x");
    EXPECT_FALSE((*value)["members"]["b"].asBool());
    const auto& list = (*value)["list"].asArray();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_TRUE(list[0].isNull());
    EXPECT_TRUE(list[1].asBool());
    EXPECT_EQ(list[2].asInt(), 9007199254740993);
    EXPECT_THROW((*value)["missing"], std::runtime_error);
    EXPECT_THROW((*value)["text"].asInt(), std::runtime_error);
}

TEST(JsonReader, RefusesWhatIsNoJson) {
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"two values", "{} {}"},
        {"a trailing comma", "[1,]"},
        {"a raw line end in a string", "\"a\nb\""},
        {"a raw tab in a string", "\"a\tb\""},
        {"a lone code page 437 byte", "\"caf\x82\""},
        {"an overlong slash", "\"\xC0\xAF\""},
        {"an unknown escape", "\"\\x41\""},
        {"a lone surrogate escape", "\"\\uD800\""},
        {"a low surrogate first", "\"\\uDC00\\uD800\""},
        {"a leading zero", "01"},
        {"a leading plus", "+1"},
        {"a bare point", "1."},
        {"NaN", "NaN"},
        {"a name without quotes", "{a:1}"},
        {"single quotes", "['a']"},
        {"a member twice", "{\"a\":1,\"a\":2}"},
        {"an object not closed", "{\"a\":1"},
        {"a string not closed", "\"abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string problem;
        EXPECT_FALSE(parseJson(c.text, &problem));
        EXPECT_FALSE(problem.empty());
    }
    // What JSON allows that a lax reader might not: escapes, exponents, whitespace.
    const auto fine = parseJson(" {\"\\u00e9\\ud83d\\ude00\\/\":[-0.5e+3,0,1E2]}\r\n");
    ASSERT_TRUE(fine);
    EXPECT_EQ(fine->members.at(0).name, "\xC3\xA9\xF0\x9F\x98\x80/");
    EXPECT_EQ(fine->members.at(0).value.items.at(0).number, -500.0);
}

} // namespace
} // namespace mvx::test
