// The Windows console device: the renderer's output to a console (VT or its attributes) or to a
// stream, key events with their scan codes, and the console put back however the program ends.
#include "device.h"

#include "break_event.h"
#include "break_key.h"
#include "code_page.h"
#include "cp437.h"
#include "output_loss.h"
#include "screen_renderer.h"
#include "system_calls.h"
#include "wide_names.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include <windows.h>

namespace mvx {
namespace {

using Screen = WindowsConsoleOptions::Screen;

// What must be put back, kept where the console's control-handler thread and
// an exception filter can reach it.
struct SavedConsole {
    volatile LONG outputModeChanged = 0;
    volatile LONG inputModeChanged = 0;
    volatile LONG colourChanged = 0;
    HANDLE output = nullptr;
    HANDLE input = nullptr;
    bool outputIsConsole = false;
    DWORD outputMode = 0;
    DWORD inputMode = 0;
    WORD attributes = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
};
SavedConsole saved;
WindowsConsoleDevice* liveDevice = nullptr;
LPTOP_LEVEL_EXCEPTION_FILTER previousCrashFilter = nullptr;

constexpr char kResetAttributes[] = "\x1b[0m";

// The console's own colour bits: the PC's colour numbers, in the low four
// bits for the foreground and the next four for the background.
constexpr WORD kForegroundBits = 0x000F;

// A piped keyboard cannot be waited on: it is looked at again this often,
// and the break event waited on between looks.
constexpr DWORD kPipeLookMilliseconds = 20;

} // namespace

// One read at a time of a stream that cannot be waited on (a pipe that cannot be peeked), made
// on a thread of its own so that the break event can be waited on beside it. The thread ends
// at the end of input, or with the program.
struct BlockingRead {
    HANDLE input = nullptr;
    HANDLE wanted = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    char bytes[256] = {};
    DWORD got = 0;
    bool pending = false; // asked for and not yet taken; the device's side only

