// The Windows serial ports on a real comm device, through the host driver: port 1 is a loopback
// plug that wine serves as a COM port (loopback_port.py starts this program with it).
#include "byte_fields.h"
#include "driver_calls.h"
#include "fossil.h"
#include "serial_driver.h"
#include "serial_port.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

namespace mvx {
namespace {

using test::DriverCalls;

constexpr FarPointer kOut{0x3000, 0x0000};
constexpr FarPointer kIn{0x4000, 0x0000};
constexpr FarPointer kInfo{0x5000, 0x0000};

class SerialLoopback : public ::testing::Test {
protected:
    void SetUp() override {
        // Without the harness there is no plug, and the port is refused.
        ASSERT_EQ(calls_.ax(0x04, 0), kDriverSignature) << serialDeviceName(0) << " did not open";
    }
    void TearDown() override { calls_.call(0x05, 0); }

    std::uint16_t status() { return calls_.ax(0x03, 0); }

    // The driver's information block: the waiting count, the free output
    // room and the line parameters are what the tests read from it.
    std::vector<std::uint8_t> information() {
        calls_.call(0x1B, 0, 0, 19, kInfo);
        const auto block = calls_.memory->bytesAt(kInfo, 19);
        return {block.begin(), block.end()};
    }
    int waiting() { return readInt16(information(), 10); }

    void send(const std::string& bytes) {
        const std::span<const std::uint8_t> out(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                bytes.size());
        calls_.memory->store(kOut, out);
        ASSERT_EQ(calls_.call(0x19, 0, 0, static_cast<std::uint16_t>(bytes.size()), kOut).ax,
                  bytes.size());
    }

    // The plug answers asynchronously, at its own speed: count bytes, taken as they come back,
    // for as long as that takes (a plug that never answers is a hang, which the suite's time
    // limit ends).
    std::string collect(std::size_t count) {
        std::string got;
        while (got.size() < count) {
            const std::uint16_t want = static_cast<std::uint16_t>(count - got.size());
            const std::uint16_t moved = calls_.call(0x18, 0, 0, want, kIn).ax;
            const auto bytes = calls_.memory->bytesAt(kIn, moved);
            got.append(bytes.begin(), bytes.end());
            if (moved == 0)
                Sleep(1);
        }
        return got;
    }
    // What comes back ahead of a mark sent now: a cooked line's echo of what went before would.
    std::string stragglers() {
        constexpr char kMark = '~';
        send(std::string(1, kMark));
        std::string got;
        for (std::string next; (next = collect(1)) != std::string(1, kMark);)
            got += next;
        return got;
    }

    void awaitWaiting(int count) {
        while (waiting() < count)
            Sleep(1);
    }

    SerialDriver driver_;
    DriverCalls calls_{driver_};
};

TEST_F(SerialLoopback, RawEightBitsNoParityOneStopAtThePortsOwnSpeed) {
    // The plug runs at 2400 bit/s, the standard's speed code 5 in bits 7 to 5.
    EXPECT_EQ(information()[18], (5 << 5) | 0x03);
}

TEST_F(SerialLoopback, EveryByteComesBackUnchanged) {
    // Control bytes included: CR, XON and XOFF, Ctrl-C, Ctrl-Z, and the top
    // bit, which a cooked line would turn, swallow or strip.
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    send(all);
    EXPECT_EQ(collect(all.size()), all);
    EXPECT_EQ(stragglers(), "");
}

TEST_F(SerialLoopback, CharactersByCharacterWithPeekAndWait) {
    EXPECT_EQ(calls_.ax(0x01, 0, 'a') & 0x0008, 0x0008);
    EXPECT_EQ(calls_.ax(0x0B, 0, 'b'), 1);
    awaitWaiting(2);
    EXPECT_NE(status() & kStatusInputWaiting, 0);
    EXPECT_EQ(calls_.ax(0x0C, 0), 'a');
    EXPECT_EQ(calls_.ax(0x0C, 0), 'a');
    EXPECT_EQ(waiting(), 2) << "the peeked byte still counts";
    EXPECT_EQ(calls_.ax(0x02, 0), 'a');
    EXPECT_EQ(calls_.ax(0x02, 0), 'b');
    EXPECT_EQ(status() & kStatusInputWaiting, 0);
    EXPECT_EQ(calls_.ax(0x0C, 0), 0xFFFF);
    EXPECT_EQ(stragglers(), "");
}

TEST_F(SerialLoopback, ReceiveWithWaitWaitsForTheByte) {
    // Sent and asked for at once: the byte is still on its way round.
    EXPECT_EQ(calls_.ax(0x0B, 0, 'w'), 1);
    EXPECT_EQ(calls_.ax(0x02, 0), 'w');
}

TEST_F(SerialLoopback, PurgeInputDropsWhatWaits) {
    send("abc");
    awaitWaiting(3);
    ASSERT_EQ(calls_.ax(0x0C, 0), 'a');
    calls_.call(0x0A, 0);
    EXPECT_EQ(waiting(), 0);
    EXPECT_EQ(calls_.ax(0x0C, 0), 0xFFFF);
    send("d");
    EXPECT_EQ(collect(1), "d") << "what comes after the purge is kept";
}

TEST_F(SerialLoopback, OutputDrainsAndLeavesTheQueueEmpty) {
    send(std::string(200, 'x'));
    calls_.call(0x08, 0); // waits until the port has sent it all
    const std::uint16_t idle = 0x2000 | 0x4000;
    EXPECT_EQ(status() & idle, idle);
    EXPECT_EQ(readInt16(information(), 14), 4096) << "all of the output room free";
    EXPECT_EQ(collect(200), std::string(200, 'x'));
}

TEST_F(SerialLoopback, ModemAndFlowControlsLeaveTheLineWorking) {
    struct Step {
        const char* name;
        std::uint8_t function;
        std::uint8_t al;
    };
    const std::vector<Step> steps = {
        {"DTR down", 0x06, 0},
        {"DTR up", 0x06, 1},
        {"CTS/RTS flow control", 0x0F, 0x02},
        {"no flow control", 0x0F, 0x00},
        {"output purged", 0x09, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        calls_.call(s.function, 0, s.al);
        send("ok");
        EXPECT_EQ(collect(2), "ok");
    }
    // Held off, the transmitter takes nothing without waiting; on again, it
    // sends what waited.
    EXPECT_EQ(calls_.ax(0x10, 0, 0x02), 0);
    EXPECT_EQ(calls_.ax(0x0B, 0, 'h'), 0);
    EXPECT_EQ(calls_.ax(0x10, 0, 0x00), 0);
    send("on");
    EXPECT_EQ(collect(2), "on");
    // A pseudo-terminal has no modem lines, so no carrier.
    EXPECT_EQ(status() & kStatusCarrierDetect, 0);
}

} // namespace
} // namespace mvx
