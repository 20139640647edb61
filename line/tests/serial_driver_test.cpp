// The host serial driver's answer to every FOSSIL function, over serial ports in memory.
#include "byte_fields.h"
#include "driver_calls.h"
#include "fake_serial_port.h"
#include "fossil.h"
#include "serial_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace mvx {
namespace {

using test::DriverCalls;
using test::FakeLine;
using test::FakeLines;

// This bit is set in each status word expected here, even that of a port that is not open.
constexpr std::uint16_t kStatusAlwaysSet = 0x0008;
constexpr FarPointer kBuffer{0x3000, 0x0000};

// A driver whose port 1 is open on a fake line.
struct OneLine {
    // Runs after all the members are built, so the driver can already open port 1. It uses EXPECT
    // because the fatal ASSERT form returns from the function and cannot be used in a constructor.
    OneLine() { EXPECT_EQ(calls.ax(0x04, 1), kDriverSignature); }

    void arrive(std::string_view bytes) {
        line.incoming.insert(line.incoming.end(), bytes.begin(), bytes.end());
    }
    std::string sent() const { return {line.sent.begin(), line.sent.end()}; }
    // Places the bytes at kBuffer, passes their number in CX and returns AX, the number the driver
    // took, which may be less than offered.
    std::uint16_t offer(std::string_view bytes) {
        calls.memory->store(
            kBuffer, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        return calls.call(0x19, 1, 0, static_cast<std::uint16_t>(bytes.size()), kBuffer).ax;
    }
    std::string readBlock(std::uint16_t count) {
        const std::uint16_t moved = calls.call(0x18, 1, 0, count, kBuffer).ax;
        // Reads back only as many bytes as AX reports, so leftovers from an earlier block in the
        // same buffer are not mistaken for new input.
        const auto bytes = calls.memory->bytesAt(kBuffer, moved);
        return {bytes.begin(), bytes.end()};
    }

    // The order of these members matters, as they are initialised from top to bottom: line refers
    // into lines, driver takes the opener from lines, and calls works on driver.
    FakeLines lines;
    FakeLine& line = lines[1];
    SerialDriver driver{lines.opener()};
    DriverCalls calls{driver};
};

TEST(SerialDriverPorts, InitialiseOpensAPortOnceAndDeinitialiseClosesIt) {
    FakeLines lines;
    // Naming an entry gives that port a line. Port 0 gets one but is never opened, while port 2
    // gets none, so opening it is refused.
    lines[0];
    FakeLine& line = lines[3];
    SerialDriver driver(lines.opener());
    DriverCalls calls(driver);

    DriverRegisters answer = calls.call(0x04, 3);
    EXPECT_EQ(answer.ax, kDriverSignature);
    EXPECT_EQ(answer.bx, 0x051B) << "standard revision 5, functions up to 0x1B";
    EXPECT_TRUE(line.open);
    EXPECT_EQ(calls.ax(0x04, 3), kDriverSignature) << "an open port is accepted again";
    EXPECT_EQ(line.opens, 1);

    // The registers are filled by hand here to put a known value in BX, which a refused call has
    // to leave alone.
    DriverRegisters refused;
    refused.ax = wordOf(0x04, 0);
    refused.bx = 0x1234;
    refused.dx = 2;
    driver.interrupt14(refused, *calls.memory);
    EXPECT_EQ(refused.ax, 0);
    EXPECT_EQ(refused.bx, 0x1234) << "no revision or function count without a port";

    calls.call(0x05, 3);
    EXPECT_FALSE(line.open);
    calls.call(0x05, 0); // never opened: nothing to close
    EXPECT_EQ(lines[0].opens, 0);
    EXPECT_EQ(calls.ax(0x04, 3), kDriverSignature);
    EXPECT_EQ(line.opens, 2);
    // The second initialise of port 3 does not appear, since the port was still open. After the
    // close, the opener is asked for it again.
    EXPECT_EQ(lines.asked, (std::vector<std::uint16_t>{3, 2, 3}));
}

TEST(SerialDriverPorts, APortNotOpenAnswersAsALineWithNothingOnIt) {
    // Function and its answer in AX: the functions that do nothing leave it as it was.
    const std::vector<std::pair<std::uint8_t, std::uint16_t>> answers = {
        {0x01, kStatusAlwaysSet}, // transmit with wait
        {0x02, 0xFFFF},           // receive with wait
        {0x03, kStatusAlwaysSet}, // status
        {0x06, 0x0678},           // raise DTR
        {0x08, 0x0878},           // flush output
        {0x09, 0x0978},           // purge output
        {0x0A, 0x0A78},           // purge input
        {0x0B, 0},                // transmit no wait
        {0x0C, 0xFFFF},           // peek
        {0x0F, 0x0F78},           // flow control
        {0x10, 0},                // Ctrl-C check
        {0x18, 0},                // block read
        {0x19, 0},                // block write
    };
    // Port 1 open, with a byte waiting on its line; the calls go to port 2, never opened, to
    // port 3, refused, and to port 4, closed again.
    OneLine open;
    open.arrive("a");
    // Gives port 4 a line so that it can be opened and closed again. Port 3 gets none, which is
    // why its initialise is refused.
    open.lines[4];
    open.calls.call(0x04, 3);
    open.calls.call(0x04, 4);
    open.calls.call(0x05, 4);
    // Clears what the set-up may have recorded, so the check after the loop sees only what the
    // calls in the loop cause.
    open.line.controls.clear();
    // The buffer holds real bytes and the calls pass a count of 2, so a block write answering 0 is
    // due to the port and not to an empty block.
    const std::uint8_t bytes[] = {'b', 'c'};
    open.calls.memory->store(kBuffer, bytes);
    for (const std::uint16_t port : {std::uint16_t{2}, std::uint16_t{3}, std::uint16_t{4}}) {
        for (const auto& [function, ax] : answers) {
            SCOPED_TRACE("function " + std::to_string(function) + " on port " +
                         std::to_string(port));
            // The character 'x' is 0x78, so a function that leaves AX alone comes back with its
            // own number and that byte: 0x06 gives 0x0678.
            EXPECT_EQ(open.calls.call(function, port, 'x', 2, kBuffer).ax, ax);
        }
    }
    // Port 1 still has its waiting byte, nothing sent and no controls, so no call meant for
    // another port reached it.
    EXPECT_EQ(open.line.incoming.size(), 1u);
    EXPECT_EQ(open.sent(), "");
    EXPECT_TRUE(open.line.controls.empty());
}

TEST(SerialProtocol, StatusWordReportsTheLineAndWhatWaits) {
    struct Case {
        const char* name;
        LineStatus line;
        std::string_view arrived;
        bool peeked;
        std::uint16_t status;
    };
    // The expected words are sums of single bits: 0x0008 fixed, 0x0080 carrier, 0x0100 input
    // waiting, 0x2000 room for output and 0x4000 output sent. Together they make 0x6188.
    const std::vector<Case> cases = {
        {"nothing", {}, "", false, 0x0008},
        {"carrier", {.carrierDetect = true}, "", false, 0x0088},
        {"a byte waits", {}, "a", false, 0x0108},
        {"the peeked byte waits", {}, "a", true, 0x0108},
        {"room for output", {.outputRoom = true}, "", false, 0x2008},
        {"output sent", {.outputEmpty = true}, "", false, 0x4008},
        {"everything", {true, true, true, 0}, "ab", true, 0x6188},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneLine port;
        port.line.status = c.line;
        port.arrive(c.arrived);
        // A character that has been peeked still counts as waiting, so a single byte gives 0x0108
        // whether or not it was peeked.
        if (c.peeked) {
            ASSERT_EQ(port.calls.ax(0x0C, 1), 'a');
        }
        EXPECT_EQ(port.calls.ax(0x03, 1), c.status);
        EXPECT_EQ(port.calls.ax(0x01, 1, '!'), c.status) << "transmit answers with the status";
        EXPECT_EQ(port.sent(), "!");
    }
}

TEST(SerialProtocol, CharactersGoOutWithAndWithoutWaiting) {
    OneLine port;
    port.line.room = 0;
    // With no room, the calls that do not wait take nothing, while function 0x01 still gets its
    // character out. So 0xFF is the only byte sent so far.
    EXPECT_EQ(port.calls.ax(0x0B, 1, 'n'), 0) << "no room: not taken";
    EXPECT_EQ(port.offer("none"), 0);
    port.calls.call(0x01, 1, 0xFF); // waits for the room
    EXPECT_EQ(port.sent(), "\xFF");

    port.line.room = 3;
    // The explicit length of 4 keeps the 0 inside the text from ending it. Three bytes fit (a, 0
    // and c), which uses up the room, so the next single character is refused.
    EXPECT_EQ(port.offer(std::string("a\0cd", 4)), 3) << "as much as there is room for";
    EXPECT_EQ(port.calls.ax(0x0B, 1, 'x'), 0);
    port.line.room = SIZE_MAX;
    EXPECT_EQ(port.calls.ax(0x0B, 1, 'x'), 1);
    EXPECT_EQ(port.offer(""), 0);
    // The literal is split after \xFF because a hex escape takes in all the hex digits that
    // follow, and the letter a would be one of them. The length of 5 counts the 0 in the middle.
    EXPECT_EQ(port.sent(), std::string("\xFF"
                                       "a\0cx",
                                       5));

    // A block that runs past the end of the address space is cut there.
    constexpr FarPointer kAtTheEnd{0xFFFF, 0x000C}; // linear 0xFFFFC: four bytes left
    const std::uint8_t tail[] = {'e', 'n', 'd', '!'};
    port.calls.memory->store(kAtTheEnd, tail);
    // Ten bytes are asked for but only four exist, and AX reports the four. The substr below skips
    // the five characters sent earlier.
    EXPECT_EQ(port.calls.call(0x19, 1, 0, 10, kAtTheEnd).ax, 4);
    EXPECT_EQ(port.sent().substr(5), "end!");
}

TEST(SerialProtocol, CharactersComeInPeekedOrNot) {
    OneLine port;
    // The letter y is not a hex digit, so the escape ends at 0xE9.
    port.arrive("x\xE9yz");
    EXPECT_EQ(port.calls.ax(0x0C, 1), 'x');
    EXPECT_EQ(port.calls.ax(0x0C, 1), 'x') << "a peek leaves the character waiting";
    EXPECT_EQ(port.calls.ax(0x02, 1), 'x');
    // A sign-extended 0xE9 would come back as 0xFFE9. Keeping the high byte at 0 also keeps any
    // character apart from 0xFFFF, the answer for no character.
    EXPECT_EQ(port.calls.ax(0x0C, 1), 0x00E9) << "the character in the low byte alone";
    EXPECT_EQ(port.calls.ax(0x02, 1), 0x00E9);
    ASSERT_EQ(port.calls.ax(0x0C, 1), 'y');
    // The y has already been peeked, so a read of zero bytes must leave it for the next read.
    EXPECT_EQ(port.readBlock(0), "") << "an empty block takes nothing";
    EXPECT_EQ(port.readBlock(1), "y") << "the peeked character first";
    EXPECT_EQ(port.calls.ax(0x02, 1), 'z');
    EXPECT_EQ(port.calls.ax(0x02, 1), 0xFFFF) << "a line that will never deliver ends the wait";
    EXPECT_EQ(port.calls.ax(0x0C, 1), 0xFFFF);
    EXPECT_EQ(port.readBlock(10), "");

    port.arrive("abcdef");
    ASSERT_EQ(port.calls.ax(0x0C, 1), 'a');
    // The count of 4 includes the peeked a, so b, c and d follow it from the line. The next read
    // asks for 10 and gets the two that are left.
    EXPECT_EQ(port.readBlock(4), "abcd");
    EXPECT_EQ(port.readBlock(10), "ef");
}

TEST(SerialProtocol, PurgeInputDropsThePeekedCharacterToo) {
    OneLine port;
    port.arrive("abc");
    ASSERT_EQ(port.calls.ax(0x0C, 1), 'a');
    port.calls.call(0x0A, 1);
    EXPECT_EQ(port.line.controls, std::vector<std::string>{"purge input"});
    // Both the status and a new peek are checked, since a character kept from the earlier peek
    // would show up in either.
    EXPECT_EQ(port.calls.ax(0x03, 1) & kStatusInputWaiting, 0);
    EXPECT_EQ(port.calls.ax(0x0C, 1), 0xFFFF);
    port.arrive("d");
    EXPECT_EQ(port.calls.ax(0x02, 1), 'd') << "what comes after the purge is kept";
}

TEST(SerialProtocol, LineControlsReachThePort) {
    struct Case {
        const char* name;
        std::uint8_t function;
        std::uint8_t al;
        std::string control;
        std::uint16_t ax;
    };
    // For function 0x0F the low bits select the flow control: 0x01 XON/XOFF out, 0x02 CTS/RTS and
    // 0x08 XON/XOFF in, so 0x0B is all three. In 0xF4 none of these is set, which means no flow
    // control. For function 0x10, bit 0x02 holds the transmitter whatever bit 0x01 says, and AX
    // comes back 0.
    const std::vector<Case> cases = {
        {"DTR down", 0x06, 0, "DTR low", 0x0600},
        {"DTR up", 0x06, 1, "DTR high", 0x0601},
        {"any state but 0 raises DTR", 0x06, 0x80, "DTR high", 0x0680},
        {"flush output", 0x08, 0, "drain", 0x0800},
        {"purge output", 0x09, 0, "purge output", 0x0900},
        {"every flow control", 0x0F, 0x0B, "flow control: XON/XOFF out CTS/RTS XON/XOFF in",
         0x0F0B},
        {"CTS/RTS alone, other bits ignored", 0x0F, 0xF2, "flow control: CTS/RTS", 0x0FF2},
        {"XON/XOFF both ways", 0x0F, 0x09, "flow control: XON/XOFF out XON/XOFF in", 0x0F09},
        {"no flow control", 0x0F, 0xF4, "flow control: none", 0x0FF4},
        {"transmitter off", 0x10, 0x02, "transmitter held", 0},
        {"transmitter off, Ctrl-C checking on", 0x10, 0x03, "transmitter held", 0},
        {"transmitter on", 0x10, 0x01, "transmitter released", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneLine port;
        EXPECT_EQ(port.calls.ax(c.function, 1, c.al), c.ax);
        // The whole list is compared, so each call must cause exactly one control on the port.
        EXPECT_EQ(port.line.controls, std::vector<std::string>{c.control});
    }
}

TEST(SerialProtocol, LocalFunctionsAnswerWithoutTheLine) {
    struct Case {
        const char* name;
        std::uint8_t function;
        std::uint8_t al;
        std::uint16_t ax; // the answer's AX and DX
        std::uint16_t dx;
    };
    // Functions with nothing to do return AX as sent, so 0x13 with 'a' (0x61) gives 0x1361. Key
    // reads and timer chain calls answer 0xFFFF. The cursor query is the one case here that
    // changes DX, from 1 to 0.
    const std::vector<Case> cases = {
        {"key read no wait", 0x0D, 0, 0xFFFF, 1},
        {"key read with wait", 0x0E, 0, 0xFFFF, 1},
        {"cursor at the top left", 0x12, 0, 0x1200, 0},
        {"timer chain insert refused", 0x16, 1, 0xFFFF, 1},
        {"timer chain delete refused", 0x16, 0, 0xFFFF, 1},
        {"set baud rate", 0x00, 0xE3, 0x00E3, 1},
        {"timer tick parameters", 0x07, 0, 0x0700, 1},
        {"set cursor", 0x11, 0, 0x1100, 1},
        {"ANSI write", 0x13, 'a', 0x1361, 1},
        {"watchdog", 0x14, 1, 0x1401, 1},
        {"BIOS write", 0x15, 'b', 0x1562, 1},
        {"cold boot", 0x17, 0, 0x1700, 1},
        {"warm boot", 0x17, 1, 0x1701, 1},
        {"break signal", 0x1A, 1, 0x1A01, 1},
        {"past the last function", 0x1C, 0, 0x1C00, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneLine port;
        // A byte waits on the line so that a key read taking its input from there would be
        // noticed.
        port.arrive("k");
        DriverRegisters registers;
        registers.ax = wordOf(c.function, c.al);
        // Each register gets its own value and the whole set is compared afterwards, so a change
        // to BX, CX, ES or DI fails the test too.
        registers.bx = 0x1111;
        registers.cx = 0x2222;
        registers.dx = 1;
        registers.es = 0x3333;
        registers.di = 0x4444;
        DriverRegisters expected = registers;
        expected.ax = c.ax;
        expected.dx = c.dx;
        port.driver.interrupt14(registers, *port.calls.memory);
        EXPECT_EQ(registers, expected);
        EXPECT_EQ(port.line.incoming.size(), 1u);
        EXPECT_EQ(port.sent(), "");
        EXPECT_TRUE(port.line.controls.empty());
    }
}

TEST(SerialProtocol, InformationBlockDescribesTheDriverAndThePort) {
    OneLine port;
    port.arrive("abc");
    ASSERT_EQ(port.calls.ax(0x0C, 1), 'a');
    // With 96 bytes queued, the output room reported below is 4096 - 96 = 4000.
    port.line.status.outputQueued = 96;
    // Bytes past the block's length are left as they were.
    const std::vector<std::uint8_t> marks(24, 0xEE);
    port.calls.memory->store(kBuffer, marks);
    EXPECT_EQ(port.calls.call(0x1B, 1, 0, 19, kBuffer).ax, 19);

    const auto block = port.calls.memory->bytesAt(kBuffer, 24);
    EXPECT_EQ(readInt16(block, 0), 19);
    EXPECT_EQ(block[2], 5) << "the standard's revision";
    EXPECT_EQ(block[3], 1) << "the driver's revision";
    // The block holds the offset at 4 and the segment at 6, but FarPointer takes the segment
    // first. The casts bring back values of 0x8000 and above, which readInt16 returns as negative
    // numbers.
    const FarPointer text{static_cast<std::uint16_t>(readInt16(block, 6)),
                          static_cast<std::uint16_t>(readInt16(block, 4))};
    EXPECT_EQ(text, SerialDriver::kIdentificationAddress);
    const std::string expected = SerialDriver::identification();
    // One byte more than the text is read, to check its closing 0. That byte is left off again for
    // the comparison.
    const auto stored = port.calls.memory->bytesAt(text, expected.size() + 1);
    EXPECT_EQ(std::string(stored.begin(), stored.end() - 1), expected);
    EXPECT_EQ(stored.back(), 0);
    EXPECT_EQ(readInt16(block, 8), 4096) << "input buffer";
    EXPECT_EQ(readInt16(block, 10), 3) << "the peeked byte counts as waiting";
    EXPECT_EQ(readInt16(block, 12), 4096) << "output buffer";
    EXPECT_EQ(readInt16(block, 14), 4000) << "output room";
    EXPECT_EQ(block[16], 80);
    EXPECT_EQ(block[17], 25);
    // The top three bits hold the speed code: 5 << 5 is 0xA0, and with 0x03 the byte is 0xA3.
    EXPECT_EQ(block[18], (5 << 5) | 0x03) << "2400 bit/s, 8 data bits, no parity, 1 stop bit";
    EXPECT_EQ(block[19], 0xEE);

    port.calls.memory->store(kBuffer, marks);
    // CX limits how much is written: bytes 0 to 3 are filled, and byte 4 keeps its mark.
    EXPECT_EQ(port.calls.call(0x1B, 1, 0, 4, kBuffer).ax, 4) << "a short buffer takes the start";
    EXPECT_EQ(port.calls.memory->bytesAt(kBuffer, 5)[4], 0xEE);

    // Counts beyond the buffers are cut to them.
    port.arrive(std::string(5000, 'z'));
    // Plain subtraction would give 4096 - 5000 = -904, but the room reported has to stop at 0.
    port.line.status.outputQueued = 5000;
    port.calls.call(0x1B, 1, 0, 19, kBuffer);
    EXPECT_EQ(readInt16(port.calls.memory->bytesAt(kBuffer, 19), 10), 4096);
    EXPECT_EQ(readInt16(port.calls.memory->bytesAt(kBuffer, 19), 14), 0);

    // Without a port: empty queues and no line parameters.
    EXPECT_EQ(port.calls.call(0x1B, 7, 0, 19, kBuffer).ax, 19);
    const auto none = port.calls.memory->bytesAt(kBuffer, 19);
    EXPECT_EQ(readInt16(none, 4), 0);
    EXPECT_EQ(readInt16(none, 10), 0);
    EXPECT_EQ(readInt16(none, 14), 4096);
    EXPECT_EQ(none[18], 0);
}

TEST(SerialProtocol, LineParametersCarryTheStandardsSpeedCode) {
    struct Case {
        std::optional<std::uint32_t> bitsPerSecond;
        std::uint8_t parameters;
    };
    // The speed code sits in the top three bits over a fixed 0x03, so 38400 has code 1 and gives
    // 0x23. Speeds without a code (57600, 110 and 0) get code 0, the same as 19200. A line that
    // reports no speed gives 0x00, without even the 0x03.
    const std::vector<Case> cases = {
        {19200, 0x03}, {38400, 0x23}, {300, 0x43},  {600, 0x63},
        {1200, 0x83},  {2400, 0xA3},  {4800, 0xC3}, {9600, 0xE3},
        {57600, 0x03}, {110, 0x03},   {0, 0x03},    {std::nullopt, 0x00},
    };
    for (const Case& c : cases) {
        // A missing speed is traced as the largest unsigned value, which keeps it apart from the
        // case whose speed is 0.
        SCOPED_TRACE(c.bitsPerSecond.value_or(-1u));
        OneLine port;
        port.line.bitsPerSecond = c.bitsPerSecond;
        port.calls.call(0x1B, 1, 0, 19, kBuffer);
        EXPECT_EQ(port.calls.memory->bytesAt(kBuffer, 19)[18], c.parameters);
    }
}

TEST(SerialDriver, IsTheDriverInUseUnlessReplaced) {
    // Holds only if whatever replaced the driver earlier in the process has put it back, as
    // InstalledDriver does in its destructor.
    EXPECT_EQ(activeDriver, &hostDriver());
    EXPECT_NE(dynamic_cast<SerialDriver*>(activeDriver), nullptr);
}

} // namespace
} // namespace mvx
