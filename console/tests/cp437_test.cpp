// Code page 437 to Unicode and back.
#include "cp437.h"

#include <gtest/gtest.h>

namespace mvx {
namespace {

// Checks the code page 437 conversions one character at a time. Bytes go to UTF-8 through toUtf8,
// the upper half goes through toUnicode and must come back from fromUnicode as the same byte, and
// appendUtf8 builds up a string from characters that take one, two, three and four bytes.
TEST(Cp437, BytesShowAsTheirUnicodeCharacters) {
    const struct {
        std::uint8_t byte;
        const char* utf8;
    } cases[] = {
        {0x41, "A"},      {0x20, " "},      {0x00, " "},      {0x01, "\u263A"},
        {0x1B, "\u2190"}, {0x7F, "\u2302"}, {0x80, "\u00C7"}, {0x82, "\u00E9"},
        {0x9B, "\u00A2"}, {0xB3, "\u2502"}, {0xC9, "\u2554"}, {0xDB, "\u2588"},
        {0xE1, "\u00DF"}, {0xE3, "\u03C0"}, {0xFE, "\u25A0"}, {0xFF, "\u00A0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        // Built by count and character so that byte 0x00 goes in as a real character; a C string
        // would end there and convert to nothing.
        EXPECT_EQ(cp437::toUtf8(std::string(1, static_cast<char>(c.byte))), c.utf8);
    }
}

TEST(Cp437, UpperHalfComesBackFromUnicode) {
    // An int counter, since a std::uint8_t would wrap from 0xFF to 0 and the loop would not end.
    for (int b = 0x80; b <= 0xFF; ++b) {
        SCOPED_TRACE(b);
        const auto back = cp437::fromUnicode(cp437::toUnicode(static_cast<std::uint8_t>(b)));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, b);
    }
}

TEST(Cp437, TypedCharactersOutsideTheCodePageOrControlGlyphsAreNotTaken) {
    EXPECT_EQ(cp437::fromUnicode(U'y'), std::optional<std::uint8_t>('y'));
    EXPECT_EQ(cp437::fromUnicode(U'\u263A'), std::nullopt); // would act as Ctrl-A
    EXPECT_EQ(cp437::fromUnicode(U'\u20AC'), std::nullopt);
    EXPECT_EQ(cp437::fromUnicode(U'\U0001F600'), std::nullopt);
}

TEST(Cp437, Utf8EncodingOfEveryLength) {
    std::string out;
    cp437::appendUtf8(out, U'a');
    cp437::appendUtf8(out, U'\u00E9');
    cp437::appendUtf8(out, U'\u25A0');
    cp437::appendUtf8(out, U'\U0001F600');
    EXPECT_EQ(out, "a\xC3\xA9\xE2\x96\xA0\xF0\x9F\x98\x80");
}

// Every byte above 0x7F goes to the host's spelling and back; ASCII, control bytes included,
// stays as it is, since a name's control bytes are the host's to refuse.
TEST(Cp437, NamesGoToTheHostsSpellingAndTypedNamesBack) {
    for (int b = 1; b < 256; ++b) {
        SCOPED_TRACE(b);
        const std::string board(1, static_cast<char>(b));
        const std::string host = cp437::hostName(board);
        if (b < 0x80)
            EXPECT_EQ(host, board);
        else
            EXPECT_EQ(host, cp437::toUtf8(board));
        EXPECT_EQ(cp437::boardName(host), std::optional<std::string>(board));
    }
    struct Case {
        const char* typed;
        std::optional<std::string> board;
    };
    for (const Case& c : {
             Case{"DÖS", std::string("D\x99S")}, Case{"MÄIL\\", std::string("M\x8EIL\\")},
             Case{"plain", std::string("plain")},
             Case{"\xE2\x82\xAC", std::nullopt},     // the euro sign: no board holds it
             Case{"\xE2\x98\xBA", std::nullopt},     // the glyph of 0x01 is not taken back
             Case{"\x99", std::nullopt},             // not UTF-8
             Case{"\xC3", std::nullopt},             // cut short
             Case{"\xC1\x81", std::nullopt},         // an overlong A
             Case{"\xF0\x9F\x98\x80", std::nullopt}, // beyond three bytes
         }) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(cp437::boardName(c.typed), c.board);
    }
}

} // namespace
} // namespace mvx
