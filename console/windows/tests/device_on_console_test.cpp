// The Windows console device on a real console (on_terminal.py gives it one): the cells and
// colours it leaves, the cursor, its modes and their restore, key events and Ctrl-C.
#include "device.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include "break_key.h"
#include "code_page.h"
#include "key_decoder.h"
#include "stream_text.h"

namespace mvx {
namespace {

using Screen = WindowsConsoleOptions::Screen;

// Grey on blue: a background of its own, so that keeping it shows.
constexpr WORD kStartAttributes = 0x17;

// A screen buffer of the console's own for each test, so that the test
// program's report on standard output never moves its cursor.
class OnConsole : public ::testing::Test {
protected:
    void SetUp() override {
        input_ =
            CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
        DWORD mode = 0;
        ASSERT_TRUE(input_ != INVALID_HANDLE_VALUE && GetConsoleMode(input_, &mode))
            << "no console: run by on_terminal.py";
        output_ = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            CONSOLE_TEXTMODE_BUFFER, nullptr);
        ASSERT_NE(output_, INVALID_HANDLE_VALUE);
        ASSERT_TRUE(SetConsoleTextAttribute(output_, kStartAttributes));
        CONSOLE_SCREEN_BUFFER_INFO info{};
        ASSERT_TRUE(GetConsoleScreenBufferInfo(output_, &info));
        window_ = info.srWindow;
        FlushConsoleInputBuffer(input_);
    }
    void TearDown() override {
        device_.reset();
        if (output_ != INVALID_HANDLE_VALUE)
            CloseHandle(output_);
        if (input_ != INVALID_HANDLE_VALUE)
            CloseHandle(input_);
    }

    WindowsConsoleDevice& open(Screen screen) {
        WindowsConsoleOptions options;
        options.input = input_;
        options.output = output_;
        options.screen = screen;
        options.keyboardIsConsole = true;
        options.columns = window_.Right - window_.Left + 1;
        options.rows = window_.Bottom - window_.Top + 1;
        device_ = std::make_unique<WindowsConsoleDevice>(options);
        return *device_;
    }

    // The character and attributes of the window's cell, counted from 1.
    std::pair<wchar_t, WORD> cell(int column, int row) {
        const COORD at{static_cast<SHORT>(window_.Left + column - 1),
                       static_cast<SHORT>(window_.Top + row - 1)};
        wchar_t character = 0;
        WORD attributes = 0;
        DWORD got = 0;
        ReadConsoleOutputCharacterW(output_, &character, 1, at, &got);
        ReadConsoleOutputAttribute(output_, &attributes, 1, at, &got);
        return {character, attributes};
    }
    std::pair<int, int> cursor() {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        GetConsoleScreenBufferInfo(output_, &info);
        return {info.dwCursorPosition.X - window_.Left + 1,
                info.dwCursorPosition.Y - window_.Top + 1};
    }
    WORD attributesNow() {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        GetConsoleScreenBufferInfo(output_, &info);
        return info.wAttributes;
    }
    DWORD modeOf(HANDLE handle) {
        DWORD mode = 0;
        GetConsoleMode(handle, &mode);
        return mode;
    }

    void press(const std::vector<KEY_EVENT_RECORD>& keys) {
        std::vector<INPUT_RECORD> records;
        for (const KEY_EVENT_RECORD& key : keys) {
            INPUT_RECORD record{};
            record.EventType = KEY_EVENT;
            record.Event.KeyEvent = key;
            records.push_back(record);
        }
        DWORD written = 0;
        ASSERT_TRUE(WriteConsoleInputW(input_, records.data(), static_cast<DWORD>(records.size()),
                                       &written));
        ASSERT_EQ(written, records.size());
    }

