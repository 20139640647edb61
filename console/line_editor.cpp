// The line editor's keys: Backspace and Ctrl-S, Esc and Ctrl-A, Ctrl-D, Ctrl-F and Right, Enter.
#include "line_editor.h"

namespace mvx {
namespace {

// Builds one typed line from keys fed singly, showing each change on the device at once. Enter, a
// line feed or end of input closes the line, and later keys are ignored. The previous line serves
// as a template, copied from the position the text has reached.
constexpr int kBackspace = 8;
constexpr int kDelete = 127;
constexpr int kCtrlA = 1;
constexpr int kCtrlD = 4;
constexpr int kCtrlF = 6;
constexpr int kCtrlS = 19;
constexpr int kLineFeed = 10;

} // namespace

LineEditor::LineEditor(ConsoleDevice& device, std::string previousLine, std::size_t maxLength)
    : device_(device), previous_(std::move(previousLine)), maxLength_(maxLength) {}

void LineEditor::feed(int key) {
    if (done_)
        return;
    // The key after a 0 is a scan code, not a character: 75 must not be typed as K.
    if (scanCodeNext_) {
        scanCodeNext_ = false;
        if (key == scan::kRight)
            bringBack(1);
        return;
    }
    switch (key) {
    case 0:
        scanCodeNext_ = true;
        return;
    case kEndOfInput:
    case kEnterKey:
    case kLineFeed:
        device_.lineEnd();
        done_ = true;
        return;
    case kBackspace:
    case kDelete:
    case kCtrlS:
        removeLast();
        return;
    case kEscapeKey:
    case kCtrlA:
        while (!text_.empty())
            removeLast();
        return;
    case kCtrlD:
        bringBack(1);
        return;
    case kCtrlF:
        bringBack(previous_.size());
        return;
    default:
        if (key >= 32 && key <= 255)
            append(static_cast<char>(key));
        return;
    }
}

void LineEditor::append(char c) {
    if (text_.size() >= maxLength_)
        return;
    text_.push_back(c);
    device_.writeChars(std::string_view(&c, 1));
}

void LineEditor::removeLast() {
    if (text_.empty())
        return;
    text_.pop_back();
    int column = device_.cursorColumn();
    int row = device_.cursorRow();
    // From column 1 the character to erase ends the row above: with 80 columns, column 1 of row 5
    // becomes column 80 of row 4.
    if (column > 1) {
        --column;
    } else if (row > 1) {
        column = device_.columns();
        --row;
    }
    device_.moveCursor(column, row);
    device_.writeChars(" ");
    // The blank moved the cursor on.
    device_.moveCursor(column, row);
}

void LineEditor::bringBack(std::size_t count) {
    // With HELLO before and HA typed, the next character is the L at index 2.
    for (std::size_t i = 0; i < count && text_.size() < previous_.size(); ++i)
        append(previous_[text_.size()]);
}

} // namespace mvx
