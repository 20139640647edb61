// ScreenRenderer: the console's output as the bytes a VT terminal or a log is given, with the
// cursor it leaves; each host's console device delivers them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mvx {

struct RendererOptions {
    enum class Screen {
        // Colour, clear and cursor sequences; line ends as CR LF.
        Vt,
        // The characters only: colours, clearing, moves and line ends are the
        // host's own calls (a console without VT processing), except a move
        // back along the row, which is backspaces that the console follows
        // itself (a progress counter's redraw, costing no call). The cursor is
        // still tracked.
        Text,
        // No sequences: the output reads as a log, one row at a time.
        Plain,
    };
    Screen screen = Screen::Vt;
    // Code page 437 shown as Unicode in UTF-8; otherwise only printable
    // ASCII is given as it is and every other byte as '?'.
    bool utf8 = true;
    int columns = 80;
    int rows = 25;
    // A plain screen whose output is kept rather than shown (a file, a pipe):
    // its rows end in logLineEnd, and each is written once (below).
    bool log = false;
    std::string_view logLineEnd = "\n";
};

// A row drawn in place (a move along the row it stands on, as a progress
// counter's redraw makes) is never wrapped on a screen: what would pass its
// last column is left out, so that on a terminal narrower than the drawing
// every redraw stays on its row instead of scrolling the screen. The drawing
// ends at a line end, a clear, a move to another row, or when the output is
// delivered (showRow, as before a key is read), so typed text wraps as ever.
//
// A plain screen shown on a terminal gives each row as it grows and gives it
// again from CR when it is written over. In a log a row is given once it is
// finished; a key read or an explicit flush also gives what the current row
// has gained, unless the row is being redrawn in place (a move back along the
// same row, as a progress counter does): such a row is given once, with what
// stands on it when it is finished.
class ScreenRenderer {
public:
    explicit ScreenRenderer(const RendererOptions& options);

    // Clears in the terminal's own colours and homes the cursor; in a log,
    // finishes the row.
    void clearScreen();
    // True when the host has to change its colour (a text screen changes it
    // by its own call); an unchanged colour and a log change nothing.
    bool setColour(int pcColour);
    void writeChars(std::string_view cp437);
    void lineEnd();
    void moveCursor(int column, int row);
    // Whether a text screen gives that move itself, as backspaces: a move
    // back along the row the cursor stands on, with no wrap pending.
    bool givesMoveAsText(int column, int row) const;
    // In a log, finishes the row unless the cursor stands at its start, so
    // that what comes next begins a line of its own; a screen stays as it is.
    void startOwnLine();
    // In a log, finishes the last row; at the end, so that the log ends in a
    // line end.
    void endLog();

    // Cursor position counted from 1; the column is one past the last after
    // a full row, until the next character wraps.
    int column() const { return column_; }
    int row() const { return row_; }
    int columns() const { return options_.columns; }
    int rows() const { return options_.rows; }
    RendererOptions::Screen screen() const { return options_.screen; }
    // The colour last set, or -1 for the terminal's own.
    int colour() const { return colour_; }

    // Whether there are bytes ready to be given (on a plain terminal, the
    // current row's news among them).
    bool hasOutput() const;
    // The bytes ready, which are then the host's to deliver.
    std::string take();
    // Makes what the current row of a log has gained ready, unless the row
    // is being redrawn; a flush before the host delivers. Ends a drawing in
    // place.
    void showRow();
    // Puts the terminal's own colours back: the sequence for it is made ready
    // (a VT screen that had a colour set), and the colour forgotten.
    void resetColour();
    // Forgets the colour for a host that puts its colours back by its own call.
    void forgetColour() { colour_ = -1; }
    // Makes ready the bytes that draw the cursor's row again as it stands, in
    // its colours, on the row where the terminal's cursor now is (a program
    // continued after a stop, its row lost under the shell's lines), and
    // leave the cursor and the colour as they were: a VT screen is told its
    // colours afresh; a plain terminal is given the row again from CR; a log
    // and a text screen are given nothing.
    void redrawRow();

private:
    bool plain() const { return options_.screen == RendererOptions::Screen::Plain; }
    bool log() const { return plain() && options_.log; }
    void appendGlyph(std::string& out, char c) const;
    void advance();
    void emitRow();
    void endRow();
    void keepCell(char c);
    void scrollCells();

    RendererOptions options_;
    std::string pending_;
    // The log's current row as it would stand on a screen, how much of it
    // has been given, and whether it has been written over in place.
    std::string rowText_;
    std::string rowSent_;
    bool redrawn_ = false;
    // The row is being drawn in place: a screen leaves out what passes its end.
    bool inPlace_ = false;
    // What a VT screen shows, row by row, so that a row can be drawn again.
    struct Cell {
        char glyph = ' ';
        std::int8_t colour = -1;
        bool drawn = false;
    };
    std::vector<Cell> cells_;
    int column_ = 1;
    int row_ = 1;
    int colour_ = -1;
};

} // namespace mvx
