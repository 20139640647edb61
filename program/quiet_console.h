// QuietConsole: the console of a run whose screen is not drawn (--quiet, --json): what the tool
// shows is taken and dropped, the cursor kept where an 80 x 25 screen would have it.
#pragma once

#include "console_device.h"

namespace mvx::program {

// Every write succeeds, so that a run whose screen writes are checked
// (ZEROMARK's) goes exactly as it would with its screen; no key is ever
// typed, and nothing of the terminal is touched.
class QuietConsole final : public ConsoleDevice {
public:
    static constexpr int kColumns = 80;
    static constexpr int kRows = 25;

    void clearScreen() override;
    void setColour(int) override {}
    void writeChars(std::string_view cp437) override;
    void lineEnd() override;
    int cursorColumn() override { return column_; }
    int cursorRow() override { return row_; }
    void moveCursor(int column, int row) override;
    int columns() override { return kColumns; }
    int readKey() override { return kEndOfInput; }
    void flush() override {}
    void restore() override {}

private:
    int column_ = 1;
    int row_ = 1;
};

} // namespace mvx::program
