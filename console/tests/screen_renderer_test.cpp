// The screen renderer: a log's rows, progress redrawn in place, lines of their own, and the text
// screen that leaves colours and moves to the host.
#include "screen_renderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace mvx {
namespace {

using Screen = RendererOptions::Screen;
using Script = std::function<void(ScreenRenderer&)>;

// A log (a plain screen whose output is kept) unless told otherwise.
ScreenRenderer makeRenderer(Screen screen, int columns = 80, std::string_view logLineEnd = "\n",
                            bool log = true) {
    // Screen::Plain stands for two hosts. With log set, an unfinished row is kept back because it
    // may still be redrawn; with log false it is a terminal, which is given the row as it grows.
    RendererOptions options;
    options.screen = screen;
    options.columns = columns;
    options.rows = 25;
    options.log = log;
    options.logLineEnd = logLineEnd;
    return ScreenRenderer(options);
}

// What an explicit flush gives: the ready bytes with the current row's news.
std::string flushed(ScreenRenderer& renderer) {
    // Asked for first, because take alone leaves a log's unfinished row behind.
    renderer.showRow();
    return renderer.take();
}

// A progress line as the packer draws it: back to column 1, the whole line again.
void drawTotals(ScreenRenderer& r, int original, int kept) {
    // Going back to column 1 of the same row is what marks the row as redrawn. The two blanks at
    // the end of the text wipe up to two digits left by a longer value.
    r.moveCursor(1, r.row());
    r.writeChars("Original user total: " + std::to_string(original) +
                 "   New user total: " + std::to_string(kept) + "  ");
}

// A counter after a prefix, as the last-read reset draws it.
void drawCounter(ScreenRenderer& r, int column, int value) {
    // The value comes first and the move back second, so between calls the cursor rests on the
    // first digit and the next value goes over the old one. drawTotals does it the other way round
    // and leaves the cursor after its text.
    r.writeChars(std::to_string(value) + "  ");
    r.moveCursor(column, r.row());
}

TEST(ScreenRendererLog, RowsAsALogWouldHoldThem) {
    struct Case {
        const char* name;
        Script script;
        std::string log; // after the script and an explicit flush
        int columns = 80;
    };
    // The scripts differ in what makes a row final. A line end, a clear or a move to another row
    // settles it at once; a flush gives an open row only if it has not been redrawn, since a log
    // cannot take back what it was given.
    const std::vector<Case> cases = {
        {"rows end in the host's line end",
         [](ScreenRenderer& r) {
             r.writeChars("one");
             r.lineEnd();
             r.lineEnd();
             r.writeChars("two");
             r.lineEnd();
         },
         "one\n\ntwo\n"},
        {"progress redrawn at column 1 is written once, with its last value",
         [](ScreenRenderer& r) {
             r.writeChars("Packing user file.");
             r.lineEnd();
             for (int kept = 1; kept <= 40; ++kept)
                 drawTotals(r, 50, kept);
             r.lineEnd();
         },
         "Packing user file.\nOriginal user total: 50   New user total: 40  \n"},
        {"a counter after a prefix keeps the prefix and the last value",
         [](ScreenRenderer& r) {
             r.writeChars("Working on user: ");
             // The prefix is 17 characters long, so this is column 18, and each value starts there
             // without touching the prefix.
             const int column = r.column();
             for (int user = 1; user <= 12; ++user)
                 drawCounter(r, column, user);
             // The cursor is back at column 18 by now. The line end must still keep what stands to
             // its right, the 12 and its two blanks.
             r.lineEnd();
         },
         "Working on user: 12  \n"},
        {"a shorter last value stands over the longer one, as on a screen",
         [](ScreenRenderer& r) {
             r.writeChars("n: ");
             // 100 and its blanks fill columns 4 to 8. The 7 and its blanks then cover only
             // columns 4 to 6, so the older blanks in 7 and 8 remain and four blanks follow the 7.
             drawCounter(r, 4, 100);
             drawCounter(r, 4, 7);
             r.lineEnd();
         },
         "n: 7    \n"},
        {"a row not redrawn shows at a flush, as a prompt must",
         [](ScreenRenderer& r) { r.writeChars("Proceed? (y/N): "); }, "Proceed? (y/N): "},
        {"a redrawn row is held at a flush until it ends",
         [](ScreenRenderer& r) {
             drawTotals(r, 9, 1);
             drawTotals(r, 9, 2);
         },
         ""},
        {"a move to another row finishes the row",
         [](ScreenRenderer& r) {
             drawTotals(r, 5, 4);
             drawTotals(r, 5, 5);
             // Two rows down still gives a single line end: a log shows that the row is over, not
             // how far the cursor went.
             r.moveCursor(1, r.row() + 2);
             r.writeChars("below");
         },
         "Original user total: 5   New user total: 5  \nbelow"},
        {"a move forward along the row is no redraw",
         [](ScreenRenderer& r) {
             r.writeChars("a");
             // The columns skipped, 2 and 3, come out as blanks to keep b in column 4.
             r.moveCursor(4, r.row());
             r.writeChars("b");
         },
         "a  b"},
        {"a full row ends at the next character",
         [](ScreenRenderer& r) { r.writeChars("0123456789ab"); }, "0123456789\nab", 10},
        {"clearing finishes the row",
         [](ScreenRenderer& r) {
             r.writeChars("x");
             r.clearScreen();
             r.writeChars("y");
         },
         "x\ny"},
        {"text given before it was written over is given again from the row's start",
         [](ScreenRenderer& r) {
             r.writeChars("abc");
             // Gives abc to the reader before the row is changed. The X in column 2 then makes the
             // row aXc, and as the old text is already out, the whole row is sent again after a
             // CR.
             r.showRow();
             r.moveCursor(2, r.row());
             r.writeChars("X");
             r.lineEnd();
         },
         "abc\raXc\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenRenderer renderer = makeRenderer(Screen::Plain, c.columns);
        c.script(renderer);
        EXPECT_EQ(flushed(renderer), c.log);
    }
}

TEST(ScreenRendererLog, OnlyFinishedRowsAreReadyBetweenFlushes) {
    ScreenRenderer renderer = makeRenderer(Screen::Plain);
    renderer.writeChars("half a row");
    // No showRow has been called, so the open row does not count as output; the line end below is
    // what makes it ready.
    EXPECT_FALSE(renderer.hasOutput()) << "a delivery on time alone gives finished rows only";
    renderer.lineEnd();
    EXPECT_TRUE(renderer.hasOutput());
    EXPECT_EQ(renderer.take(), "half a row\n");
    EXPECT_FALSE(renderer.hasOutput());
}

TEST(ScreenRenderer, APlainTerminalIsGivenEachRowAsItGrowsAndAgainWhenWrittenOver) {
    ScreenRenderer renderer = makeRenderer(Screen::Plain, 80, "\n", false);
    renderer.writeChars("half a row");
    EXPECT_TRUE(renderer.hasOutput()) << "a delivery on time shows the row so far";
    EXPECT_EQ(renderer.take(), "half a row");
    // Column 6 holds the a of "half a row". Writing a 2 and two blanks there replaces columns 6 to
    // 8, which leaves ow at the end, and the whole row is given again after a CR.
    renderer.moveCursor(6, 1);
    renderer.writeChars("2  ");
    EXPECT_EQ(renderer.take(), "\rhalf 2  ow");
    renderer.lineEnd();
    // Adds nothing for a terminal: the CR LF expected below comes from the line end alone. It is
    // CR LF although logLineEnd is a bare LF, because that option is for logs.
    renderer.endLog();
    EXPECT_EQ(renderer.take(), "\r\n");
}

TEST(ScreenRendererLog, LinesEndAsTheHostAsks) {
    ScreenRenderer renderer = makeRenderer(Screen::Plain, 80, "\r\n");
    renderer.writeChars("a");
    renderer.lineEnd();
    // The host's line end has to be used for a held row too, not only for one written straight
    // through as above.
    drawTotals(renderer, 2, 1);
    drawTotals(renderer, 2, 2);
    renderer.lineEnd();
    EXPECT_EQ(flushed(renderer), "a\r\nOriginal user total: 2   New user total: 2  \r\n");
}

TEST(ScreenRenderer, WhatFollowsStartsALineOfItsOwnOnlyInALog) {
    struct Case {
        const char* name;
        Screen screen;
        Script before;
        std::string output; // of before, startOwnLine and "^C"
        int row;            // where "^C" stands
        bool log = true;
    };
    // In a log a row with text is ended first, which puts ^C on row 2. After a line end the cursor
    // is already at a row's start, so no empty line is added. On a screen or a terminal ^C simply
    // follows the text on row 1.
    const std::vector<Case> cases = {
        {"log, mid-row", Screen::Plain, [](ScreenRenderer& r) { r.writeChars("Working"); },
         "Working\n^C", 2},
        {"log, at a row's start", Screen::Plain,
         [](ScreenRenderer& r) {
             r.writeChars("done");
             r.lineEnd();
         },
         "done\n^C", 2},
        {"log, a held progress row is written before it", Screen::Plain,
         [](ScreenRenderer& r) {
             drawTotals(r, 3, 1);
             drawTotals(r, 3, 2);
         },
         "Original user total: 3   New user total: 2  \n^C", 2},
        {"screen, mid-row", Screen::Vt, [](ScreenRenderer& r) { r.writeChars("Working"); },
         "Working^C", 1},
        {"plain terminal, mid-row", Screen::Plain,
         [](ScreenRenderer& r) { r.writeChars("Working"); }, "Working^C", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenRenderer renderer = makeRenderer(c.screen, 80, "\n", c.log);
        c.before(renderer);
        // Has to come before the text it makes room for, and by itself it must also release a
        // progress row that is being held.
        renderer.startOwnLine();
        renderer.writeChars("^C");
        EXPECT_EQ(flushed(renderer), c.output);
        EXPECT_EQ(renderer.row(), c.row);
    }
}

TEST(ScreenRenderer, ATextScreenGivesCharactersOnlyAndTracksTheCursor) {
    ScreenRenderer renderer = makeRenderer(Screen::Text, 10);
    // The result tells the host whether it has a colour to set; asking for the same colour again
    // gives false.
    EXPECT_TRUE(renderer.setColour(14)) << "the host changes the colour by its own call";
    EXPECT_FALSE(renderer.setColour(14));
    EXPECT_EQ(renderer.colour(), 14);
    renderer.clearScreen();
    renderer.writeChars("\x82"
                        "bc");
    renderer.lineEnd();
    // Neither the clear, the line end nor this move adds a byte, so the output below runs together
    // as one word. Only the tracked position tells that d stands in column 4 of row 1.
    renderer.moveCursor(4, 1);
    renderer.writeChars("d");
    EXPECT_EQ(renderer.take(), "\u00E9bcd");
    EXPECT_EQ(renderer.column(), 5);
    EXPECT_EQ(renderer.row(), 1);
    // Back along the row is the console's backspace; any other move, and any
    // move once the row is full, is the host's call.
    struct Move {
        int column;
        int row;
        bool asText;
    };
    // The cursor is at column 5 of row 1. Column 2 lies behind it, and column 0 does too once
    // clamped to 1. The others stay in place, go forward or change the row, which backspaces
    // cannot do.
    for (const Move m : {Move{2, 1, true}, Move{0, 1, true}, Move{5, 1, false}, Move{9, 1, false},
                         Move{2, 2, false}}) {
        SCOPED_TRACE(std::to_string(m.column) + "," + std::to_string(m.row));
        EXPECT_EQ(renderer.givesMoveAsText(m.column, m.row), m.asText);
    }
    // From column 5 to column 2 is the three backspaces in the output. The later move to column 9
    // leaves no trace there, and yz then fills columns 9 and 10, so a wrap is pending.
    renderer.moveCursor(2, 1);
    renderer.writeChars("x");
    renderer.moveCursor(9, 1);
    renderer.writeChars("yz");
    EXPECT_EQ(renderer.take(), "\b\b\bxyz");
    EXPECT_FALSE(renderer.givesMoveAsText(1, 1)) << "a wrap is pending";
    renderer.moveCursor(1, 1);
    EXPECT_FALSE(renderer.hasOutput());
    renderer.resetColour();
    EXPECT_FALSE(renderer.hasOutput()) << "no sequence puts a text screen's colour back";
    EXPECT_EQ(renderer.colour(), -1);
}

// A row drawn in place on a screen narrower than the drawing: what passes
// the last column is left out, so each redraw stays on its row; a line end,
// a move to another row or a flush (a key read) ends the drawing, and text
// wraps again. A log keeps every character.
TEST(ScreenRenderer, ARowDrawnInPlaceIsCutAtTheLastColumnOnAScreen) {
    constexpr int kColumns = 30;
    const std::string cut = "Original user total: 50   New ";
    // Guards the hand-counted text: the expected strings below hold only if cut fills the 30
    // columns exactly.
    ASSERT_EQ(cut.size(), static_cast<std::size_t>(kColumns));
    struct Case {
        const char* name;
        Screen screen;
        bool log;
        std::string drawn; // three redraws of the totals, then "abc"
    };
    // A drawing is 45 characters long, 15 more than fit. The log wraps each one, and the next
    // starts at column 1 of the second row, so it covers the earlier tail: three full rows are
    // kept, but only the last tail, with the 3. The text screen's moves leave no bytes, as the row
    // is full and they are the host's to make.
    const Case cases[] = {
        {"vt", Screen::Vt, false, "\x1b[1G" + cut + "\x1b[1G" + cut + "\x1b[1G" + cut + "\r\nabc"},
        {"text", Screen::Text, false, cut + cut + cut + "abc"},
        // The row's text never changed within its columns: given once.
        {"plain terminal", Screen::Plain, false, cut + "\r\nabc"},
        {"log", Screen::Plain, true,
         "Original user total: 50   New \nOriginal user total: 50   New \n"
         "Original user total: 50   New \nuser total: 3  \nabc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenRenderer renderer = makeRenderer(c.screen, kColumns, "\n", c.log);
        for (int kept = 1; kept <= 3; ++kept) {
            drawTotals(renderer, 50, kept);
            // Column 31 means a full row with its wrap pending. Had the tail wrapped, the cursor
            // would be on row 2 and the next redraw would start there, leaving the old drawing
            // above it.
            if (!c.log) {
                EXPECT_EQ(renderer.row(), 1);
                EXPECT_EQ(renderer.column(), kColumns + 1);
            }
        }
        renderer.lineEnd();
        renderer.writeChars("abc");
        EXPECT_EQ(flushed(renderer), c.drawn);
    }
    // Typed text after a move back along its row wraps as ever once the
    // move's output is delivered, as the line editor's is before each key.
    const struct {
        const char* name;
        Script between;
    } ends[] = {
        {"a flush", [](ScreenRenderer& r) { r.showRow(); }},
        {"a line end", [](ScreenRenderer& r) { r.lineEnd(); }},
        {"a move to another row", [](ScreenRenderer& r) { r.moveCursor(1, 3); }},
    };
    for (const auto& end : ends) {
        SCOPED_TRACE(end.name);
        ScreenRenderer renderer = makeRenderer(Screen::Vt, 10, "\n", false);
        // A move along the cursor's own row starts a drawing in place. If nothing ended it, the
        // last three of the 13 characters written below would be cut.
        renderer.moveCursor(1, renderer.row());
        end.between(renderer);
        // Read after the step in between, since two of the three change the row. Of the 13
        // characters 10 fill this row and abc wraps to the next, which leaves the cursor in column
        // 4.
        const int row = renderer.row();
        renderer.writeChars("0123456789abc");
        EXPECT_EQ(renderer.row(), row + 1);
        EXPECT_EQ(renderer.column(), 4);
        EXPECT_TRUE(renderer.take().ends_with("0123456789abc"));
    }
}

TEST(ScreenRenderer, ALogHasNoColours) {
    ScreenRenderer renderer = makeRenderer(Screen::Plain);
    // False, so the host makes no colour call, and the flush below shows that no sequence was
    // queued either.
    EXPECT_FALSE(renderer.setColour(4));
    renderer.resetColour();
    EXPECT_EQ(flushed(renderer), "");
}

// After a stop the cursor's row is drawn again where the terminal's cursor
// now is: its cells in their colours, the cursor and the pen left as the
// program had them.
TEST(ScreenRenderer, TheCursorsRowIsDrawnAgainAsItStood) {
    struct Case {
        const char* name;
        Screen screen;
        Script script;
        std::string redrawn;
        bool log = false;
    };
    // A redraw on a Vt screen goes to column 1, resets the colours and only then erases the row,
    // so that the erased cells take the terminal's own background. The cells follow, with a colour
    // sequence where the colour changes. Last come the pen, if it differs from the last cell's,
    // and a column move, if the cursor is not already where the text ends.
    const std::vector<Case> cases = {
        {"a prompt with part of its answer", Screen::Vt,
         [](ScreenRenderer& r) {
             r.writeChars("above");
             r.lineEnd();
             r.setColour(14);
             r.writeChars("Proceed? No");
         },
         "\r\x1b[0m\x1b[K\x1b[93mProceed? No"},
        {"the terminal's own colour, then colours", Screen::Vt,
         [](ScreenRenderer& r) {
             r.writeChars("a");
             r.setColour(14);
             r.writeChars("b");
             r.setColour(13);
             r.writeChars("c");
         },
         "\r\x1b[0m\x1b[Ka\x1b[93mb\x1b[95mc"},
        {"a counter: the cursor back on its first digit", Screen::Vt,
         [](ScreenRenderer& r) {
             r.setColour(14);
             r.writeChars("Working: ");
             r.setColour(13);
             // Working and its blank take 9 columns, so the counter starts at column 10. Each call
             // ends with the cursor back there, hence the column move that closes the redraw.
             drawCounter(r, 10, 41);
             drawCounter(r, 10, 42);
         },
         "\r\x1b[0m\x1b[K\x1b[93mWorking: \x1b[95m42  \x1b[10G"},
        {"the pen changed after the last cell", Screen::Vt,
         [](ScreenRenderer& r) {
             r.setColour(14);
             r.writeChars("x");
             // No character follows, so no cell has this colour. It must still be sent at the end,
             // or the next text would appear in the colour of the x.
             r.setColour(4);
         },
         "\r\x1b[0m\x1b[K\x1b[93mx\x1b[31m"},
        {"cells never written are blanks", Screen::Vt,
         [](ScreenRenderer& r) {
             r.writeChars("ab");
             r.moveCursor(5, 1);
             r.writeChars("x");
         },
         "\r\x1b[0m\x1b[Kab  x"},
        {"a full row waits to wrap as it did", Screen::Vt,
         [](ScreenRenderer& r) { r.writeChars(std::string(80, '=')); },
         "\r\x1b[0m\x1b[K" + std::string(80, '=')},
        {"a row gone back to keeps what it had", Screen::Vt,
         [](ScreenRenderer& r) {
             r.writeChars("first");
             r.lineEnd();
             r.writeChars("second");
             // Row 1 still has its cells although row 2 was written since, and only the row the
             // cursor is on is drawn again: second does not appear.
             r.moveCursor(3, 1);
         },
         "\r\x1b[0m\x1b[Kfirst\x1b[3G"},
        {"a cleared screen's row is empty", Screen::Vt,
         [](ScreenRenderer& r) {
             r.writeChars("gone");
             r.clearScreen();
         },
         "\r\x1b[0m\x1b[K"},
        {"a plain terminal's row again from CR", Screen::Plain,
         [](ScreenRenderer& r) { r.writeChars("Name: ab"); }, "\rName: ab"},
        {"a log is not redrawn", Screen::Plain, [](ScreenRenderer& r) { r.writeChars("Name: ab"); },
         "", true},
        {"a text screen is not redrawn", Screen::Text,
         [](ScreenRenderer& r) { r.writeChars("Name: ab"); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenRenderer renderer = makeRenderer(c.screen, 80, "\n", c.log);
        c.script(renderer);
        // Throws away the script's own output, so that what is compared is the redraw alone.
        renderer.take();
        renderer.redrawRow();
        EXPECT_EQ(renderer.take(), c.redrawn);
    }
}

// Rows scrolled off the bottom take their cells with them.
TEST(ScreenRenderer, ARowDrawnAgainAfterTheScreenScrolled) {
    RendererOptions options;
    options.rows = 2;
    options.columns = 10;
    ScreenRenderer renderer(options);
    // With two rows, the line ends after two and three each scroll the screen by one. That leaves
    // three on row 1 and row 2 empty.
    for (const char* line : {"one", "two", "three"}) {
        renderer.writeChars(line);
        renderer.lineEnd();
    }
    renderer.moveCursor(1, 1);
    renderer.take();
    renderer.redrawRow();
    EXPECT_EQ(renderer.take(), "\r\x1b[0m\x1b[Kthree\x1b[1G");
    // A wrap at the bottom scrolls too.
    renderer.moveCursor(1, 2);
    // The ten digits fill row 2 and the a wraps off the bottom. The scroll drops three, moves the
    // digits up to row 1 and leaves ab on row 2.
    renderer.writeChars("0123456789ab");
    renderer.moveCursor(1, 1);
    renderer.take();
    renderer.redrawRow();
    // The closing move is needed because the cursor stood in column 1, while drawing the full row
    // leaves the terminal at its end.
    EXPECT_EQ(renderer.take(), "\r\x1b[0m\x1b[K0123456789\x1b[1G");
}

} // namespace
} // namespace mvx
