// The in-memory screen: writing, wrapping, scrolling and scripted keys.
#include "memory_screen.h"

#include <algorithm>

namespace mvx {

MemoryScreen::MemoryScreen(std::string keys, int startColour)
    : colour_(startColour), startColour_(startColour) {
    addKeys(keys);
    for (auto& line : cells_)
        line.fill(Cell{' ', static_cast<std::uint8_t>(startColour_)});
}

// Each byte goes through unsigned char, so a key such as 0xE1 is queued as 225 and not as a
// negative number.
void MemoryScreen::addKeys(std::string_view keys) {
    for (char c : keys)
        keys_.push_back(static_cast<unsigned char>(c));
}

// Blanks take the starting colour, not the current one; the current colour and the transcript are
// left as they were.
void MemoryScreen::clearScreen() {
    for (auto& line : cells_)
        line.fill(Cell{' ', static_cast<std::uint8_t>(startColour_)});
    column_ = 1;
    row_ = 1;
}

void MemoryScreen::setColour(int pcColour) {
    colour_ = pcColour & 0x0F;
}

// The wrap waits for the next character: after 80 characters on row 25 column_ is 81 and nothing
// has scrolled, and it is the 81st that scrolls and lands in column 1. A wrap adds no line end to
// the transcript.
void MemoryScreen::writeChars(std::string_view cp437) {
    for (char c : cp437) {
        if (column_ > kColumns) {
            column_ = 1;
            if (row_ == kRows)
                scrollUp();
            else
                ++row_;
        }
        cells_[static_cast<std::size_t>(row_ - 1)][static_cast<std::size_t>(column_ - 1)] =
            Cell{static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(colour_)};
        ++column_;
        transcript_.push_back(c);
    }
}

// A wrap still pending at column 81 is dropped here, so a full row followed by a line end moves
// down one row, not two.
void MemoryScreen::lineEnd() {
    column_ = 1;
    if (row_ == kRows)
        scrollUp();
    else
        ++row_;
    transcript_.push_back('\n');
}

void MemoryScreen::moveCursor(int column, int row) {
    column_ = std::clamp(column, 1, kColumns);
    row_ = std::clamp(row, 1, kRows);
}

int MemoryScreen::readKey() {
    if (keys_.empty())
        return kEndOfInput;
    const int key = keys_.front();
    keys_.pop_front();
    return key;
}

// row must be from 1 to kRows; it is not clamped as moveCursor does.
std::string MemoryScreen::rowText(int row) const {
    std::string text;
    for (const Cell& c : cells_[static_cast<std::size_t>(row - 1)])
        text.push_back(static_cast<char>(c.character));
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

const MemoryScreen::Cell& MemoryScreen::cell(int column, int row) const {
    return cells_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
}

void MemoryScreen::scrollUp() {
    // The top row comes round to the bottom, where the next line blanks it.
    std::rotate(cells_.begin(), cells_.begin() + 1, cells_.end());
    cells_.back().fill(Cell{' ', static_cast<std::uint8_t>(startColour_)});
}

} // namespace mvx
