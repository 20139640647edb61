// Report lines keep no control character and show only what the locale can.
#include "report_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace mvx {
namespace {

// Runs tables of byte strings through reportText and quotedName and compares each result with the
// exact text expected. The first table covers what a reader is shown, the second a name quoted for
// a shell. Each row stands alone, and a failed row does not stop the ones after it.
TEST(ReportText, NoControlCharacterOrStrayByteReachesTheReader) {
    struct Case {
        const char* name;
        std::string text;
        bool utf8;
        std::string shown;
    };
    // The count of question marks is part of the rule: a whole character that cannot be shown
    // gives one, so the five bytes of the box line and the accent give two without UTF-8, while a
    // sequence cut after two bytes gives one for each byte.
    const Case cases[] = {
        {"plain text and its line end", "AREA1.1: missing\n", true, "AREA1.1: missing\n"},
        {"an escape sequence and a bell", "DATA\x1b[2J\a\\", true, "DATA?[2J?\\"},
        {"a C1 control in UTF-8 (CSI)",
         "a\xc2\x9b"
         "31mb",
         true, "a?31mb"},
        {"DEL", "x\x7fy", true, "x?y"},
        {"a byte that is no UTF-8", "\xff\xfe", true, "??"},
        {"an overlong form of a slash", "\xc0\xaf", true, "?"},
        {"a cut sequence at the end", "ok\xe2\x94", true, "ok??"},
        {"box lines and accents in a UTF-8 locale", "\xe2\x95\x94\xc3\xa9", true,
         "\xe2\x95\x94\xc3\xa9"},
        {"the same where the locale is not UTF-8", "\xe2\x95\x94\xc3\xa9", false, "??"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reportText(c.text, c.utf8), c.shown);
    }
}

// A name in a message: one line whatever it holds, and read back by a shell as the name itself.
TEST(QuotedName, OneLineAsAShellTakesItBack) {
    struct Case {
        const char* name;
        // A view with its own length, since a plain C string would end at the NUL in the last row.
        std::string_view bytes;
        const char* quoted;
    };
    using namespace std::string_view_literals;
    // Plain runs take single quotes, and neighbouring control or stray bytes share one $'...'
    // piece: a, tab, return, b gives 'a'$'\t\r''b'.
    const std::vector<Case> cases = {
        {"plain", "board", "'board'"},
        {"spaces and UTF-8", "my DÖS board", "'my DÖS board'"},
        {"empty", "", "''"},
        {"a single quote", "it's", "\"it's\""},
        {"a single quote and a dollar", "it's $5", "'it'\\''s $5'"},
        {"a newline", "a\nb", "'a'$'\\n''b'"},
        {"a newline at the end", "12 users kept\n", "'12 users kept'$'\\n'"},
        {"a newline first", "\nx", "$'\\n''x'"},
        {"two controls together", "a\t\rb", "'a'$'\\t\\r''b'"},
        {"escape and DEL in octal", "\x1b[2J\x7f", "$'\\033''[2J'$'\\177'"},
        {"a byte that is not UTF-8", "D\x99S", "'D'$'\\231''S'"},
        {"a C1 control", "a\xC2\x85", "'a'$'\\302\\205'"},
        {"a quote beside a control", "'\n", "\\'$'\\n'"},
        {"a NUL", "a\0b"sv, "'a'$'\\000''b'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string quoted = quotedName(c.bytes);
        EXPECT_EQ(quoted, c.quoted);
        // Holds for every row, whatever its expected text says.
        EXPECT_EQ(quoted.find('\n'), std::string::npos);
    }
}

} // namespace
} // namespace mvx
