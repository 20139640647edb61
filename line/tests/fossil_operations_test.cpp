// The FOSSIL operations: the call each one makes, and how it reads the answer.
#include "fossil.h"
#include "scripted_driver.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace mvx {
namespace {

using test::InstalledDriver;
using test::ScriptedDriver;

// Checks the operations against a scripted driver that records each call and gives prepared
// answers. The first test runs a table of single operations, comparing the registers sent, the
// result and the active port afterwards. The later tests cover what one row cannot show: sequences
// of calls, repeated reads, wrapping counts, bytes in shared memory and the timed DTR drop. The
// active port is shared state that outlives a test, so tests that depend on its value set it
// first, directly or through fossilInit.
DriverRegisters regs(std::uint16_t ax, std::uint16_t dx = 0, std::uint16_t cx = 0,
                     std::uint16_t es = 0, std::uint16_t di = 0, std::uint16_t bx = 0) {
    DriverRegisters r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    r.es = es;
    r.di = di;
    return r;
}

// Turns all six registers into one line, so that a single comparison covers them and a failure
// prints both sets in full.
std::string show(const DriverRegisters& r) {
    // Six groups of 7 characters and five spaces make 47, plus the terminating zero, so 80 is
    // ample for 16-bit values.
    char text[80];
    std::snprintf(text, sizeof text, "AX=%04X BX=%04X CX=%04X DX=%04X ES=%04X DI=%04X", r.ax, r.bx,
                  r.cx, r.dx, r.es, r.di);
    return text;
}

// One operation: what the layer sends, what the driver answers, what comes back.
struct Row {
    const char* operation;
    // 255 stands for no active port: it is what a refused init or a deinit leaves behind, and it
    // still goes out in DX.
    std::uint8_t activeBefore;
    // nullopt keeps an operation without a result apart from one that returns 0.
    std::function<std::optional<unsigned>()> run; // nullopt: no result
    DriverRegisters expectedCall;
    // Replaces every register, not only AX, so a result taken from the wrong register shows up as
    // a wrong value.
    DriverRegisters answer;
    std::optional<unsigned> expectedResult;
    std::uint8_t expectedActiveAfter;
};

// Converts bool, byte and word results to unsigned so that they share one column of the table;
// true becomes 1.
template <typename F> std::function<std::optional<unsigned>()> result(F f) {
    return [f] { return std::optional<unsigned>(static_cast<unsigned>(f())); };
}
// For operations that return void: f runs for its driver call alone, and the row then expects
// nullopt.
template <typename F> std::function<std::optional<unsigned>()> none(F f) {
    return [f]() -> std::optional<unsigned> {
        f();
        return std::nullopt;
    };
}

// All the digits differ, so swapped halves or bytes would show. The timer chain calls carry the
// segment in ES and the offset in DX, while the block calls carry the offset in DI.
constexpr FarPointer kRoutine{0x1234, 0x5678};
constexpr FarPointer kBuffer{0x2000, 0x0010};

TEST(FossilOperations, EachOperationSendsItsCallAndReadsTheAnswer) {
    // Ports given as arguments count from 1 and go out one lower: 3 is sent as DX 2, and 0 wraps
    // to 255. An accepted fossilInit(0) therefore leaves the same active port as a refusal, and
    // only its result tells them apart. Keyboard, cursor and boot rows expect DX 0 although
    // another port is active, since those calls name no port. Some results are only the low byte
    // of AX, as receiveWait gives 0x41 from 0x1241, while peekInput and readBlock return the whole
    // word.
    const Row rows[] = {
        {"fossilInit(1) accepted", 7, result([] { return fossilInit(1); }), regs(0x0400, 0),
         regs(0x1954, 0, 0, 0, 0, 0x051B), 1, 0},
        {"fossilInit(3) accepted", 255, result([] { return fossilInit(3); }), regs(0x0400, 2),
         regs(0x1954), 1, 2},
        {"fossilInit(3) refused", 0, result([] { return fossilInit(3); }), regs(0x0400, 2),
         regs(0x0000), 0, 255},
        {"fossilInit(255)", 0, result([] { return fossilInit(255); }), regs(0x0400, 254),
         regs(0x1954), 1, 254},
        {"fossilInit(0) accepted", 0, result([] { return fossilInit(0); }), regs(0x0400, 255),
         regs(0x1954), 1, 255},
        {"fossilInit(0) refused", 0, result([] { return fossilInit(0); }), regs(0x0400, 255),
         regs(0x0400, 255), 0, 255},
        {"fossilDeinit(2)", 0, none([] { fossilDeinit(2); }), regs(0x0500, 1), regs(0x0500, 1),
         std::nullopt, 255},
        {"fossilDeinit(0)", 3, none([] { fossilDeinit(0); }), regs(0x0500, 255), regs(0x1954),
         std::nullopt, 255},
        {"transmitWait", 2, none([] { transmitWait('A'); }), regs(0x0141, 2), regs(0x6008, 2),
         std::nullopt, 2},
        {"transmitWait, no port", 255, none([] { transmitWait(0xFF); }), regs(0x01FF, 255), regs(0),
         std::nullopt, 255},
        {"receiveWait", 2, result([] { return receiveWait(); }), regs(0x0200, 2), regs(0x1241),
         0x41, 2},
        {"dataAvailable set", 1, result([] { return dataAvailable(); }), regs(0x0300, 1),
         regs(0x0100), 1, 1},
        {"dataAvailable, low bit 0 only", 1, result([] { return dataAvailable(); }),
         regs(0x0300, 1), regs(0x0001), 0, 1},
        {"dataAvailable, all but bit 8", 1, result([] { return dataAvailable(); }), regs(0x0300, 1),
         regs(0xFEFF), 0, 1},
        {"carrierDetect set", 4, result([] { return carrierDetect(); }), regs(0x0300, 4),
         regs(0x0080), 1, 4},
        {"carrierDetect, high bit 7 only", 4, result([] { return carrierDetect(); }),
         regs(0x0300, 4), regs(0x8000), 0, 4},
        {"carrierDetect, all but bit 7", 4, result([] { return carrierDetect(); }), regs(0x0300, 4),
         regs(0xFF7F), 0, 4},
        {"setDtr(1, 0)", 5, none([] { setDtr(1, 0); }), regs(0x0600, 0), regs(0), std::nullopt, 5},
        {"setDtr(4, 1)", 5, none([] { setDtr(4, 1); }), regs(0x0601, 3), regs(0), std::nullopt, 5},
        {"setDtr(0, 1)", 5, none([] { setDtr(0, 1); }), regs(0x0601, 255), regs(0), std::nullopt,
         5},
        {"flushOutput(2)", 0, none([] { flushOutput(2); }), regs(0x0800, 1), regs(0), std::nullopt,
         0},
        {"purgeOutput(2)", 0, none([] { purgeOutput(2); }), regs(0x0900, 1), regs(0), std::nullopt,
         0},
        {"purgeInput(3)", 0, none([] { purgeInput(3); }), regs(0x0A00, 2), regs(0), std::nullopt,
         0},
        {"transmitNoWait taken", 1, result([] { return transmitNoWait('Z'); }), regs(0x0B5A, 1),
         regs(0x0001), 1, 1},
        {"transmitNoWait not taken, high byte ignored", 1,
         result([] { return transmitNoWait('Z'); }), regs(0x0B5A, 1), regs(0xFF00), 0, 1},
        {"peekInput nothing waiting", 0, result([] { return peekInput(); }), regs(0x0C00, 0),
         regs(0xFFFF), 0xFFFF, 0},
        {"peekInput 0x41 waiting", 0, result([] { return peekInput(); }), regs(0x0C00, 0),
         regs(0x0041), 0x0041, 0},
        {"keyReadNoWait names no port", 3, result([] { return keyReadNoWait(); }), regs(0x0D00),
         regs(0x1E61), 0x1E61, 3},
        {"keyReadNoWait no key", 3, result([] { return keyReadNoWait(); }), regs(0x0D00),
         regs(0xFFFF), 0xFFFF, 3},
        {"keyReadWait", 3, result([] { return keyReadWait(); }), regs(0x0E00), regs(0x4800), 0x4800,
         3},
        {"setFlowControl", 1, none([] { setFlowControl(0xF2); }), regs(0x0FF2, 1), regs(0),
         std::nullopt, 1},
        {"ctrlCheck(1, 1) received", 6, result([] { return ctrlCheck(1, 0x01); }), regs(0x1001, 0),
         regs(0x0001), 1, 6},
        {"ctrlCheck answer unchanged", 6, result([] { return ctrlCheck(2, 0x03); }),
         regs(0x1003, 1), regs(0xABCD), 0xABCD, 6},
        {"stopTransmitter(2)", 6, result([] { return stopTransmitter(2); }), regs(0x1002, 1),
         regs(0x0000), 0, 6},
        {"setCursor(1, 1)", 2, none([] { setCursor(1, 1); }), regs(0x1100, 0x0000), regs(0),
         std::nullopt, 2},
        {"setCursor(80, 25)", 2, none([] { setCursor(80, 25); }), regs(0x1100, 0x184F), regs(0),
         std::nullopt, 2},
        {"getCursor", 2, result([] {
             // The driver's DX of 0x184F holds the column in its low byte, 0x4F = 79, and the row
             // in its high byte, 0x18 = 24. Both count from 0 there and from 1 here, giving 80 and
             // 25.
             std::uint8_t column = 0;
             std::uint8_t row = 0;
             getCursor(column, row);
             // Packs both outputs into the one result a row can hold: 80 * 256 + 25 = 20505.
             return column * 256 + row;
         }),
         regs(0x1200), regs(0x1200, 0x184F), 80 * 256 + 25, 2},
        {"cursorColumn", 2, result([] { return cursorColumn(); }), regs(0x1200),
         regs(0x1200, 0x184F), 80, 2},
        {"cursorRow", 2, result([] { return cursorRow(); }), regs(0x1200), regs(0x1200, 0x184F), 25,
         2},
        {"cursorColumn at 0, 0", 2, result([] { return cursorColumn(); }), regs(0x1200),
         regs(0x1200, 0x0000), 1, 2},
        {"ansiWrite", 2, none([] { ansiWrite('x'); }), regs(0x1378), regs(0), std::nullopt, 2},
        {"setWatchdog(1)", 2, none([] { setWatchdog(1); }), regs(0x1401, 2), regs(0), std::nullopt,
         2},
        {"setWatchdog(0)", 2, none([] { setWatchdog(0); }), regs(0x1400, 2), regs(0), std::nullopt,
         2},
        {"biosWrite", 2, none([] { biosWrite('y'); }), regs(0x1579), regs(0), std::nullopt, 2},
        {"timerChainAdd done", 2, result([] { return timerChainAdd(kRoutine); }),
         regs(0x1601, 0x5678, 0, 0x1234), regs(0x0000), 0, 2},
        {"timerChainAdd refused", 2, result([] { return timerChainAdd(kRoutine); }),
         regs(0x1601, 0x5678, 0, 0x1234), regs(0xFFFF), 255, 2},
        {"timerChainRemove", 2, result([] { return timerChainRemove(kRoutine); }),
         regs(0x1600, 0x5678, 0, 0x1234), regs(0x0100), 0, 2},
        {"coldBoot", 2, none([] { coldBoot(); }), regs(0x1700), regs(0), std::nullopt, 2},
        {"warmBoot", 2, none([] { warmBoot(); }), regs(0x1701), regs(0), std::nullopt, 2},
        {"readBlock", 1, result([] { return readBlock(100, kBuffer); }),
         regs(0x1800, 1, 100, 0x2000, 0x0010), regs(42), 42, 1},
        {"writeBlock", 1, result([] { return writeBlock(0xFFFF, kBuffer); }),
         regs(0x1900, 1, 0xFFFF, 0x2000, 0x0010), regs(0x1234), 0x1234, 1},
        {"sendText", 1, none([] { sendText("abc"); }),
         regs(0x1900, 1, 3, kLayerTextBuffer.segment, kLayerTextBuffer.offset), regs(1),
         std::nullopt, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.operation);
        ScriptedDriver driver;
        InstalledDriver installed(&driver);
        activePort = row.activeBefore;
        // The same answer is set for every function from 0x00 to 0x1F, so an operation that sends
        // a wrong function number still gets its answer and fails on the comparison of the call.
        for (std::uint8_t function = 0; function < 0x20; ++function)
            driver.answerAlways(function,
                                [answer = row.answer](DriverRegisters& registers, RealModeMemory&) {
                                    registers = answer;
                                });

        const std::optional<unsigned> got = row.run();

        // Stops here unless there was exactly one call, because calls[0] is read next; it also
        // catches an operation that asks the driver twice.
        ASSERT_EQ(driver.calls.size(), 1u);
        EXPECT_EQ(show(driver.calls[0].sent), show(row.expectedCall));
        EXPECT_EQ(got, row.expectedResult);
        EXPECT_EQ(activePort, row.expectedActiveAfter);
    }
}

TEST(FossilOperations, InitAcceptsOnlyTheExactSignature) {
    // Flips one bit of the signature at a time. A check of only one byte of AX would wrongly
    // accept the eight values that differ in the other byte.
    for (int bit = 0; bit < 16; ++bit) {
        SCOPED_TRACE(bit);
        ScriptedDriver driver;
        InstalledDriver installed(&driver);
        activePort = 0;
        driver.answerNextAx(0x04, static_cast<std::uint16_t>(kDriverSignature ^ (1u << bit)));
        EXPECT_FALSE(fossilInit(1));
        // The port was 0 before the call, so 255 proves that a refusal gives up the active port
        // rather than leaving it alone.
        EXPECT_EQ(activePort, 255);
    }
}

TEST(FossilOperations, NoDriverMeansInitFails) {
    // With no driver there is nobody to answer, and init must end just as it does when refused:
    // false, and no active port.
    InstalledDriver installed(nullptr);
    activePort = 0;
    EXPECT_FALSE(fossilInit(1));
    EXPECT_EQ(activePort, 255);
}

TEST(FossilOperations, ActivePortOperationsFollowInitAndDeinit) {
    ScriptedDriver driver;
    InstalledDriver installed(&driver);
    // Init has to succeed for the active port to become 0, which the first transmit then uses.
    driver.answerAlwaysAx(0x04, kDriverSignature);

    ASSERT_TRUE(fossilInit(1));
    ASSERT_EQ(activePort, 0);
    transmitWait('x');
    fossilDeinit(2); // another port: the active one is given up all the same
    transmitWait('y');

    EXPECT_EQ(driver.functions(), (std::vector<std::uint8_t>{0x04, 0x01, 0x05, 0x01}));
    EXPECT_EQ(driver.calls[1].sent.dx, 0);
    EXPECT_EQ(driver.calls[2].sent.dx, 1);
    // The second transmit is still sent to the driver after the deinit, now with DX 255 instead of
    // being dropped.
    EXPECT_EQ(driver.calls[3].sent.dx, 255);
    EXPECT_EQ(activePort, 255);
}

TEST(FossilOperations, EachStatusReadIsItsOwnCall) {
    ScriptedDriver driver;
    InstalledDriver installed(&driver);
    // The two answers are used in order. The first has carrier and the second does not, so a
    // carrierDetect that kept the earlier status would wrongly return true the second time.
    driver.answerNextAx(0x03, kStatusCarrierDetect);
    driver.answerNextAx(0x03, kStatusInputWaiting);
    EXPECT_TRUE(carrierDetect());
    EXPECT_FALSE(carrierDetect());
    // Carrier without waiting input: dataAvailable must make its own read and look at its own bit.
    driver.answerNextAx(0x03, kStatusCarrierDetect);
    EXPECT_FALSE(dataAvailable());
    EXPECT_EQ(driver.functions(), (std::vector<std::uint8_t>{0x03, 0x03, 0x03}));

    // cursorColumn uses up the first answer, 0x0102, and gives 2 + 1 = 3. cursorRow must ask again
    // and gets 0x0304, so 3 + 1 = 4; reusing the first answer would give 2.
    driver.answerNext(0x12, [](DriverRegisters& r, RealModeMemory&) { r.dx = 0x0102; });
    driver.answerNext(0x12, [](DriverRegisters& r, RealModeMemory&) { r.dx = 0x0304; });
    EXPECT_EQ(cursorColumn(), 3);
    EXPECT_EQ(cursorRow(), 4);
}

TEST(FossilOperations, CursorCountsWrapInEightBits) {
    ScriptedDriver driver;
    InstalledDriver installed(&driver);
    // 0 - 1 wraps to 0xFF in each byte separately, hence DX 0xFFFF.
    setCursor(0, 0);
    EXPECT_EQ(driver.calls.at(0).sent.dx, 0xFFFF);
    // The way back wraps too: 0xFF + 1 is 0 in eight bits, for the column and the row alike.
    driver.answerNext(0x12, [](DriverRegisters& r, RealModeMemory&) { r.dx = 0xFFFF; });
    // Start values other than 0, so that the zeros expected below must have been written by
    // getCursor.
    std::uint8_t column = 9;
    std::uint8_t row = 9;
    getCursor(column, row);
    EXPECT_EQ(column, 0);
    EXPECT_EQ(row, 0);
}

TEST(FossilOperations, BlocksMoveThroughTheSharedMemory) {
    ScriptedDriver driver;
    InstalledDriver installed(&driver);
    // Plays the driver's part of a block read: it stores the bytes at ES:DI and answers the count
    // in AX.
    driver.answerNext(0x18, [](DriverRegisters& r, RealModeMemory& memory) {
        const std::uint8_t arrived[] = {'h', 'i'};
        r.ax = static_cast<std::uint16_t>(memory.store(r.esDi(), arrived));
    });
    // 10 bytes are asked for and 2 arrive; the result is the driver's count, not the size
    // requested.
    ASSERT_EQ(readBlock(10, kBuffer), 2);
    const auto got = lineMemory().bytesAt(kBuffer, 2);
    EXPECT_EQ(std::string(got.begin(), got.end()), "hi");

    const std::uint8_t outgoing[] = {1, 2, 3, 4};
    // The other direction: the caller places the bytes in the line memory first, and writeBlock
    // passes only their address and count.
    lineMemory().store(kBuffer, outgoing);
    writeBlock(4, kBuffer);
    // Index 1, because the block read above was call 0.
    EXPECT_EQ(driver.calls.at(1).offered, (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

TEST(FossilOperations, SendTextOffersExactlyItsCharactersOnce) {
    struct Case {
        std::string text;
        std::uint16_t count;
    };
    // The count stops at 255, so 300 characters are cut to their first 255. A zero byte inside the
    // text does not end it, which is why that string is built with an explicit length of 3. Empty
    // text still makes one call, with CX 0.
    const Case cases[] = {{"abc", 3},
                          {"", 0},
                          {std::string("a\0b", 3), 3},
                          {std::string(255, 'x'), 255},
                          {std::string(300, 'y'), 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        ScriptedDriver driver;
        InstalledDriver installed(&driver);
        activePort = 1;
        // The driver takes one byte only; the rest is dropped, not offered again.
        driver.answerAlwaysAx(0x19, 1);
        sendText(c.text);
        ASSERT_EQ(driver.calls.size(), 1u);
        EXPECT_EQ(driver.calls[0].sent.cx, c.count);
        EXPECT_EQ(driver.calls[0].sent.dx, 1);
        // Compares the bytes themselves as well as the count; for the 300-character text, substr
        // gives the 255 that should be offered.
        EXPECT_EQ(std::string(driver.calls[0].offered.begin(), driver.calls[0].offered.end()),
                  c.text.substr(0, c.count));
    }
}

// The drop depends on bit 15 of the status word, 0x8000, and not on the carrier bit 0x0080. The
// cases set each bit without the other, so a test of the wrong byte would fail.
TEST(FossilOperations, QuickDtrDropTestsHighBitSeven) {
    struct Case {
        const char* name;
        std::uint16_t status;
        std::uint8_t port;
        bool drops;
    };
    const Case cases[] = {{"high bit 7", 0x8000, 2, true},
                          {"every bit", 0xFFFF, 0, true},
                          {"no port", 0x8000, 255, true},
                          {"carrier only", 0x0080, 2, false},
                          {"all but high bit 7", 0x7FFF, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDriver driver;
        InstalledDriver installed(&driver);
        // Port 255 is used like any other number: with bit 15 set, the three calls go out with DX
        // 255.
        activePort = c.port;
        driver.answerAlwaysAx(0x03, c.status);
        quickDtrDrop();
        if (!c.drops) {
            EXPECT_EQ(driver.functions(), std::vector<std::uint8_t>{0x03});
            // This case follows others that did wait, so the record of waits has to begin empty
            // with each installed driver.
            EXPECT_TRUE(InstalledDriver::waits().empty());
            continue;
        }
        // One status read, then DTR low (AL 0) and DTR high (AL 1). The assertion guards the
        // indexing of the three calls below.
        ASSERT_EQ(driver.functions(), (std::vector<std::uint8_t>{0x03, 0x06, 0x06}));
        EXPECT_EQ(driver.calls[0].sent.dx, c.port);
        EXPECT_EQ(show(driver.calls[1].sent), show(regs(0x0600, c.port)));
        EXPECT_EQ(show(driver.calls[2].sent), show(regs(0x0601, c.port)));
        // Exactly one wait of the named length; a second wait or another duration fails.
        EXPECT_EQ(InstalledDriver::waits(), std::vector<std::uint32_t>{kQuickDtrDropMilliseconds});
    }
}

} // namespace
} // namespace mvx
