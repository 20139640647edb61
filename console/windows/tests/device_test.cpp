// The Windows console device on byte streams: the console devices' contract on pipes, and what
// only Windows shows (the log's code page, attributes, the standard handles, the break's handler,
// the keys that console key events stand for).
#include "device.h"
#include "device_contract.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <windows.h>

#include "break_event.h"
#include "break_key.h"
#include "code_page.h"
#include "key_decoder.h"
#include "stream_text.h"

namespace mvx {
namespace {

using Screen = WindowsConsoleOptions::Screen;

// A device writing into a pipe, reading keys from another.
class Wire {
public:
    // As the device contract asks for it: VT sequences, or a log.
    explicit Wire(test::WireScreen screen, int columns = 80, int rows = 25)
        : Wire(screen == test::WireScreen::Sequences ? Screen::Vt : Screen::Plain, columns, rows) {}
    explicit Wire(Screen screen, int columns = 80, int rows = 25) {
        EXPECT_TRUE(CreatePipe(&outRead_, &outWrite_, nullptr, 1 << 16));
        EXPECT_TRUE(CreatePipe(&inRead_, &inWrite_, nullptr, 1 << 16));
        WindowsConsoleOptions options;
        options.input = inRead_;
        options.output = outWrite_;
        options.screen = screen;
        options.keyboardIsConsole = false;
        options.columns = columns;
        options.rows = rows;
        device = std::make_unique<WindowsConsoleDevice>(options);
    }
    ~Wire() {
        device.reset();
        for (HANDLE handle : {outRead_, outWrite_, inRead_, inWrite_})
            if (handle != nullptr)
                CloseHandle(handle);
    }
    Wire(const Wire&) = delete;
    Wire& operator=(const Wire&) = delete;

