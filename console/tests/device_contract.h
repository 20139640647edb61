// What every host's console device does alike, written once and run on each host over that host's
// wire: a device whose output goes into a pipe and whose keys come from another, showing its screen
// with colour and cursor sequences or as a log. Each host's device test defines its Wire:
//   Wire(WireScreen screen, int columns = 80, int rows = 25); wire.device (the device);
//   taken() (all delivered after a flush), delivered() (what reached the pipe by itself),
//   type(bytes), endInput(), and kLogLineEnd (how that host's log ends a row).
#pragma once

#include "break_key.h"
#include "check_io_status.h"
#include "console.h"
#include "console_device.h"
#include "io_status.h"
#include "key_decoder.h"
#include "program_end.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace mvx::test {

enum class WireScreen {
    Sequences, // a terminal's or a console's colour and cursor sequences
    Log,       // no sequences, in a file or a pipe: the screen reads as a log
};

template <class Wire> class ConsoleDeviceContract : public ::testing::Test {};

TYPED_TEST_SUITE_P(ConsoleDeviceContract);

TYPED_TEST_P(ConsoleDeviceContract, ColoursAreForegroundOnlyInPcOrder) {
    TypeParam wire(WireScreen::Sequences);
    const char* expected[16] = {"30", "34", "32", "36", "31", "35", "33", "37",
                                "90", "94", "92", "96", "91", "95", "93", "97"};
    for (int pc = 0; pc < 16; ++pc) {
        SCOPED_TRACE(pc);
        wire.device->setColour(pc);
        EXPECT_EQ(wire.taken(), std::string("\x1b[") + expected[pc] + "m");
    }
    wire.device->setColour(15);
    EXPECT_EQ(wire.taken(), "") << "an unchanged colour is not sent again";
    wire.device->setColour(15 + 16);
    EXPECT_EQ(wire.taken(), "") << "nor the same with blink";
    wire.device->restore();
    EXPECT_EQ(wire.taken(), "\x1b[0m");
}

TYPED_TEST_P(ConsoleDeviceContract, ClearHomesInTheScreensOwnBackground) {
    TypeParam wire(WireScreen::Sequences);
    wire.device->writeChars("ab");
    wire.device->clearScreen();
    EXPECT_EQ(wire.taken(), "ab\x1b[2J\x1b[H");
    EXPECT_EQ(wire.device->cursorColumn(), 1);
    EXPECT_EQ(wire.device->cursorRow(), 1);
}

// With sequences the screen is UTF-8: code page 437's glyphs as Unicode, a control byte's glyph
// too, never the control byte itself.
TYPED_TEST_P(ConsoleDeviceContract, Cp437WithSequencesIsUnicode) {
    TypeParam wire(WireScreen::Sequences);
    wire.device->writeChars("\x82\xFE\x01\x1b"
                            "A\xC4");
    EXPECT_EQ(wire.taken(), "\u00E9\u25A0\u263A\u2190A\u2500");
    EXPECT_EQ(wire.device->cursorColumn(), 7);
}

