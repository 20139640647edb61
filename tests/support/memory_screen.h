// MemoryScreen: an 80x25 screen of characters and colours in memory, with scripted keys, for tests.
#pragma once

#include "console_device.h"

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace mvx {

class MemoryScreen final : public ConsoleDevice {
public:
    static constexpr int kColumns = 80;
    static constexpr int kRows = 25;

    struct Cell {
        std::uint8_t character = ' ';
        std::uint8_t colour = colour::kLightGrey;
    };

    // keys are handed out one per readKey(); after them, end of input.
    explicit MemoryScreen(std::string keys = {}, int startColour = colour::kLightGrey);

    void clearScreen() override;
    void setColour(int pcColour) override;
    void writeChars(std::string_view cp437) override;
    void lineEnd() override;
    int cursorColumn() override { return column_; }
    int cursorRow() override { return row_; }
    void moveCursor(int column, int row) override;
    int columns() override { return kColumns; }
    int readKey() override;
    void flush() override {}
    void restore() override {}

    void addKeys(std::string_view keys);

    // Row r (from 1) as text, trailing spaces removed.
    std::string rowText(int row) const;
    const Cell& cell(int column, int row) const;
    int colour() const { return colour_; }
    // Everything written, as a plain transcript (line ends as "\n").
    const std::string& transcript() const { return transcript_; }

private:
    void scrollUp();

    std::array<std::array<Cell, kColumns>, kRows> cells_{};
    int column_ = 1;
    int row_ = 1;
    int colour_;
    int startColour_;
    std::deque<int> keys_;
    std::string transcript_;
};

} // namespace mvx