    // Everything delivered so far, after a flush.
    std::string taken() {
        device->flush();
        return delivered();
    }
    // What has reached the pipe by itself.
    std::string delivered() {
        std::string text;
        DWORD available = 0;
        while (PeekNamedPipe(outRead_, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
            std::string chunk(available, '\0');
            DWORD got = 0;
            if (!ReadFile(outRead_, chunk.data(), available, &got, nullptr))
                break;
            text.append(chunk, 0, got);
        }
        return text;
    }
    void type(const std::string& bytes) {
        DWORD put = 0;
        EXPECT_TRUE(
            WriteFile(inWrite_, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr));
        EXPECT_EQ(put, bytes.size());
    }
    void endInput() {
        CloseHandle(inWrite_);
        inWrite_ = nullptr;
    }

    std::unique_ptr<WindowsConsoleDevice> device;
    static constexpr std::string_view kLogLineEnd = "\r\n";

private:
    HANDLE outRead_ = nullptr;
    HANDLE outWrite_ = nullptr;
    HANDLE inRead_ = nullptr;
    HANDLE inWrite_ = nullptr;
};

// A log in a pipe is in the OEM code page (437 where the tests run), the glyphs of control bytes
// as "?" (with sequences the screen is UTF-8, as on every host: device_contract.h).
TEST(WindowsConsoleDevice, Cp437InALogIsInTheLogsCodePageNeverAsControlBytes) {
    if (GetOEMCP() != 437)
        GTEST_SKIP() << "the OEM code page here is " << GetOEMCP();
    Wire wire(Screen::Plain);
    wire.device->writeChars("\x82\xFE\x01\x1b"
                            "A\xC4");
    EXPECT_EQ(wire.taken(), "\x82\xFE??A\xC4");
    EXPECT_EQ(wire.device->cursorColumn(), 7);
}

// The programs' lines in a code page: the characters it has, "?" for the
// others (never the control byte of a PC glyph), UTF-8 and ASCII as they are.
TEST(StreamText, LinesAreInTheCodePageAsked) {
    const std::string text = "\u00DCber Caf\u00E9 \u2554\u2550\u2557 \u263A\u2190";
    struct Case {
        unsigned codePage;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {437, "\x9A"
              "ber Caf\x82 \xC9\xCD\xBB ??"},
        {850, "\x9A"
              "ber Caf\x82 \xC9\xCD\xBB ??"},
        {1252, "\xDC"
               "ber Caf\xE9 ??? ??"},
        {65001, text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        EXPECT_EQ(textInCodePage(text, c.codePage), c.expected);
    }
    EXPECT_EQ(textInCodePage("plain\r\n", 437), "plain\r\n");
}

// Which code page a stream's text is in: the console's, whatever the stream, while there is a
// console whose code page can be read; the OEM code page otherwise.
TEST(StreamText, TheConsolesCodePageWhileThereIsOneElseTheOemCodePage) {
    struct Case {
        const char* what;
        bool hasConsole;
        unsigned consoleCodePage;
        unsigned oemCodePage;
        unsigned expected;
    };
    const std::vector<Case> kCases = {
        {"a console after chcp 65001", true, 65001, 437, 65001},
        {"a console in its own OEM code page", true, 437, 437, 437},
        {"a console after chcp 1252", true, 1252, 850, 1252},
        {"no console: a scheduled task", false, 65001, 437, 437},
        {"no console, another OEM code page", false, 0, 850, 850},
        {"a console whose code page cannot be read", true, 0, 437, 437},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(codePageFor(c.hasConsole, c.consoleCodePage, c.oemCodePage), c.expected);
    }
}

// A file or a pipe of a process without a console gets the OEM code page, with CR LF line ends.
TEST(StreamText, AFileGetsTheOemCodePageAndCrLf) {
    if (GetOEMCP() != 437)
        GTEST_SKIP() << "the OEM code page here is " << GetOEMCP();
    if (processHasConsole())
        GTEST_SKIP() << "a console's code page is the one given; ctest runs this without one";
    char folder[MAX_PATH];
    ASSERT_GT(GetTempPathA(MAX_PATH, folder), 0u);
    const std::string path =
        std::string(folder) + "morvalux-stream-" + std::to_string(GetCurrentProcessId());
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    const std::string text = textForStream(file, "Section 1 (\u00DCber \u2554), x\n\nend\r\n");
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    char bytes[64] = {};
    const std::size_t got = std::fread(bytes, 1, sizeof bytes, file);
    std::fclose(file);
    DeleteFileA(path.c_str());
    EXPECT_EQ(std::string(bytes, got), "Section 1 (\x9A"
                                       "ber \xC9), x\r\n\r\nend\r\n");
}

TEST(WindowsConsoleDevice, AttributesAskedOfAStreamAreSequences) {
    Wire wire(Screen::Attributes);
    EXPECT_EQ(wire.device->screen(), Screen::Vt);
    wire.device->setColour(2);
    EXPECT_EQ(wire.taken(), "\x1b[32m");
}

TEST(HostConsoleOptions, PipesArePlainStreams) {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 0));
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_INPUT_HANDLE, read);
    SetStdHandle(STD_OUTPUT_HANDLE, write);
    const WindowsConsoleOptions options = hostWindowsConsoleOptions();
    SetStdHandle(STD_INPUT_HANDLE, input);
    SetStdHandle(STD_OUTPUT_HANDLE, output);
    CloseHandle(read);
    CloseHandle(write);
    EXPECT_EQ(options.input, read);
    EXPECT_EQ(options.output, write);
    EXPECT_EQ(options.screen, Screen::Plain);
    EXPECT_FALSE(options.keyboardIsConsole);
    EXPECT_EQ(options.columns, 80);
    EXPECT_EQ(options.rows, 25);
}

TEST(WindowsConsoleBreak, CtrlCEndsAWaitOnAPipedKeyboard) {
    installBreakHandler();
    EXPECT_FALSE(onConsoleControl(CTRL_CLOSE_EVENT)) << "closing is not a break";
    EXPECT_FALSE(breakPending());
    Wire wire(Screen::Plain);
    // The console calls its handlers on a thread of their own; nothing is
    // typed, so only the break can end the read.
    std::thread console([] { EXPECT_TRUE(onConsoleControl(CTRL_C_EVENT)); });
    EXPECT_EQ(wire.device->readKey(), kBreakKey);
    console.join();
    EXPECT_TRUE(breakPending());
    wire.type("k");
    EXPECT_EQ(wire.device->readKey(), 'k') << "the break was taken once";
    clearBreak();
}

// A closed console, a logoff or a shutdown while a step is held: the
// console's thread waits in the handler (the program ends when it returns),
// and the request is there for the program to act on once the step is done.
TEST(WindowsConsoleBreak, AClosingWhileHeldWaitsForTheProgram) {
    struct Case {
        DWORD event;
        const char* name;
    };
    for (const Case& c : std::vector<Case>{{CTRL_CLOSE_EVENT, "the console's closing"},
                                           {CTRL_LOGOFF_EVENT, "the logoff"},
                                           {CTRL_SHUTDOWN_EVENT, "the shutdown"}}) {
        SCOPED_TRACE(c.name);
        installBreakHandler();
        clearBreak();
        holdBreak(true);
        // Never returns: the program's end ends it.
        std::thread([event = c.event] { onConsoleControl(event); }).detach();
        while (!endingPending())
            Sleep(1);
        EXPECT_FALSE(breakPending()) << "a closing is not a break";
        holdBreak(false);
        EXPECT_EQ(endingStatus(), static_cast<int>(0xC000013AUL));
        EXPECT_STREQ(endingName(), c.name);
        clearBreak();
        EXPECT_FALSE(onConsoleControl(c.event)) << "not held: the handlers behind end it";
        EXPECT_FALSE(endingPending());
    }
}

TEST(ConsoleKeys, KeyEventsAsPcKeys) {
    struct Case {
        const char* name;
        ConsoleKeyEvent event;
        std::vector<int> keys;
    };
    const std::vector<Case> cases = {
        {"a letter", {true, 1, 'A', u'a'}, {'a'}},
        {"held down", {true, 3, 'A', u'a'}, {'a', 'a', 'a'}},
        {"its release", {false, 1, 'A', u'a'}, {}},
        {"Enter", {true, 1, VK_RETURN, u'\r'}, {kEnterKey}},
        {"Esc", {true, 1, VK_ESCAPE, 0x1B}, {27}},
        {"Backspace", {true, 1, VK_BACK, 0x08}, {8}},
        {"Ctrl-S", {true, 1, 'S', 0x13}, {0x13}},
        {"Ctrl-C read as a key", {true, 1, 'C', 0x03}, {kBreakKey}},
        {"an accented letter", {true, 1, 0, u'\u00E9'}, {0x82}},
        {"a box line", {true, 1, 0, u'\u2500'}, {0xC4}},
        {"outside code page 437", {true, 1, 0, u'\u20AC'}, {}},
        {"a smiling face is no Ctrl-A", {true, 1, 0, u'\u263A'}, {}},
        {"left arrow", {true, 1, VK_LEFT, 0}, {0, scan::kLeft}},
        {"right arrow held", {true, 2, VK_RIGHT, 0}, {0, scan::kRight, 0, scan::kRight}},
        {"up", {true, 1, VK_UP, 0}, {0, scan::kUp}},
        {"down", {true, 1, VK_DOWN, 0}, {0, scan::kDown}},
        {"Home", {true, 1, VK_HOME, 0}, {0, scan::kHome}},
        {"End", {true, 1, VK_END, 0}, {0, scan::kEnd}},
        {"Page Up", {true, 1, VK_PRIOR, 0}, {0, scan::kPageUp}},
        {"Page Down", {true, 1, VK_NEXT, 0}, {0, scan::kPageDown}},
        {"Insert", {true, 1, VK_INSERT, 0}, {0, scan::kInsert}},
        {"Delete", {true, 1, VK_DELETE, 0}, {0, scan::kDelete}},
        {"F1", {true, 1, VK_F1, 0}, {0, scan::kF1}},
        {"F10", {true, 1, VK_F10, 0}, {0, scan::kF1 + 9}},
        {"F11", {true, 1, VK_F11, 0}, {0, scan::kF11}},
        {"F12", {true, 1, VK_F12, 0}, {0, scan::kF12}},
        {"an arrow's release", {false, 1, VK_LEFT, 0}, {}},
        {"Shift alone", {true, 1, VK_SHIFT, 0}, {}},
        {"Caps Lock", {true, 1, VK_CAPITAL, 0}, {}},
        {"F13, which a PC has not", {true, 1, VK_F13, 0}, {}},
        {"Alt and 130 on the pad, at Alt's release", {false, 1, VK_MENU, u'\u00E9'}, {0x82}},
        {"Alt pressed", {true, 1, VK_MENU, 0}, {}},
        // Alt and a character: the PC keyboard's two-character key, 0 then the Alt scan code.
        {"Alt+Y", {true, 1, 'Y', u'y', LEFT_ALT_PRESSED}, {0, 0x15}},
        {"right Alt, Shift and Y",
         {true, 1, 'Y', u'Y', RIGHT_ALT_PRESSED | SHIFT_PRESSED},
         {0, 0x15}},
        {"Alt+Y held", {true, 2, 'Y', u'y', LEFT_ALT_PRESSED}, {0, 0x15, 0, 0x15}},
        {"Alt+N", {true, 1, 'N', u'n', LEFT_ALT_PRESSED}, {0, 0x31}},
        {"Alt+1", {true, 1, '1', u'1', LEFT_ALT_PRESSED}, {0, 0x78}},
        {"Alt+Enter", {true, 1, VK_RETURN, u'\r', LEFT_ALT_PRESSED}, {0, 0x1C}},
        {"Alt+Y's release", {false, 1, 'Y', u'y', LEFT_ALT_PRESSED}, {}},
        {"Alt and a key that has no Alt code", {true, 1, VK_OEM_PLUS, u'+', LEFT_ALT_PRESSED}, {}},
        {"Alt and a letter beyond ASCII", {true, 1, 0, u'\u00E9', LEFT_ALT_PRESSED}, {}},
        {"Alt held, an arrow", {true, 1, VK_LEFT, 0, LEFT_ALT_PRESSED}, {0, scan::kLeft}},
        {"AltGr+Q, an at sign", {true, 1, 'Q', u'@', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED}, {'@'}},
        {"left Ctrl and left Alt, a brace",
         {true, 1, '7', u'{', LEFT_ALT_PRESSED | LEFT_CTRL_PRESSED},
         {'{'}},
        {"Num Lock on is no Alt", {true, 1, 'Y', u'y', NUMLOCK_ON}, {'y'}},
        {"Alt and 130 on the pad, Alt still held",
         {false, 1, VK_MENU, u'\u00E9', LEFT_ALT_PRESSED},
         {0x82}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::deque<int> keys{-7}; // what was there stays
        appendConsoleKeys(c.event, keys);
        std::vector<int> expected{-7};
        expected.insert(expected.end(), c.keys.begin(), c.keys.end());
        EXPECT_EQ(std::vector<int>(keys.begin(), keys.end()), expected);
    }
}

} // namespace

namespace test {
INSTANTIATE_TYPED_TEST_SUITE_P(WindowsConsole, ConsoleDeviceContract, Wire);
} // namespace test

} // namespace mvx