TYPED_TEST_P(ConsoleDeviceContract, CursorTrackedFromWhatWasWritten) {
    TypeParam wire(WireScreen::Sequences, 10, 3);
    struct Step {
        const char* name;
        std::function<void(ConsoleDevice&)> act;
        const char* bytes;
        int column;
        int row;
    };
    const std::vector<Step> steps = {
        {"text", [](ConsoleDevice& d) { d.writeChars("12345"); }, "12345", 6, 1},
        {"to the last column", [](ConsoleDevice& d) { d.writeChars("67890"); }, "67890", 11, 1},
        {"wraps at the next character", [](ConsoleDevice& d) { d.writeChars("x"); }, "x", 2, 2},
        {"line end", [](ConsoleDevice& d) { d.lineEnd(); }, "\r\n", 1, 3},
        {"line end scrolls at the bottom", [](ConsoleDevice& d) { d.lineEnd(); }, "\r\n", 1, 3},
        {"move within the row", [](ConsoleDevice& d) { d.moveCursor(4, 3); }, "\x1b[4G", 4, 3},
        {"move up", [](ConsoleDevice& d) { d.moveCursor(2, 1); }, "\x1b[2A\x1b[2G", 2, 1},
        {"move down", [](ConsoleDevice& d) { d.moveCursor(9, 2); }, "\x1b[1B\x1b[9G", 9, 2},
        {"moves are clamped", [](ConsoleDevice& d) { d.moveCursor(99, 0); }, "\x1b[1A\x1b[10G", 10,
         1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act(*wire.device);
        EXPECT_EQ(wire.taken(), s.bytes);
        EXPECT_EQ(wire.device->cursorColumn(), s.column);
        EXPECT_EQ(wire.device->cursorRow(), s.row);
    }
}

TYPED_TEST_P(ConsoleDeviceContract, PlainOutputToAFileOrPipeReadsAsALog) {
    const std::string end(TypeParam::kLogLineEnd);
    TypeParam wire(WireScreen::Log);
    wire.device->clearScreen();
    wire.device->setColour(14);
    wire.device->writeChars("Working on user: ");
    EXPECT_EQ(wire.taken(), "Working on user: ");
    // A counter redrawn in place is held until its row ends, then written once with its last
    // value; rows end as this host's lines do.
    for (const char* number : {"1  ", "2  ", "3  "}) {
        const int column = wire.device->cursorColumn();
        wire.device->writeChars(number);
        wire.device->moveCursor(column, wire.device->cursorRow());
    }
    EXPECT_EQ(wire.taken(), "");
    wire.device->writeChars("12");
    EXPECT_EQ(wire.taken(), "");
    wire.device->lineEnd();
    EXPECT_EQ(wire.taken(), "12 " + end);
    wire.device->writeChars("next");
    wire.device->clearScreen();
    EXPECT_EQ(wire.taken(), "next" + end);
    EXPECT_EQ(wire.device->cursorRow(), 1);
    // The last row of a log is ended when the screen is put back.
    wire.device->writeChars("last");
    wire.device->restore();
    EXPECT_EQ(wire.taken(), "last" + end);
}

TYPED_TEST_P(ConsoleDeviceContract, BreakAndStopReportBeginALineOfTheirOwnInALog) {
    const std::string end(TypeParam::kLogLineEnd);
    struct Case {
        const char* name;
        std::function<void(Console&)> stop;
        std::string after; // what follows the progress row
        int status;
    };
    const std::vector<Case> cases = {
        {"break",
         [](Console& console) {
             requestBreak();
             console.write("never shown");
         },
         "^C" + end, kBreakExitStatus},
        {"stop report",
         [](Console&) {
             latchIoStatus(100);
             checkIoStatus();
         },
         "Runtime error 100 at ", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TypeParam wire(WireScreen::Log);
        int status = 0;
        {
            Console console(*wire.device);
            status = statusOf([&] {
                console.write("Working on user: ");
                for (const char* number : {"1", "2"}) {
                    console.moveCursor(18, console.cursorRow());
                    console.write(number);
                }
                c.stop(console);
                return 0;
            });
        }
        clearBreak();
        takeIoStatus();
        const std::string log = wire.taken();
        EXPECT_EQ(status, c.status);
        EXPECT_TRUE(log.starts_with("Working on user: 2" + end + c.after)) << log;
        EXPECT_TRUE(log.ends_with(end)) << log;
        std::string lineEndsOnly = log;
        for (std::size_t at = 0; (at = lineEndsOnly.find(end, at)) != std::string::npos;)
            lineEndsOnly.erase(at, end.size());
        EXPECT_EQ(lineEndsOnly.find('\r'), std::string::npos) << "no row redrawn in a log: " << log;
    }
}

TYPED_TEST_P(ConsoleDeviceContract, StreamKeysEndInEndOfInput) {
    TypeParam wire(WireScreen::Log);
    wire.type("y\r\n\xC3\xA9\n\x1b");
    wire.endInput();
    for (int expected : {int('y'), kEnterKey, 0x82, kEnterKey, 27, kEndOfInput, kEndOfInput})
        EXPECT_EQ(wire.device->readKey(), expected);
}

TYPED_TEST_P(ConsoleDeviceContract, OutputIsDeliveredBeforeAKeyRead) {
    TypeParam wire(WireScreen::Sequences);
    wire.device->writeChars("prompt");
    wire.type("k");
    EXPECT_EQ(wire.device->readKey(), 'k');
    EXPECT_EQ(wire.delivered(), "prompt");
}

REGISTER_TYPED_TEST_SUITE_P(ConsoleDeviceContract, ColoursAreForegroundOnlyInPcOrder,
                            ClearHomesInTheScreensOwnBackground, Cp437WithSequencesIsUnicode,
                            CursorTrackedFromWhatWasWritten, PlainOutputToAFileOrPipeReadsAsALog,
                            BreakAndStopReportBeginALineOfTheirOwnInALog, StreamKeysEndInEndOfInput,
                            OutputIsDeliveredBeforeAKeyRead);

} // namespace mvx::test
