// ConsoleDevice: what a screen and keyboard must do for the tools; a terminal or an in-memory
// screen.
#pragma once

#include <string_view>

namespace mvx {

// The PC text colours, foreground only.
namespace colour {
inline constexpr int kBlack = 0;
inline constexpr int kBlue = 1;
inline constexpr int kGreen = 2;
inline constexpr int kCyan = 3;
inline constexpr int kRed = 4;
inline constexpr int kMagenta = 5;
inline constexpr int kBrown = 6;
inline constexpr int kLightGrey = 7;
inline constexpr int kDarkGrey = 8;
inline constexpr int kLightMagenta = 13;
inline constexpr int kYellow = 14;
inline constexpr int kWhite = 15;
} // namespace colour

// Keys as readKey() gives them: the character code, 0 before a function or
// cursor key's scan code, and these two specials.
inline constexpr int kEndOfInput = -1;
inline constexpr int kBreakKey = 3; // Ctrl-C
inline constexpr int kEnterKey = 13;
inline constexpr int kEscapeKey = 27;

// PC scan codes of the function and cursor keys.
namespace scan {
inline constexpr int kF1 = 59; // F2 to F10 follow on, up to 68
inline constexpr int kHome = 71;
inline constexpr int kUp = 72;
inline constexpr int kPageUp = 73;
inline constexpr int kLeft = 75;
inline constexpr int kRight = 77;
inline constexpr int kEnd = 79;
inline constexpr int kDown = 80;
inline constexpr int kPageDown = 81;
inline constexpr int kInsert = 82;
inline constexpr int kDelete = 83;
inline constexpr int kF11 = 133;
inline constexpr int kF12 = 134;
} // namespace scan

class ConsoleDevice {
public:
    virtual ~ConsoleDevice() = default;

    // Clears in the colours found at start and homes the cursor.
    virtual void clearScreen() = 0;
    virtual void setColour(int pcColour) = 0;
    // Code page 437 characters, shown as they are (control bytes included,
    // as the PC shows them); the cursor advances and wraps at the last column.
    virtual void writeChars(std::string_view cp437) = 0;
    // Carriage return and line feed, scrolling at the bottom row.
    virtual void lineEnd() = 0;
    // Cursor position counted from 1.
    virtual int cursorColumn() = 0;
    virtual int cursorRow() = 0;
    virtual void moveCursor(int column, int row) = 0;
    virtual int columns() = 0;
    // One key without echo; kEndOfInput when no more input can come.
    virtual int readKey() = 0;
    // Delivers buffered output to the screen.
    virtual void flush() = 0;
    // Leaves the screen and keyboard as they were found (modes, colours).
    virtual void restore() = 0;
    // What comes next begins a line of its own where the output is a log: the
    // row is ended there unless the cursor is at its start. A screen, where
    // the cursor shows where the next text goes, stays as it is.
    virtual void startOwnLine() {}
};

} // namespace mvx
