// WindowsConsoleDevice: the console of a Windows host, shown with VT sequences, with console
// attributes, or as plain byte streams.
#pragma once

#include "console_device.h"
#include "key_decoder.h"
#include "screen_renderer.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace mvx {

struct BlockingRead;

struct WindowsConsoleOptions {
    // HANDLEs; the device neither opens nor closes them.
    void* input = nullptr;
    void* output = nullptr;
    enum class Screen {
        // Colour and cursor sequences: written to a console with its VT
        // processing turned on (console attributes when it cannot be), or
        // as UTF-8 bytes to anything else.
        Vt,
        // Colour and cursor through the console's own calls; for a console
        // that has no VT processing.
        Attributes,
        // No sequences: the output reads as a log.
        Plain,
    };
    Screen screen = Screen::Plain;
    // The keyboard is a console: key events, with their keys' scan codes.
    // Otherwise input is a byte stream.
    bool keyboardIsConsole = false;
    int columns = 80;
    int rows = 25;
};

// From the standard handles, whether they are consoles, NO_COLOR and TERM,
// and the console window's size.
WindowsConsoleOptions hostWindowsConsoleOptions();

// One key event as the console reports it (KEY_EVENT_RECORD's fields).
struct ConsoleKeyEvent {
    bool keyDown = true;
    unsigned repeatCount = 1;
    unsigned virtualKey = 0;
    char16_t character = 0;
    unsigned controlKeys = 0; // dwControlKeyState: LEFT_ALT_PRESSED and the others
};

// Appends the PC keys one key event stands for, as readKey() gives them: the
// code page 437 byte of a typed character, 0 then the PC scan code of a
// function or cursor key; 0 then the Alt scan code of a character typed with
// Alt (not AltGr, which is Ctrl and Alt together and types characters),
// nothing for one that has none; nothing for key releases, lone modifiers and
// characters code page 437 lacks.
void appendConsoleKeys(const ConsoleKeyEvent& event, std::deque<int>& keys);

class WindowsConsoleDevice final : public ConsoleDevice {
public:
    // Turns VT output on or the keyboard's line editing and echo off where
    // the options ask for it, and arranges for the console's modes and
    // colours to be restored however the program ends.
    explicit WindowsConsoleDevice(const WindowsConsoleOptions& options);
    ~WindowsConsoleDevice() override;
    WindowsConsoleDevice(const WindowsConsoleDevice&) = delete;
    WindowsConsoleDevice& operator=(const WindowsConsoleDevice&) = delete;

    void clearScreen() override;
    void setColour(int pcColour) override;
    void writeChars(std::string_view cp437) override;
    void lineEnd() override;
    int cursorColumn() override { return renderer_.column(); }
    int cursorRow() override { return renderer_.row(); }
    void moveCursor(int column, int row) override;
    int columns() override { return options_.columns; }
    int readKey() override;
    void flush() override;
    void restore() override;
    void startOwnLine() override;

    // The screen in use: vt asked of a console that cannot do it is attributes.
    WindowsConsoleOptions::Screen screen() const { return options_.screen; }

    // Pending output is delivered at least this often while text is written.
    static constexpr std::chrono::milliseconds kFlushInterval{100};

private:
    void deliver(const std::string& utf8);
    void deliverSoon();
    // The console's cursor stands on the next row after the model's full row.
    bool wrappedAfterFullRow() const;
    int nextStreamByte();
    // Waits for the blocking read's bytes, or the break; 0 when the bytes came.
    int awaitBlockingRead();
    int readConsoleKey();

    WindowsConsoleOptions options_;
    bool outputIsConsole_ = false;
    unsigned logCodePage_ = 0; // of the output, when it is a log in a file or a pipe
    KeyDecoder decoder_;
    std::deque<int> keys_;
    ScreenRenderer renderer_;
    std::string input_;
    std::size_t inputAt_ = 0;
    bool inputEnded_ = false;
    std::shared_ptr<BlockingRead> blockingRead_; // for a pipe that cannot be peeked
    std::chrono::steady_clock::time_point lastFlush_;
};

} // namespace mvx
