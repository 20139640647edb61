// Report lines keep no control character and show only what the locale can.
#include "report_text.h"

#include <gtest/gtest.h>

namespace mvx {
namespace {

// Runs reportText over a table of raw strings, with a flag for whether the locale is UTF-8.
// Printable text and line ends pass, and what may not be shown becomes question marks.
TEST(ReportText, NoControlCharacterOrStrayByteReachesTheReader) {
    struct Case {
        const char* name;
        std::string text;
        bool utf8;
        std::string shown;
    };
    // The number of question marks follows how the bytes group: the overlong pair \xc0\xaf counts
    // as one character, the two bytes of a cut sequence count singly, and without UTF-8 the five
    // bytes of two good characters give two.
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

} // namespace
} // namespace mvx