    ~BlockingRead() {
        CloseHandle(wanted);
        CloseHandle(ready);
    }
};

namespace {

enum class Waited { Object, BreakKey, Failed };

// Waits for the object or the break key, the break first when both are
// there; a break seen is taken (its wake event reset).
Waited waitBesideTheBreak(HANDLE object) {
    const HANDLE wake = static_cast<HANDLE>(breakWakeEvent());
    const HANDLE both[2] = {wake, object};
    const HANDLE* waits = wake != nullptr ? both : both + 1;
    const DWORD count = wake != nullptr ? 2 : 1;
    const DWORD which = WaitForMultipleObjects(count, waits, FALSE, INFINITE);
    if (which >= WAIT_OBJECT_0 + count)
        return Waited::Failed;
    if (waits[which - WAIT_OBJECT_0] == wake) {
        drainBreakWake();
        return Waited::BreakKey;
    }
    return Waited::Object;
}

void serveReads(const std::shared_ptr<BlockingRead>& read) {
    while (WaitForSingleObject(read->wanted, INFINITE) == WAIT_OBJECT_0) {
        DWORD got = 0;
        if (ReadFile(read->input, read->bytes, sizeof read->bytes, &got, nullptr) == 0)
            got = 0;
        read->got = got;
        SetEvent(read->ready);
        if (got == 0)
            return; // the end of input: no read follows
    }
}

// Text goes to a console as UTF-16, whatever its code page; to anything else
// as UTF-8 bytes.
void writeToConsole(HANDLE output, const std::string& utf8) {
    const std::wstring wide = sys::utf16Text(utf8);
    std::size_t done = 0;
    while (done < wide.size()) {
        DWORD put = 0;
        const auto count = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
        if (WriteConsoleW(output, wide.data() + done, count, &put, nullptr) == 0 || put == 0) {
            // The console is gone; what was meant to be shown is lost.
            noteOutputLost(OutputStream::Output, sys::dosCodeOf(static_cast<int>(GetLastError())),
                           false);
            return;
        }
        done += put;
    }
}

void writeToStream(HANDLE output, const char* bytes, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        DWORD put = 0;
        const auto count = static_cast<DWORD>(size - done);
        if (WriteFile(output, bytes + done, count, &put, nullptr) == 0 || put == 0) {
            const DWORD error = GetLastError();
            noteOutputLost(OutputStream::Output, sys::dosCodeOf(static_cast<int>(error)),
                           error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA);
            return;
        }
        done += put;
    }
}

// Only calls that are safe from another thread and from a crash.
void putBackConsole() {
    if (InterlockedExchange(&saved.colourChanged, 0) != 0) {
        if (saved.outputIsConsole)
            SetConsoleTextAttribute(saved.output, saved.attributes);
        else
            writeToStream(saved.output, kResetAttributes, sizeof kResetAttributes - 1);
    }
    if (InterlockedExchange(&saved.outputModeChanged, 0) != 0)
        SetConsoleMode(saved.output, saved.outputMode);
    if (InterlockedExchange(&saved.inputModeChanged, 0) != 0)
        SetConsoleMode(saved.input, saved.inputMode);
}

LONG WINAPI onCrash(EXCEPTION_POINTERS* exception) {
    putBackConsole();
    return previousCrashFilter != nullptr ? previousCrashFilter(exception)
                                          : EXCEPTION_CONTINUE_SEARCH;
}

// The window closed, the user logging off, the machine shutting down: the
// program ends when this returns. Ctrl-C is the break handler's.
BOOL WINAPI onConsoleEnd(DWORD controlEvent) {
    if (controlEvent == CTRL_CLOSE_EVENT || controlEvent == CTRL_LOGOFF_EVENT ||
        controlEvent == CTRL_SHUTDOWN_EVENT)
        putBackConsole();
    return FALSE;
}

extern "C" void onAbort(int signal) {
    putBackConsole();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

extern "C" void atProgramExit() {
    if (liveDevice != nullptr) {
        liveDevice->flush();
        liveDevice->restore();
    }
    putBackConsole();
}

void installEndHandlers() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    std::atexit(atProgramExit);
    SetConsoleCtrlHandler(onConsoleEnd, TRUE);
    previousCrashFilter = SetUnhandledExceptionFilter(onCrash);
    std::signal(SIGABRT, onAbort);
}

bool settingIsSet(const char* name) {
    return !sys::environmentValue(name).empty();
}

// The function and cursor keys by their virtual key code, with the scan codes
// the PC's keyboard BIOS gives them (and the terminal decoder of the other
// hosts). The event's own scan code is the keyboard's make code, which for
// F11 and F12 is not the BIOS code.
int pcScanCode(unsigned virtualKey) {
    if (virtualKey >= VK_F1 && virtualKey <= VK_F10)
        return scan::kF1 + static_cast<int>(virtualKey - VK_F1);
    switch (virtualKey) {
    case VK_F11:
        return scan::kF11;
    case VK_F12:
        return scan::kF12;
    case VK_HOME:
        return scan::kHome;
    case VK_UP:
        return scan::kUp;
    case VK_PRIOR:
        return scan::kPageUp;
    case VK_LEFT:
        return scan::kLeft;
    case VK_RIGHT:
        return scan::kRight;
    case VK_END:
        return scan::kEnd;
    case VK_DOWN:
        return scan::kDown;
    case VK_NEXT:
        return scan::kPageDown;
    case VK_INSERT:
        return scan::kInsert;
    case VK_DELETE:
        return scan::kDelete;
    default:
        return 0;
    }
}

// Whether the console moves its cursor for a VT sequence. A console may take
// the VT mode and still store the sequence's bytes as characters (wine's
// does), which puts every later move and wrap out of place; a one-cell move,
// written on the cursor's row, tells. It is written clear of the row's end, so
// that characters a console stores cannot wrap or scroll; what they may have
// covered is put back, and the cursor.
bool consoleFollowsVtSequences(HANDLE output) {
    CONSOLE_SCREEN_BUFFER_INFO before{};
    if (GetConsoleScreenBufferInfo(output, &before) == 0)
        return false;
    const COORD at = before.dwCursorPosition;
    constexpr SHORT kCellCount = 4; // the length of either move
    COORD probe = at;
    if (before.dwSize.X > kCellCount + 1)
        probe.X = std::clamp<SHORT>(at.X, 1, static_cast<SHORT>(before.dwSize.X - kCellCount - 1));
    const bool back = probe.X > 0;
    const std::string move = back ? "\x1b[1D" : "\x1b[1C";
    SMALL_RECT covered{probe.X, probe.Y,
                       static_cast<SHORT>(std::min<int>(probe.X + kCellCount, before.dwSize.X) - 1),
                       probe.Y};
    CHAR_INFO cells[kCellCount]{};
    const COORD cellsSize{kCellCount, 1};
    const bool kept = ReadConsoleOutputW(output, cells, cellsSize, COORD{0, 0}, &covered) != 0;

    SetConsoleCursorPosition(output, probe);
    writeToConsole(output, move);
    CONSOLE_SCREEN_BUFFER_INFO after{};
    const bool asked = GetConsoleScreenBufferInfo(output, &after) != 0;
    const auto expectedColumn = static_cast<SHORT>(probe.X + (back ? -1 : 1));
    const bool followed =
        asked && after.dwCursorPosition.Y == probe.Y && after.dwCursorPosition.X == expectedColumn;
    if (!followed && kept)
        WriteConsoleOutputW(output, cells, cellsSize, COORD{0, 0}, &covered);
    SetConsoleCursorPosition(output, at);
    return followed;
}

RendererOptions rendererOptions(const WindowsConsoleOptions& options, bool outputIsConsole) {
    RendererOptions rendering;
    switch (options.screen) {
    case Screen::Vt:
        rendering.screen = RendererOptions::Screen::Vt;
        break;
    case Screen::Attributes:
        rendering.screen = RendererOptions::Screen::Text;
        break;
    case Screen::Plain:
        rendering.screen = RendererOptions::Screen::Plain;
        break;
    }
    rendering.utf8 = true;
    rendering.columns = options.columns;
    rendering.rows = options.rows;
    // Output to a file or a pipe is a log, whose lines end as this host's do.
    rendering.log = !outputIsConsole;
    rendering.logLineEnd = "\r\n";
    return rendering;
}

} // namespace

