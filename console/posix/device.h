// TerminalDevice: the console of a POSIX host on standard input and output, as a VT terminal or
// as plain byte streams. The rendering is portable (screen_renderer.h); the device is this side's.
#pragma once

#include "console_device.h"
#include "key_decoder.h"
#include "screen_renderer.h"

#include <chrono>
#include <string>

namespace mvx {

struct TerminalOptions {
    int inFd = 0;
    int outFd = 1;
    // Colour and cursor sequences; without them the output reads as a log.
    bool ansi = true;
    // Code page 437 shown as Unicode in UTF-8; otherwise only printable
    // ASCII is written as it is and every other byte as '?'.
    bool utf8 = true;
    // The keyboard is a terminal: raw single keys, escape sequences decoded.
    bool keyboardIsTerminal = true;
    // The output is a file or a pipe, kept rather than shown: without ansi,
    // it is written as a log (see screen_renderer.h).
    bool outputIsLog = false;
    int columns = 80;
    int rows = 25;
};

// From isatty, TERM, NO_COLOR, the locale variables and the window size.
TerminalOptions hostTerminalOptions();

// Whether the locale's characters are UTF-8: the first of LC_ALL, LC_CTYPE
// and LANG that is set and not empty names UTF-8.
bool localeIsUtf8();

class TerminalDevice final : public ConsoleDevice {
public:
    // Puts the keyboard into raw mode when it is a terminal, and arranges for
    // modes and colours to be restored at exit and on fatal signals. The
    // terminal's suspend key stops the program as a job is stopped: modes and
    // colours are put back first; when the program is continued its modes are
    // taken again, the cursor's row is drawn again as it stood, and what was
    // typed in the meantime is dropped.
    explicit TerminalDevice(const TerminalOptions& options);
    ~TerminalDevice() override;
    TerminalDevice(const TerminalDevice&) = delete;
    TerminalDevice& operator=(const TerminalDevice&) = delete;

    void clearScreen() override;
    void setColour(int pcColour) override;
    void writeChars(std::string_view cp437) override;
    void lineEnd() override;
    int cursorColumn() override { return renderer_.column(); }
    int cursorRow() override { return renderer_.row(); }
    void moveCursor(int column, int row) override;
    int columns() override { return renderer_.columns(); }
    int readKey() override;
    void flush() override;
    void restore() override;
    void startOwnLine() override;

    const TerminalOptions& options() const { return options_; }

    // Pending output is delivered at least this often while text is written.
    static constexpr std::chrono::milliseconds kFlushInterval{100};
    // What waits for the interval, delivered now, the row left as it stands: what a test build's
    // gate does before it holds the program, so that the terminal shows where it stands.
    void deliverPending();

private:
    void deliverSoon();
    int nextByte(int waitMs);
    // After a stop (or a stop that did not happen, in an orphaned process
    // group): takes the terminal again. True when the program had been
    // stopped.
    bool comeBackIfContinued();
    void comeBack();

    TerminalOptions options_;
    KeyDecoder decoder_;
    ScreenRenderer renderer_;
    std::string input_;
    std::size_t inputAt_ = 0;
    bool inputEnded_ = false;
    // The keyboard is raw for this device, from the start until restore().
    bool holdsKeyboard_ = false;
    std::chrono::steady_clock::time_point lastFlush_;
};

} // namespace mvx
