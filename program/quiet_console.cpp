// The screen that is not drawn: only the cursor is kept.
#include "quiet_console.h"

#include <algorithm>

namespace mvx::program {

void QuietConsole::clearScreen() {
    column_ = 1;
    row_ = 1;
}

void QuietConsole::writeChars(std::string_view cp437) {
    for (std::size_t i = 0; i < cp437.size(); ++i)
        if (++column_ > kColumns)
            lineEnd();
}

void QuietConsole::lineEnd() {
    column_ = 1;
    row_ = std::min(row_ + 1, kRows);
}

void QuietConsole::moveCursor(int column, int row) {
    column_ = std::clamp(column, 1, kColumns);
    row_ = std::clamp(row, 1, kRows);
}

} // namespace mvx::program