void appendConsoleKeys(const ConsoleKeyEvent& event, std::deque<int>& keys) {
    // Alt held while digits are typed on the numeric pad makes a character,
    // which comes with the release of Alt.
    const bool composed = !event.keyDown && event.virtualKey == VK_MENU && event.character != 0;
    if (!event.keyDown && !composed)
        return;
    int key = 0;
    int scanCode = -1;
    const bool alt = (event.controlKeys & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
    const bool ctrl = (event.controlKeys & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
    if (event.keyDown && event.character != 0 && alt && !ctrl) {
        // A two-character key, as the PC keyboard gives Alt and a key.
        scanCode = event.character < 0x80 ? altScan(event.character) : 0;
        if (scanCode == 0)
            return;
    } else if (event.character != 0) {
        const auto byte = cp437::fromUnicode(event.character);
        if (!byte)
            return;
        key = *byte;
    } else {
        scanCode = pcScanCode(event.virtualKey);
        if (scanCode == 0)
            return; // a modifier or a key the tools have no use for
    }
    const unsigned times = composed ? 1 : std::max(event.repeatCount, 1u);
    for (unsigned i = 0; i < times; ++i) {
        keys.push_back(key);
        if (scanCode > 0)
            keys.push_back(scanCode);
    }
}

WindowsConsoleOptions hostWindowsConsoleOptions() {
    WindowsConsoleOptions options;
    options.input = GetStdHandle(STD_INPUT_HANDLE);
    options.output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    const bool outputIsConsole = GetConsoleMode(options.output, &mode) != 0;
    options.keyboardIsConsole = GetConsoleMode(options.input, &mode) != 0;
    const bool dumb = sys::environmentValue("TERM") == "dumb";
    options.screen =
        outputIsConsole && !dumb && !settingIsSet("NO_COLOR") ? Screen::Vt : Screen::Plain;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (outputIsConsole && GetConsoleScreenBufferInfo(options.output, &info) != 0) {
        const int width = info.srWindow.Right - info.srWindow.Left + 1;
        const int height = info.srWindow.Bottom - info.srWindow.Top + 1;
        if (width > 1)
            options.columns = width;
        if (height > 1)
            options.rows = height;
    }
    return options;
}

WindowsConsoleDevice::WindowsConsoleDevice(const WindowsConsoleOptions& options)
    : options_(options), decoder_(KeyDecoderMode{false, true}),
      renderer_(rendererOptions(options, false)), lastFlush_(std::chrono::steady_clock::now()) {
    options_.columns = renderer_.columns();
    options_.rows = renderer_.rows();
    installEndHandlers();
    liveDevice = this;

    const HANDLE output = options_.output;
    DWORD outputMode = 0;
    outputIsConsole_ = GetConsoleMode(output, &outputMode) != 0;
    logCodePage_ = codePageOfStream(output);
    if (saved.outputModeChanged == 0) {
        saved.output = output;
        saved.outputIsConsole = outputIsConsole_;
        saved.outputMode = outputMode;
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (outputIsConsole_ && GetConsoleScreenBufferInfo(output, &info) != 0)
            saved.attributes = info.wAttributes;
    }
    if (outputIsConsole_ && options_.screen == Screen::Vt) {
        if (SetConsoleMode(output, outputMode | ENABLE_PROCESSED_OUTPUT |
                                       ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0) {
            options_.screen = Screen::Attributes;
        } else if (!consoleFollowsVtSequences(output)) {
            SetConsoleMode(output, outputMode);
            options_.screen = Screen::Attributes;
        } else {
            InterlockedExchange(&saved.outputModeChanged, 1);
        }
    }
    if (!outputIsConsole_ && options_.screen == Screen::Attributes)
        options_.screen = Screen::Vt; // a stream has no attributes to set

    const HANDLE input = options_.input;
    DWORD inputMode = 0;
    options_.keyboardIsConsole =
        options_.keyboardIsConsole && GetConsoleMode(input, &inputMode) != 0;
    if (options_.keyboardIsConsole && saved.inputModeChanged == 0) {
        // Single keys without echo. Ctrl-C stays the console's, so that it
        // breaks a pass that reads no keys; key events, not sequences.
        saved.input = input;
        saved.inputMode = inputMode;
        const DWORD raw =
            (inputMode | ENABLE_PROCESSED_INPUT) &
            ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT |
                                ENABLE_WINDOW_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT);
        if (SetConsoleMode(input, raw) != 0)
            InterlockedExchange(&saved.inputModeChanged, 1);
        // A console that takes its keyboard only once a program waits on it
        // (wine's, on a terminal) leaves keys typed before the first read to
        // the terminal's own echo; a wait of no time makes it take them now.
        WaitForSingleObject(input, 0);
    }
    // The screen may have changed from the one asked for above.
    renderer_ = ScreenRenderer(rendererOptions(options_, outputIsConsole_));
}

WindowsConsoleDevice::~WindowsConsoleDevice() {
    flush();
    restore();
    if (liveDevice == this)
        liveDevice = nullptr;
}

void WindowsConsoleDevice::deliver(const std::string& utf8) {
    const HANDLE output = static_cast<HANDLE>(options_.output);
    if (outputIsConsole_) {
        writeToConsole(output, utf8);
    } else if (options_.screen == Screen::Plain) {
        // A log in a file or a pipe is in the OEM code page, as the lines
        // the program adds to it and Windows' own programs' output are.
        const std::string text = textInCodePage(utf8, logCodePage_);
        writeToStream(output, text.data(), text.size());
    } else {
        writeToStream(output, utf8.data(), utf8.size());
    }
}

void WindowsConsoleDevice::deliverSoon() {
    if (renderer_.hasOutput() && std::chrono::steady_clock::now() - lastFlush_ >= kFlushInterval) {
        deliver(renderer_.take());
        lastFlush_ = std::chrono::steady_clock::now();
    }
}

bool WindowsConsoleDevice::wrappedAfterFullRow() const {
    if (renderer_.column() <= options_.columns)
        return false;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    return GetConsoleScreenBufferInfo(static_cast<HANDLE>(options_.output), &info) != 0 &&
           info.dwCursorPosition.X == info.srWindow.Left;
}

void WindowsConsoleDevice::clearScreen() {
    if (options_.screen == Screen::Attributes) {
        flush();
        const HANDLE output = static_cast<HANDLE>(options_.output);
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (GetConsoleScreenBufferInfo(output, &info) != 0) {
            const auto width = static_cast<DWORD>(info.srWindow.Right - info.srWindow.Left + 1);
            for (SHORT y = info.srWindow.Top; y <= info.srWindow.Bottom; ++y) {
                const COORD from{info.srWindow.Left, y};
                DWORD done = 0;
                FillConsoleOutputCharacterW(output, L' ', width, from, &done);
                FillConsoleOutputAttribute(output, saved.attributes, width, from, &done);
            }
            SetConsoleCursorPosition(output, COORD{info.srWindow.Left, info.srWindow.Top});
        }
    }
    renderer_.clearScreen();
}

void WindowsConsoleDevice::setColour(int pcColour) {
    if (!renderer_.setColour(pcColour))
        return;
    InterlockedExchange(&saved.colourChanged, 1);
    if (options_.screen != Screen::Attributes)
        return;
    // The background found at start stays.
    flush();
    const auto attributes =
        static_cast<WORD>((saved.attributes & ~kForegroundBits) | renderer_.colour());
    SetConsoleTextAttribute(static_cast<HANDLE>(options_.output), attributes);
}

void WindowsConsoleDevice::writeChars(std::string_view text) {
    renderer_.writeChars(text);
    deliverSoon();
}

void WindowsConsoleDevice::lineEnd() {
    if (options_.screen == Screen::Attributes) {
        // Without VT processing a console moves to the next row once the
        // last column is written; after a full row the line end is there.
        flush();
        if (!wrappedAfterFullRow())
            deliver("\r\n");
    }
    renderer_.lineEnd();
    deliverSoon();
}

void WindowsConsoleDevice::moveCursor(int column, int row) {
    // A counter redrawn in place moves back along its row once per record:
    // the renderer gives that move as backspaces, delivered with the rest.
    if (options_.screen == Screen::Attributes && !renderer_.givesMoveAsText(column, row)) {
        flush();
        const HANDLE output = static_cast<HANDLE>(options_.output);
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (GetConsoleScreenBufferInfo(output, &info) != 0) {
            // Rows relative to the console's cursor, so that moves are right
            // before the first clear; a full row may have put that cursor on
            // the next row already.
            const int to = std::clamp(row, 1, options_.rows);
            const int modelRow = info.dwCursorPosition.Y - (wrappedAfterFullRow() ? 1 : 0);
            const int y = std::max(modelRow + (to - renderer_.row()), 0);
            const int x = info.srWindow.Left + std::clamp(column, 1, options_.columns) - 1;
            SetConsoleCursorPosition(output, COORD{static_cast<SHORT>(x), static_cast<SHORT>(y)});
        }
    }
    renderer_.moveCursor(column, row);
    deliverSoon();
}

void WindowsConsoleDevice::startOwnLine() {
    renderer_.startOwnLine();
}

void WindowsConsoleDevice::flush() {
    renderer_.showRow();
    if (renderer_.hasOutput())
        deliver(renderer_.take());
    lastFlush_ = std::chrono::steady_clock::now();
}

void WindowsConsoleDevice::restore() {
    if (liveDevice == this) {
        const bool coloured = renderer_.colour() != -1;
        // A log's last row is finished, so that it ends in a line end.
        renderer_.endLog();
        // A console's own colours go back by its call; a stream's by the sequence.
        if (outputIsConsole_)
            renderer_.forgetColour();
        else
            renderer_.resetColour();
        if (renderer_.hasOutput())
            deliver(renderer_.take());
        if (coloured && outputIsConsole_)
            SetConsoleTextAttribute(static_cast<HANDLE>(options_.output), saved.attributes);
        InterlockedExchange(&saved.colourChanged, 0);
    }
    putBackConsole();
}

int WindowsConsoleDevice::nextStreamByte() {
    if (inputAt_ < input_.size())
        return static_cast<unsigned char>(input_[inputAt_++]);
    if (inputEnded_)
        return kEndOfInput;
    const HANDLE input = static_cast<HANDLE>(options_.input);
    while (blockingRead_ == nullptr && GetFileType(input) == FILE_TYPE_PIPE) {
        DWORD available = 0;
        if (PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr) == 0) {
            // A pipe whose writer is gone fails once what it held is read. Any
            // other failure is a pipe that cannot be peeked (wine's, from a
            // shell's pipe): it is read blocking from then on.
            if (GetLastError() == ERROR_BROKEN_PIPE) {
                inputEnded_ = true;
                return kEndOfInput;
            }
            blockingRead_ = std::make_shared<BlockingRead>();
            blockingRead_->input = input;
            std::thread(serveReads, blockingRead_).detach();
            break;
        }
        if (available != 0)
            break;
        const HANDLE wake = static_cast<HANDLE>(breakWakeEvent());
        if (wake == nullptr) {
            Sleep(kPipeLookMilliseconds);
        } else if (WaitForSingleObject(wake, kPipeLookMilliseconds) == WAIT_OBJECT_0) {
            drainBreakWake();
            return kInterrupted;
        }
    }
    char bytes[256];
    DWORD got = 0;
    if (blockingRead_ != nullptr) {
        const int waited = awaitBlockingRead();
        if (waited != 0)
            return waited;
        got = blockingRead_->got;
        std::memcpy(bytes, blockingRead_->bytes, got);
    } else if (ReadFile(input, bytes, sizeof bytes, &got, nullptr) == 0) {
        got = 0;
    }
    if (got == 0) {
        inputEnded_ = true;
        return kEndOfInput;
    }
    input_.assign(bytes, got);
    inputAt_ = 1;
    return static_cast<unsigned char>(input_[0]);
}

int WindowsConsoleDevice::awaitBlockingRead() {
    BlockingRead& read = *blockingRead_;
    if (!read.pending) {
        read.pending = true;
        SetEvent(read.wanted);
    }
    // After a break, the read asked for stays asked for.
    switch (waitBesideTheBreak(read.ready)) {
    case Waited::Failed:
        return kEndOfInput;
    case Waited::BreakKey:
        return kInterrupted;
    case Waited::Object:
        break;
    }
    read.pending = false;
    return 0;
}

int WindowsConsoleDevice::readConsoleKey() {
    const HANDLE input = static_cast<HANDLE>(options_.input);
    while (keys_.empty()) {
        switch (waitBesideTheBreak(input)) {
        case Waited::Failed:
            return kEndOfInput;
        case Waited::BreakKey:
            return kBreakKey;
        case Waited::Object:
            break;
        }
        INPUT_RECORD records[64];
        DWORD got = 0;
        if (ReadConsoleInputW(input, records, 64, &got) == 0)
            return kEndOfInput;
        for (DWORD i = 0; i < got; ++i) {
            if (records[i].EventType != KEY_EVENT)
                continue;
            const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
            appendConsoleKeys(ConsoleKeyEvent{key.bKeyDown != 0, key.wRepeatCount,
                                              key.wVirtualKeyCode,
                                              static_cast<char16_t>(key.uChar.UnicodeChar),
                                              key.dwControlKeyState},
                              keys_);
        }
    }
    const int key = keys_.front();
    keys_.pop_front();
    return key;
}

int WindowsConsoleDevice::readKey() {
    flush();
    if (options_.keyboardIsConsole)
        return readConsoleKey();
    return decoder_.readKey([this](int) { return nextStreamByte(); });
}

} // namespace mvx