    HANDLE input_ = INVALID_HANDLE_VALUE;
    HANDLE output_ = INVALID_HANDLE_VALUE;
    SMALL_RECT window_{};
    std::unique_ptr<WindowsConsoleDevice> device_;
};

KEY_EVENT_RECORD key(bool down, WORD virtualKey, wchar_t character = 0, DWORD modifiers = 0) {
    KEY_EVENT_RECORD record{};
    record.dwControlKeyState = modifiers;
    record.bKeyDown = down ? TRUE : FALSE;
    record.wRepeatCount = 1;
    record.wVirtualKeyCode = virtualKey;
    record.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
    record.uChar.UnicodeChar = character;
    return record;
}

// An environment variable set (or removed, for nullopt) while it lives.
class Setting {
public:
    Setting(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        _putenv_s(name, value.value_or("").c_str());
    }
    ~Setting() { _putenv_s(name_, old_.value_or("").c_str()); }
    Setting(const Setting&) = delete;
    Setting& operator=(const Setting&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(HostConsoleOptions, TheStandardConsoleInColourUnlessToldOtherwise) {
    struct Case {
        const char* name;
        std::optional<std::string> noColour;
        std::optional<std::string> term;
        Screen screen;
    };
    const std::vector<Case> cases = {
        {"nothing set", std::nullopt, std::nullopt, Screen::Vt},
        {"a terminal named", std::nullopt, "xterm", Screen::Vt},
        {"NO_COLOR", "1", std::nullopt, Screen::Plain},
        {"a dumb terminal", std::nullopt, "dumb", Screen::Plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Setting noColour("NO_COLOR", c.noColour);
        const Setting term("TERM", c.term);
        const WindowsConsoleOptions options = hostWindowsConsoleOptions();
        EXPECT_EQ(options.screen, c.screen);
        EXPECT_TRUE(options.keyboardIsConsole);
        // The terminal's size, which on_terminal.py sets.
        EXPECT_EQ(options.columns, 100);
        EXPECT_EQ(options.rows, 30);
    }
}

TEST_F(OnConsole, AttributesColourTheForegroundAndKeepTheBackground) {
    WindowsConsoleDevice& device = open(Screen::Attributes);
    ASSERT_EQ(device.screen(), Screen::Attributes);
    device.writeChars("old");
    device.clearScreen();
    EXPECT_EQ(cell(1, 1), std::make_pair(L' ', kStartAttributes)) << "cleared as found";
    EXPECT_EQ(cursor(), std::make_pair(1, 1));
    device.setColour(14);
    device.writeChars("A\x01\xC4");
    device.setColour(4);
    device.writeChars("r");
    device.flush();
    struct Cell {
        int column;
        wchar_t character;
        WORD attributes;
    };
    const std::vector<Cell> cells = {
        {1, L'A', 0x1E}, {2, L'\u263A', 0x1E}, {3, L'\u2500', 0x1E}, {4, L'r', 0x14}};
    for (const Cell& c : cells) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(cell(c.column, 1), std::make_pair(c.character, c.attributes));
    }
    device.restore();
    EXPECT_EQ(attributesNow(), kStartAttributes);
}

TEST_F(OnConsole, AttributesMoveTheCursorWithTheDevice) {
    WindowsConsoleDevice& device = open(Screen::Attributes);
    // Before the first clear the device's row 1 is where the cursor stands.
    ASSERT_TRUE(SetConsoleCursorPosition(output_,
                                         COORD{window_.Left, static_cast<SHORT>(window_.Top + 9)}));
    device.moveCursor(4, 3);
    EXPECT_EQ(cursor(), std::make_pair(4, 12));
    device.clearScreen();
    device.moveCursor(5, 3);
    EXPECT_EQ(cursor(), std::make_pair(5, 3));
    device.writeChars("x");
    device.moveCursor(2, 1);
    EXPECT_EQ(cursor(), std::make_pair(2, 1));
    device.writeChars("y");
    device.flush();
    EXPECT_EQ(cell(5, 3).first, L'x');
    EXPECT_EQ(cell(2, 1).first, L'y');
    EXPECT_EQ(device.cursorColumn(), 3);
    EXPECT_EQ(cursor(), std::make_pair(3, 1));
    // A counter redrawn in place: moves back along the row.
    device.moveCursor(1, 4);
    for (const char* count : {"9", "10", "11"}) {
        device.writeChars(count);
        device.writeChars("  ");
        device.moveCursor(1, 4);
    }
    device.writeChars("done");
    device.flush();
    for (int column = 1; column <= 6; ++column)
        EXPECT_EQ(cell(column, 4).first, L"done  "[column - 1]) << column;
    EXPECT_EQ(cursor(), std::make_pair(5, 4));
}

TEST_F(OnConsole, AFullRowAndALineEndMoveOneRow) {
    // A console may wrap at once or at the next character; the device's
    // output may reach it in one write or in several.
    for (bool flushedBetween : {false, true}) {
        SCOPED_TRACE(flushedBetween ? "flushed between" : "in one write");
        WindowsConsoleDevice& device = open(Screen::Attributes);
        device.clearScreen();
        device.writeChars(std::string(static_cast<std::size_t>(device.columns()), '='));
        if (flushedBetween)
            device.flush();
        device.lineEnd();
        device.writeChars("n");
        device.moveCursor(3, 2);
        device.writeChars("m");
        device.flush();
        EXPECT_EQ(cell(1, 2).first, L'n');
        EXPECT_EQ(cell(3, 2).first, L'm');
        EXPECT_EQ(cell(1, 3).first, L' ');
        EXPECT_EQ(device.cursorRow(), 2);
        EXPECT_EQ(cursor(), std::make_pair(4, 2));
    }
}

TEST_F(OnConsole, AMoveAfterAFullRowCountsFromTheRowBelow) {
    WindowsConsoleDevice& device = open(Screen::Attributes);
    device.clearScreen();
    device.moveCursor(1, 2);
    device.writeChars(std::string(static_cast<std::size_t>(device.columns()), '='));
    device.flush();
    device.moveCursor(2, 1);
    device.writeChars("u");
    device.flush();
    EXPECT_EQ(cell(2, 1).first, L'u');
    EXPECT_EQ(cursor(), std::make_pair(3, 1));
}

// Asked for VT output, the device gives VT where the console follows its
// sequences and attributes where it takes the mode but prints the sequences
// (wine's does): either way the cells, colours and cursor come out the same,
// and the console's modes and colours are as found afterwards.
TEST_F(OnConsole, VtOutputLeavesTheCellsItWasAskedFor) {
    const DWORD before = modeOf(output_);
    ASSERT_EQ(before & ENABLE_VIRTUAL_TERMINAL_PROCESSING, 0u);
    {
        WindowsConsoleDevice& device = open(Screen::Vt);
        ASSERT_NE(device.screen(), Screen::Plain);
        EXPECT_EQ((modeOf(output_) & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0,
                  device.screen() == Screen::Vt);
        device.writeChars("old");
        device.clearScreen();
        device.setColour(12);
        device.writeChars("vt");
        device.moveCursor(5, 2);
        device.writeChars("x");
        device.flush();
        EXPECT_EQ(cell(1, 1), std::make_pair(L'v', WORD{0x1C}));
        EXPECT_EQ(cell(2, 1), std::make_pair(L't', WORD{0x1C}));
        EXPECT_EQ(cell(3, 1).first, L' ');
        EXPECT_EQ(cell(5, 2).first, L'x');
        EXPECT_EQ(cursor(), std::make_pair(6, 2));
        device_.reset();
    }
    EXPECT_EQ(modeOf(output_), before);
    EXPECT_EQ(attributesNow(), kStartAttributes);
}

// Finding out whether the console follows VT sequences must leave what the
// operator's screen showed, and the cursor, where they were.
TEST_F(OnConsole, TheVtCheckLeavesTheScreenAsFound) {
    const auto lastColumn = static_cast<SHORT>(window_.Right - window_.Left);
    for (SHORT column : {SHORT{3}, SHORT{0}, lastColumn}) {
        SCOPED_TRACE(column);
        const COORD start{window_.Left, static_cast<SHORT>(window_.Top + 4)};
        DWORD written = 0;
        ASSERT_TRUE(WriteConsoleOutputCharacterW(output_, L"abcdef", 6, start, &written));
        const COORD end{static_cast<SHORT>(window_.Right - 5), start.Y};
        ASSERT_TRUE(WriteConsoleOutputCharacterW(output_, L"uvwxyz", 6, end, &written));
        const COORD at{static_cast<SHORT>(window_.Left + column), start.Y};
        ASSERT_TRUE(SetConsoleCursorPosition(output_, at));
        open(Screen::Vt);
        const int width = window_.Right - window_.Left + 1;
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(cell(1 + i, 5).first, L"abcdef"[i]) << "column " << 1 + i;
            EXPECT_EQ(cell(width - 5 + i, 5).first, L"uvwxyz"[i]) << "column " << width - 5 + i;
            EXPECT_EQ(cell(1 + i, 6).first, L' ') << "the row below, column " << 1 + i;
        }
        EXPECT_EQ(cursor(), std::make_pair(column + 1, 5));
        device_.reset();
    }
}

// The programs' lines reach a console as bytes in its output code page,
// which the console shows as the characters meant, in 437 and in UTF-8.
TEST_F(OnConsole, LinesInTheConsolesCodePageShowTheCharactersMeant) {
    const UINT before = GetConsoleOutputCP();
    for (const UINT codePage : {437u, 65001u}) {
        SCOPED_TRACE(codePage);
        ASSERT_TRUE(SetConsoleOutputCP(codePage));
        EXPECT_EQ(codePageOfStream(output_), codePage);
        ASSERT_TRUE(SetConsoleCursorPosition(output_, COORD{window_.Left, window_.Top}));
        const std::string bytes =
            textInCodePage("\u00DCber Caf\u00E9 \u2554\u2550\u2557", codePageOfStream(output_));
        DWORD put = 0;
        ASSERT_TRUE(
            WriteFile(output_, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr));
        const std::wstring expected = L"\u00DCber Caf\u00E9 \u2554\u2550\u2557";
        std::wstring shown;
        for (int column = 1; column <= static_cast<int>(expected.size()); ++column)
            shown += cell(column, 1).first;
        EXPECT_EQ(shown, expected);
    }
    SetConsoleOutputCP(before);
}

// A log redirected from a console window ("tollset -n > log.txt") is read back there through
// "type", in the code page "chcp" gave the window: after "chcp 65001" it is UTF-8.
TEST_F(OnConsole, ARedirectedStreamFollowsTheConsolesCodePage) {
    EXPECT_TRUE(processHasConsole());
    struct Case {
        UINT codePage;
        std::string bytes;
    };
    const std::vector<Case> kCases = {
        {437, "Section 1 (\x9A"
              "ber Caf\x82)\r\n"},
        {850, "Section 1 (\x9A"
              "ber Caf\x82)\r\n"},
        {65001, "Section 1 (\u00DCber Caf\u00E9)\r\n"},
    };
    const UINT before = GetConsoleOutputCP();
    wchar_t folder[MAX_PATH + 1];
    ASSERT_GT(GetTempPathW(MAX_PATH + 1, folder), 0u);
    const std::wstring path =
        std::wstring(folder) + L"morvalux-redirected-" + std::to_wstring(GetCurrentProcessId());
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.codePage);
        ASSERT_TRUE(SetConsoleOutputCP(c.codePage));
        std::FILE* file = _wfopen(path.c_str(), L"wb");
        ASSERT_NE(file, nullptr);
        const std::string text = textForStream(file, "Section 1 (\u00DCber Caf\u00E9)\n");
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
        file = _wfopen(path.c_str(), L"rb");
        ASSERT_NE(file, nullptr);
        char bytes[64] = {};
        const std::size_t got = std::fread(bytes, 1, sizeof bytes, file);
        std::fclose(file);
        EXPECT_EQ(std::string(bytes, got), c.bytes);
    }
    DeleteFileW(path.c_str());
    SetConsoleOutputCP(before);
}

TEST_F(OnConsole, KeyEventsAreKeysWithTheirScanCodes) {
    const DWORD before = modeOf(input_);
    {
        WindowsConsoleDevice& device = open(Screen::Vt);
        const DWORD raw = modeOf(input_);
        EXPECT_EQ(raw & (ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT), 0u) << "single keys, no echo";
        EXPECT_NE(raw & ENABLE_PROCESSED_INPUT, 0u) << "Ctrl-C stays the console's";
        press({key(true, 'A', L'a'), key(false, 'A', L'a'), key(true, VK_SHIFT), key(true, VK_LEFT),
               key(true, 'E', L'\u00E9'), key(true, VK_F11), key(true, VK_ESCAPE, 0x1B),
               key(true, 'Y', L'y', LEFT_ALT_PRESSED),
               key(true, 'Q', L'@', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED),
               key(true, VK_RETURN, L'\r')});
        // Alt+Y is 0 and its scan code; AltGr+Q types the at sign of a German keyboard.
        for (int expected :
             {int('a'), 0, scan::kLeft, 0x82, 0, scan::kF11, 27, 0, 0x15, int('@'), kEnterKey}) {
            SCOPED_TRACE(expected);
            EXPECT_EQ(device.readKey(), expected);
        }
        device_.reset();
    }
    EXPECT_EQ(modeOf(input_), before);
}

// The console's input modes are the console's, shared with a child process:
// what a dying child leaves is what the tool's operator would be left with.
TEST_F(OnConsole, KeyboardModesComeBackHoweverTheProgramEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const DWORD before = modeOf(input_);
    const auto openRaw = [this, before] {
        open(Screen::Vt);
        if (modeOf(input_) == before)
            std::_Exit(99); // no raw mode to come back from
    };
    EXPECT_EXIT(
        {
            openRaw();
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "")
        << "exit";
    EXPECT_EQ(modeOf(input_), before);
    EXPECT_DEATH(
        {
            openRaw();
            std::abort();
        },
        "")
        << "abort";
    EXPECT_EQ(modeOf(input_), before);
    EXPECT_DEATH(
        {
            openRaw();
            *static_cast<volatile int*>(nullptr) = 1;
        },
        "")
        << "crash";
    EXPECT_EQ(modeOf(input_), before);
}

// Last: the break stays pending for the rest of the program.
TEST_F(OnConsole, CtrlCEndsAKeyWait) {
    installBreakHandler();
    WindowsConsoleDevice& device = open(Screen::Vt);
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    EXPECT_EQ(device.readKey(), kBreakKey);
    EXPECT_TRUE(breakPending());
    press({key(true, 'K', L'k')});
    EXPECT_EQ(device.readKey(), 'k') << "the break was taken once";
}

} // namespace
} // namespace mvx
