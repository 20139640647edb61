// Host console: for now a plain byte-stream device on standard input and output.
#include "host_console.h"

#include <string>
#include <unistd.h>

namespace mvx {
namespace {

// Gathers output in pending_ and hands it to descriptor 1 only when flush runs. readKey and the
// destructor flush too, so a prompt is out before the program waits for a key. column_ and row_
// are counted from what is written, not asked of a terminal.
class StreamDevice final : public ConsoleDevice {
public:
    ~StreamDevice() override { flush(); }
    void clearScreen() override {
        column_ = 1;
        row_ = 1;
    }
    void setColour(int) override {}
    void writeChars(std::string_view cp437) override {
        pending_.append(cp437);
        column_ += static_cast<int>(cp437.size());
    }
    void lineEnd() override {
        pending_.append("\r\n");
        column_ = 1;
        // Rows stop at 25: a line end on the last row leaves row_ there.
        if (row_ < 25)
            ++row_;
    }
    int cursorColumn() override { return column_; }
    int cursorRow() override { return row_; }
    void moveCursor(int column, int row) override {
        if (row == row_ && column < column_) {
            pending_.push_back('\r');
            column_ = 1;
        }
        (void)column;
    }
    int columns() override { return 80; }
    int readKey() override {
        flush();
        unsigned char c = 0;
        while (true) {
            const ssize_t got = ::read(0, &c, 1);
            // A line feed (10) is returned as 13; other bytes come back unchanged as 0 to 255,
            // since c is unsigned.
            if (got == 1)
                return c == '\n' ? 13 : c;
            if (got == 0)
                return kEndOfInput;
        }
    }
    void flush() override {
        std::size_t done = 0;
        while (done < pending_.size()) {
            // write may take only part: with 10 bytes pending and 4 taken, the next round offers 6
            // from offset 4.
            const ssize_t put = ::write(1, pending_.data() + done, pending_.size() - done);
            if (put <= 0)
                break;
            done += static_cast<std::size_t>(put);
        }
        pending_.clear();
    }
    void restore() override {}

private:
    std::string pending_;
    int column_ = 1;
    int row_ = 1;
};

} // namespace

std::unique_ptr<ConsoleDevice> openHostConsole() {
    return std::make_unique<StreamDevice>();
}

} // namespace mvx
