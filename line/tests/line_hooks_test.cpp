// The line hooks, hang-up and the driver's identification text.
#include "byte_fields.h"
#include "fossil.h"
#include "line_hooks.h"
#include "scripted_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mvx {
namespace {

using test::InstalledDriver;
using test::ScriptedDriver;

TEST(LineHooks, BindingSetsEachHookToItsOperation) {
    // The hooks are globals that an earlier test in the same process may have bound already, so
    // they are cleared first. Without that, the checks below would pass even if bindLineHooks
    // assigned nothing.
    receiveCharHook = nullptr;
    driverInfoHook = nullptr;
    hangUpHook = nullptr;
    bindLineHooks();
    EXPECT_EQ(receiveCharHook, &receiveWait);
    EXPECT_EQ(driverInfoHook, &driverInfoText);
    EXPECT_EQ(hangUpHook, &hangUp);
}

TEST(LineHooks, ReceiveHookReadsTheActivePort) {
    ScriptedDriver driver;
    InstalledDriver installed(&driver);
    bindLineHooks();
    activePort = 3;
    // The answer carries 0x7F in AH and 0x0D in AL. The hook must return 0x0D, so the high byte of
    // AX is dropped.
    driver.answerNextAx(0x02, 0x7F0D);
    EXPECT_EQ(receiveCharHook(), 0x0D);
    EXPECT_EQ(driver.calls.at(0).sent.dx, 3);
}

// Picks AL out of the recorded calls to function 0x06 in call order, so lowering DTR and then
// raising it reads as {0, 1}.
std::vector<std::uint8_t> dtrStates(const ScriptedDriver& driver) {
    std::vector<std::uint8_t> states;
    for (const auto& call : driver.calls)
        if (call.function() == 0x06)
            states.push_back(call.sent.al());
    return states;
}

TEST(HangUp, CarrierAbsentTouchesNothing) {
    ScriptedDriver driver;
    InstalledDriver installed(&driver);
    activePort = 0;
    // Every status bit except carrier detect is set, so stopping after one status call has to
    // depend on that bit and not on the word being zero.
    driver.answerAlwaysAx(0x03, static_cast<std::uint16_t>(~kStatusCarrierDetect));
    hangUp();
    EXPECT_EQ(driver.functions(), std::vector<std::uint8_t>{0x03});
    EXPECT_TRUE(InstalledDriver::waits().empty());
}

TEST(HangUp, CarrierGoneAfterDtrDropSendsNoEscape) {
    ScriptedDriver driver;
    InstalledDriver installed(&driver);
    activePort = 1;
    driver.answerNextAx(0x03, kStatusCarrierDetect);
    // The queued status words are used in order. The first shows carrier, while 0x6008 has bit
    // 0x0080 clear, so the second look finds the carrier gone and hangUp ends without a block
    // write.
    driver.answerNextAx(0x03, 0x6008);
    hangUp();
    EXPECT_EQ(driver.functions(), (std::vector<std::uint8_t>{0x03, 0x06, 0x06, 0x03}));
    EXPECT_EQ(dtrStates(driver), (std::vector<std::uint8_t>{0, 1}));
    for (const auto& call : driver.calls)
        EXPECT_EQ(call.sent.dx, 1);
    // Waits are recorded apart from the driver calls, so this pins their number and length: one
    // wait of 700 milliseconds.
    EXPECT_EQ(InstalledDriver::waits(), std::vector<std::uint32_t>{700});
}

TEST(HangUp, CarrierStillThereGetsTheEscapeOnce) {
    // Both ends of the byte range are tried. Port 255 must reach DX as 0x00FF, without sign
    // extension to 0xFFFF.
    for (const std::uint8_t port : {std::uint8_t{0}, std::uint8_t{4}, std::uint8_t{255}}) {
        SCOPED_TRACE(static_cast<int>(port));
        ScriptedDriver driver;
        InstalledDriver installed(&driver);
        activePort = port;
        // A standing answer keeps carrier present on both status reads, which is what leads hangUp
        // on to the block write.
        driver.answerAlwaysAx(0x03, kStatusCarrierDetect);
        driver.answerAlwaysAx(0x19, 0); // no room: the escape is not offered again
        hangUp();
        // This must be an ASSERT, because calls[4] is indexed below and would be out of range
        // after a shorter sequence.
        ASSERT_EQ(driver.functions(), (std::vector<std::uint8_t>{0x03, 0x06, 0x06, 0x03, 0x19}));
        EXPECT_EQ(dtrStates(driver), (std::vector<std::uint8_t>{0, 1}));
        for (const auto& call : driver.calls)
            EXPECT_EQ(call.sent.dx, port);
        EXPECT_EQ(driver.calls[4].sent.cx, 3);
        EXPECT_EQ(std::string(driver.calls[4].offered.begin(), driver.calls[4].offered.end()),
                  "+++");
        EXPECT_EQ(InstalledDriver::waits(), std::vector<std::uint32_t>{700});
    }
}

// A driver that answers function 0x1B as the standard lays it down, with its
// text at textAt (the text stored there first, then its 0 when given).
ScriptedDriver::Answer infoAnswer(FarPointer textAt, std::uint16_t moved = 19) {
    // Captures by value, because the answer is stored in the driver and runs after infoAnswer has
    // returned.
    return [=](DriverRegisters& r, RealModeMemory& memory) {
        std::vector<std::uint8_t> block(19, 0xEE);
        writeInt16(block, 0, 19);
        // A far pointer lies in memory offset first, then segment: C000:0123 puts 0x0123 at byte 4
        // and 0xC000 at byte 6.
        writeInt16(block, 4, static_cast<std::int16_t>(textAt.offset));
        writeInt16(block, 6, static_cast<std::int16_t>(textAt.segment));
        // The copy is limited by CX and by the 19 bytes of the block, but not by moved. A case can
        // therefore report a count in AX that differs from what was really stored.
        memory.store(r.esDi(), std::span(block).first(std::min<std::size_t>(r.cx, block.size())));
        r.ax = moved;
    };
}

void placeText(FarPointer at, const std::string& text) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    lineMemory().store(at, bytes);
}

