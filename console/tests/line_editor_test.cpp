// The line editor's keys as a table: keys in, typed text and screen out.
#include "console_device.h"
#include "line_editor.h"
#include "memory_screen.h"

#include <gtest/gtest.h>

namespace mvx {
namespace {

// Feeds keys one by one to a LineEditor over a MemoryScreen, then compares the text it holds with
// the rows it echoed. The prompt is written before the editor is made, since the echo starts where
// the cursor stands. A table covers the editing keys, and two more tests cover the length limit
// and an echo that crosses the last column.
constexpr char kRight[] = "\0M"; // 0 then scan code 77

struct Case {
    const char* name;
    // The earlier line that Ctrl-D, Ctrl-F and the right arrow copy from, starting at the position
    // the new text has reached: after hX over hello, Ctrl-F adds llo.
    std::string previous;
    std::string keys;
    std::string text;
    // Compared without trailing blanks, so a bare prompt reads as ">" and not "> ".
    std::string row; // the prompt's row afterwards
    bool done = true;
};

std::string keysWithRight(std::string before, int rights, std::string after = "") {
    // The count of 2 is needed because kRight begins with a zero byte; appended as a C string it
    // would add nothing.
    for (int i = 0; i < rights; ++i)
        before.append(kRight, 2);
    return before + after;
}

TEST(LineEditor, EditingKeys) {
    // Keys with zero bytes inside need their length given: the 7 in the function key case keeps
    // both zeros, where a C string would stop after the a.
    const std::vector<Case> cases = {
        {"typed and Enter", "", "yes\r", "yes", "> yes"},
        {"LF ends the line too", "", "ok\n", "ok", "> ok"},
        {"Backspace 0x08", "", "abc\b\r", "ab", "> ab"},
        {"Backspace 0x7F", "", "abc\x7f\x7f\r", "a", "> a"},
        {"Ctrl-S removes the last", "", "abc\x13\r", "ab", "> ab"},
        {"Backspace on empty text keeps the prompt", "", "\b\b\x13x\r", "x", "> x"},
        {"Esc removes the whole text", "",
         "abc\x1b"
         "d\r",
         "d", "> d"},
        {"Ctrl-A removes the whole text", "", "abc\x01\r", "", ">"},
        {"Ctrl-D brings back one character", "hello", "\x04\x04\r", "he", "> he"},
        {"Ctrl-F brings back the rest", "hello", "h\x06\r", "hello", "> hello"},
        {"Ctrl-F after an edit takes what follows", "hello", "hX\x06\r", "hXllo", "> hXllo"},
        {"right arrow brings back one", "hello", keysWithRight("", 3, "\r"), "hel", "> hel"},
        {"bringing back stops at the old line's end", "hi", "\x04\x04\x04\x06\r", "hi", "> hi"},
        {"nothing to bring back", "", "\x04\x06\r", "", ">"},
        {"other control characters are not taken", "",
         "a\x02\x05\x07\t\x0b\x0c\x1a"
         "b\r",
         "ab", "> ab"},
        {"other function keys are ignored", "hello", std::string("a\0H\0;b\r", 7), "ab", "> ab"},
        {"upper half characters are taken", "", "\x82\xFE\r", "\x82\xFE", "> \x82\xFE"},
        {"end of input ends the line", "", "ab", "ab", "> ab"},
        {"keys after Enter are not taken", "", "a\rb", "a", "> a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryScreen screen;
        screen.writeChars("> ");
        LineEditor editor(screen, c.previous, 126);
        for (char k : c.keys)
            editor.feed(static_cast<unsigned char>(k));
        // Reached only by the case whose keys hold no Enter; its text must be kept when the input
        // ends.
        if (!editor.done())
            editor.feed(kEndOfInput);
        EXPECT_TRUE(editor.done());
        EXPECT_EQ(editor.text(), c.text);
        EXPECT_EQ(screen.rowText(1), c.row);
        EXPECT_EQ(screen.cursorRow(), 2) << "Enter is echoed as a line end";
        EXPECT_EQ(screen.cursorColumn(), 1);
    }
}

TEST(LineEditor, AtMostTheLongestLine) {
    MemoryScreen screen;
    // The previous line is longer than the limit of 126, so Ctrl-F would have something to add. Of
    // the 130 x only 126 are taken; Backspace leaves 125, y makes 126 again, and z and Ctrl-F
    // change nothing. On screen that is 80 characters and then 46.
    LineEditor editor(screen, std::string(200, 'p'), 126);
    for (int i = 0; i < 130; ++i)
        editor.feed('x');
    editor.feed('\b');
    editor.feed('y');
    editor.feed('z'); // over the limit again: not taken
    editor.feed(6);   // nothing may be brought back beyond the limit either
    editor.feed('\r');
    EXPECT_EQ(editor.text(), std::string(125, 'x') + "y");
    EXPECT_EQ(screen.rowText(1), std::string(80, 'x'));
    EXPECT_EQ(screen.rowText(2), std::string(45, 'x') + "y");
}

TEST(LineEditor, EchoOnAWrappingLine) {
    // The prompt leaves two columns; the third character wraps, and removing
    // characters walks back over the wrap.
    MemoryScreen screen;
    screen.writeChars(std::string(78, '.'));
    LineEditor editor(screen, "", 126);
    for (char k : std::string("abcd"))
        editor.feed(k);
    EXPECT_EQ(screen.rowText(1), std::string(78, '.') + "ab");
    EXPECT_EQ(screen.rowText(2), "cd");
    editor.feed('\b');
    editor.feed('\b');
    EXPECT_EQ(screen.rowText(2), "");
    EXPECT_EQ(screen.cursorRow(), 2);
    EXPECT_EQ(screen.cursorColumn(), 1);
    // The cursor stands at the start of row 2, so this Backspace has to go up to column 80 of row
    // 1 and blank the b there.
    editor.feed('\b');
    EXPECT_EQ(screen.rowText(1), std::string(78, '.') + "a");
    EXPECT_EQ(screen.cursorColumn(), 80);
    EXPECT_EQ(screen.cursorRow(), 1);
    editor.feed('Z');
    // Z has filled column 80 and a wrap is pending. The line end must lead to row 2, not wrap
    // first and land on row 3.
    editor.feed('\r');
    EXPECT_EQ(editor.text(), "aZ");
    EXPECT_EQ(screen.rowText(1), std::string(78, '.') + "aZ");
    EXPECT_EQ(screen.cursorRow(), 2);
}

} // namespace
} // namespace mvx