TEST(DriverInfoText, ReadsTheTextThroughTheDriversPointer) {
    struct Case {
        const char* name;
        std::string stored; // the bytes at the address, up to and with the 0
        std::string expected;
    };
    // The 300-character text changes from a to b after 255 characters, so a result that ran past
    // the limit would show a b.
    const Case cases[] = {
        {"20 characters", "Serial driver rev 5!", "Serial driver rev 5!"},
        {"300 characters", std::string(255, 'a') + std::string(45, 'b'), std::string(255, 'a')},
        {"starts with 0", std::string(), std::string()},
        {"code page 437 bytes", "\x80\xB0\xFE", "\x80\xB0\xFE"},
    };
    constexpr FarPointer kTextAt{0xC000, 0x0123};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // lineMemory is shared between cases and tests, so text from the case before must be
        // wiped.
        lineMemory().clear();
        ScriptedDriver driver;
        InstalledDriver installed(&driver);
        placeText(kTextAt, c.stored);
        driver.answerAlways(0x1B, infoAnswer(kTextAt));
        const std::string text = driverInfoText(1);
        EXPECT_EQ(text, c.expected);
        EXPECT_EQ(text.find('\0'), std::string::npos);
    }
}

TEST(DriverInfoText, CallsFunction1BWithTheBlock) {
    ScriptedDriver driver;
    InstalledDriver installed(&driver);
    activePort = 7; // the port given is used, not the active one
    // The argument counts ports from 1 while DX counts from 0: 3 is sent as 2, and 0 wraps round
    // to 255.
    driverInfoText(3);
    driverInfoText(0);
    ASSERT_EQ(driver.calls.size(), 2u);
    const DriverRegisters& sent = driver.calls[0].sent;
    EXPECT_EQ(sent.ax, 0x1B00);
    EXPECT_EQ(sent.cx, 19);
    EXPECT_EQ(sent.dx, 2);
    EXPECT_EQ(sent.esDi(), kLayerInfoBlock);
    EXPECT_EQ(driver.calls[1].sent.dx, 255);
}

TEST(DriverInfoText, NeverFollowsAPointerTheDriverDidNotSupply) {
    constexpr FarPointer kTextAt{0xC000, 0x0000};
    struct Case {
        const char* name;
        bool scripted; // false: the driver leaves the call unanswered
        FarPointer pointer;
        std::uint16_t moved;
    };
    // A count of 7 covers bytes 0 to 6, one short of the pointer's last byte. infoAnswer still
    // stores the whole block, so the count in AX is the only sign that the pointer is not to be
    // used. FFFF:0010 is linear 0x100000, one past the last address, 0xFFFFF.
    const Case cases[] = {
        {"driver does not answer", false, kTextAt, 19},
        {"driver moved too few bytes to reach the pointer", true, kTextAt, 7},
        {"driver moved nothing", true, kTextAt, 0},
        {"driver moved more than the block holds", true, kTextAt, 20},
        {"null pointer", true, FarPointer{0, 0}, 19},
        {"pointer past the end of the address space", true, FarPointer{0xFFFF, 0x0010}, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lineMemory().clear();
        placeText(kTextAt, "not for reading");
        // Text at 0000:0000 makes a followed null pointer visible, as the result would then be
        // this text and not an empty one.
        placeText(FarPointer{0, 0}, "vector table");
        ScriptedDriver driver;
        InstalledDriver installed(&driver);
        if (c.scripted)
            driver.answerAlways(0x1B, infoAnswer(c.pointer, c.moved));
        // A block left over from an earlier answer must not be taken either.
        driver.answerNext(0x1B, infoAnswer(kTextAt));
        // The queued answer goes before the standing one, so this first call succeeds and leaves a
        // good block behind. The second call then meets the case's own answer, or none, with that
        // old block still in memory.
        ASSERT_EQ(driverInfoText(1), "not for reading");
        EXPECT_EQ(driverInfoText(1), "");
    }
    lineMemory().clear();
}

TEST(DriverInfoText, NoDriverGivesAnEmptyText) {
    InstalledDriver installed(nullptr);
    placeText(FarPointer{0, 0}, "vector table");
    EXPECT_EQ(driverInfoText(1), "");
    lineMemory().clear();
}

TEST(DriverInfoText, TextRunningToTheEndOfMemoryStopsThere) {
    lineMemory().clear();
    ScriptedDriver driver;
    InstalledDriver installed(&driver);
    const std::uint8_t tail[] = {'e', 'n', 'd'};
    // No 0 is stored after these three bytes, so the end of the address space is the only thing
    // that can end the text.
    lineMemory().store(FarPointer{0xFFFF, 0x000D}, tail); // linear 0xFFFFD to 0xFFFFF
    driver.answerAlways(0x1B, infoAnswer(FarPointer{0xFFFF, 0x000D}));
    EXPECT_EQ(driverInfoText(1), "end");
    lineMemory().clear();
}

} // namespace
} // namespace mvx
