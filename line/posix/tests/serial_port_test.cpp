// The POSIX serial ports through the host driver, on a pseudo-terminal pair standing in for the
// line.
#include "byte_fields.h"
#include "fossil.h"
#include "line_hooks.h"
#include "scripted_driver.h"
#include "serial_driver.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace mvx {
namespace {

using test::InstalledDriver;

TEST(HostSerialDeviceName, SettingOrTheNthSerialDevice) {
    test::unsetEnvironment("MORVALUX_PORT_1");
    // The variables count ports from 1 and serialDeviceName from 0, so MORVALUX_PORT_3 answers for
    // number 2.
    test::setEnvironment("MORVALUX_PORT_3", "/dev/ttyUSB0");
    test::setEnvironment("MORVALUX_PORT_4", "");
    EXPECT_EQ(serialDeviceName(0), "/dev/ttyS0");
    EXPECT_EQ(serialDeviceName(2), "/dev/ttyUSB0");
    EXPECT_EQ(serialDeviceName(3), "/dev/ttyS3");
    EXPECT_EQ(serialDeviceName(255), "/dev/ttyS255");
    test::unsetEnvironment("MORVALUX_PORT_3");
    test::unsetEnvironment("MORVALUX_PORT_4");
}

// The count includes "." and ".." and the descriptor opendir itself holds, so only the difference
// between two calls means anything.
int openDescriptors() {
    int count = 0;
    if (DIR* folder = ::opendir("/proc/self/fd")) {
        while (::readdir(folder) != nullptr)
            ++count;
        ::closedir(folder);
    }
    return count;
}

// Port 1 of a fresh host driver is the far end of a pseudo-terminal; the
// test talks on the near end.
class HostSerialLine : public ::testing::Test {
protected:
    // near_ is the controlling end and far_ the terminal end. The driver opens the terminal again
    // by name, so far_ stays a second descriptor on the same device, through which the tests can
    // poll it and read its settings.
    void SetUp() override {
        ASSERT_EQ(::openpty(&near_, &far_, nullptr, nullptr, nullptr), 0);
        test::setEnvironment("MORVALUX_PORT_1", ::ttyname(far_));
        ASSERT_TRUE(fossilInit(1));
    }
    // A test may have deinitialised the port already; erasing a number the driver does not hold
    // changes nothing.
    void TearDown() override {
        fossilDeinit(1);
        test::unsetEnvironment("MORVALUX_PORT_1");
        if (near_ >= 0)
            ::close(near_);
        ::close(far_);
    }

    // A failed assertion here leaves only this helper; the calling test runs on.
    void sendFromFarSide(const std::string& text) {
        ASSERT_EQ(::write(near_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // The pseudo-terminal hands bytes over asynchronously: they are in once the port's side says
    // it can be read (the wait's limit only catches a hang).
    bool awaitInput() {
        // Polling far_ sees the same input queue as the driver's descriptor. It must come before
        // any peek, which moves a byte out of that queue into the driver.
        pollfd entry{far_, POLLIN, 0};
        return ::poll(&entry, 1, 5000) == 1 && dataAvailable();
    }

    // One read may give only part of the text, so reads are joined until count bytes are in or two
    // seconds pass without any. The result can be longer than count, since a read takes whatever
    // fits the buffer.
    std::string receivedOnFarSide(std::size_t count) {
        std::string got;
        while (got.size() < count) {
            pollfd entry{near_, POLLIN, 0};
            if (::poll(&entry, 1, 2000) <= 0)
                break;
            char buffer[256];
            const ssize_t n = ::read(near_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }

    // Members are destroyed in reverse order, so driver_ must stand before installed_ to outlive
    // the object that points to it.
    SerialDriver driver_;
    InstalledDriver installed_{&driver_};
    int near_ = -1;
    int far_ = -1;
};

TEST_F(HostSerialLine, InitialisingTakesThePort) {
    EXPECT_EQ(activePort, 0);
    // A second initialise of an open port is accepted again.
    EXPECT_TRUE(fossilInit(1));
    EXPECT_EQ(activePort, 0);
}

TEST_F(HostSerialLine, TextAndCharactersGoOut) {
    sendText("hello");
    transmitWait('!');
    EXPECT_EQ(transmitNoWait('?'), 1);
    const std::uint8_t block[] = {'\r', '\n', 0x00, 0xFF};
    constexpr FarPointer kAt{0x3000, 0x0000};
    lineMemory().store(kAt, block);
    EXPECT_EQ(writeBlock(4, kAt), 4);
    flushOutput(1);
    // Five letters, two single characters and the block of four make 11 bytes. The length is given
    // because the text holds a zero byte.
    EXPECT_EQ(receivedOnFarSide(11), std::string("hello!?\r\n\0\xFF", 11));
}

TEST_F(HostSerialLine, CharactersComeInAndCanBePeeked) {
    EXPECT_FALSE(dataAvailable());
    EXPECT_EQ(peekInput(), 0xFFFF);
    sendFromFarSide(std::string("xy\0\xE9", 4));
    ASSERT_TRUE(awaitInput());
    EXPECT_EQ(peekInput(), 'x');
    // The first peek took 'x' from the device and kept it in the driver, so the second answers
    // from there without reading.
    EXPECT_EQ(peekInput(), 'x');
    EXPECT_TRUE(dataAvailable()); // the peeked character still waits
    EXPECT_EQ(receiveWait(), 'x');

    constexpr FarPointer kAt{0x3000, 0x0100};
    std::uint16_t moved = 0;
    std::string got;
    for (int tries = 0; tries < 2000 && got.size() < 3; ++tries) {
        // The bytes may arrive in pieces, so each call asks only for what is missing: after one
        // byte, for two. Each call writes at kAt again, so its bytes are appended before the next.
        moved = readBlock(static_cast<std::uint16_t>(3 - got.size()), kAt);
        const auto bytes = lineMemory().bytesAt(kAt, moved);
        got.append(bytes.begin(), bytes.end());
        pollfd entry{far_, POLLIN, 0};
        if (moved == 0 && ::poll(&entry, 1, 5000) != 1)
            break;
    }
    EXPECT_EQ(got, std::string("y\0\xE9", 3));
    EXPECT_FALSE(dataAvailable());
    EXPECT_EQ(peekInput(), 0xFFFF);
    EXPECT_EQ(readBlock(10, kAt), 0);
}

TEST_F(HostSerialLine, ReadBlockTakesThePeekedCharacterFirst) {
    sendFromFarSide("ab");
    ASSERT_TRUE(awaitInput());
    ASSERT_EQ(peekInput(), 'a');
    constexpr FarPointer kAt{0x3000, 0x0200};
    // The kept 'a' fills the one-byte buffer, so the device is not read and 'b' is left for
    // receiveWait.
    ASSERT_EQ(readBlock(1, kAt), 1);
    EXPECT_EQ(lineMemory().bytesAt(kAt, 1)[0], 'a');
    EXPECT_EQ(receiveWait(), 'b');
}

TEST_F(HostSerialLine, PurgeInputDropsWhatWaits) {
    sendFromFarSide("abc");
    ASSERT_TRUE(awaitInput());
    ASSERT_EQ(peekInput(), 'a');
    // At this point 'a' is held by the driver and "bc" waits in the device; function 0x0A has to
    // drop both.
    purgeInput(1);
    EXPECT_FALSE(dataAvailable());
    EXPECT_EQ(peekInput(), 0xFFFF);
    purgeOutput(1); // nothing queued; must simply return
}

TEST_F(HostSerialLine, ModemLinesOfALineWithoutThemAreTolerated) {
    // A pseudo-terminal has no modem lines: DTR changes are ignored and
    // carrier reads as absent, so hangUp sends nothing.
    setDtr(1, 0);
    setDtr(1, 1);
    EXPECT_FALSE(carrierDetect());
    hangUp();
    // hangUp returns at its first carrier check, before dropDtrFor is reached.
    EXPECT_TRUE(InstalledDriver::waits().empty());
    quickDtrDrop();
    EXPECT_EQ(receivedOnFarSide(0), "");
}

TEST_F(HostSerialLine, IdentifiesItself) {
    EXPECT_EQ(driverInfoText(1), "Morvalux host serial driver, termios");
    const auto block = lineMemory().bytesAt(kLayerInfoBlock, 19);
    EXPECT_EQ(readInt16(block, 0), 19);
    EXPECT_EQ(block[2], 5);
}

TEST_F(HostSerialLine, LineSettingsAreTheTerminals) {
    termios settings{};
    ASSERT_EQ(::tcgetattr(far_, &settings), 0);
    EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw from the open";
    EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    ASSERT_EQ(::cfsetospeed(&settings, B9600), 0);
    ASSERT_EQ(::tcsetattr(far_, TCSANOW, &settings), 0);
    driverInfoText(1);
    // 9600 is entry 7 of the speed table: 7 << 5 is 0xE0, and 0x03 for the 8N1 bits makes 0xE3.
    EXPECT_EQ(lineMemory().bytesAt(kLayerInfoBlock, 19)[18], 0xE3) << "9600 bit/s, 8N1";

    // 0x09 joins the transmit bit 0x01 and the receive bit 0x08; 0x00 must switch both off again.
    for (const std::uint8_t mask : {std::uint8_t{0x09}, std::uint8_t{0x00}}) {
        SCOPED_TRACE(static_cast<int>(mask));
        setFlowControl(mask);
        ASSERT_EQ(::tcgetattr(far_, &settings), 0);
        EXPECT_EQ(settings.c_iflag & (IXON | IXOFF), mask == 0 ? 0u : IXON | IXOFF);
    }
}

TEST_F(HostSerialLine, ReceiveWaitEndsWhenTheLineIsGone) {
    ::close(near_);
    // Marks the descriptor as closed, so that TearDown does not close the number a second time.
    near_ = -1;
    // The driver ends the wait with 0xFFFF, of which a byte-wide result keeps 0xFF.
    EXPECT_EQ(receiveWait(), 0xFF);
}

TEST_F(HostSerialLine, DeinitialisingReleasesTheDevice) {
    const int before = openDescriptors();
    fossilDeinit(1);
    EXPECT_EQ(activePort, 255);
    // Only the driver's own descriptor goes; far_ is still open.
    EXPECT_EQ(openDescriptors(), before - 1);
    activePort = 0; // the port by number, now closed in the driver
    EXPECT_EQ(writeBlock(0, kLayerTextBuffer), 0);
    EXPECT_EQ(peekInput(), 0xFFFF);
    EXPECT_EQ(transmitNoWait('x'), 0);
    // The identification is written whether or not the port is open; only the port's counts and
    // line parameters depend on it.
    EXPECT_EQ(driverInfoText(1), SerialDriver::identification());
}

TEST(HostSerialDriver, MissingDeviceIsRefused) {
    SerialDriver driver;
    InstalledDriver installed(&driver);
    test::setEnvironment("MORVALUX_PORT_2", "/nonexistent/serial");
    // Starts from a valid number, so that 255 afterwards can only come from the refused
    // fossilInit.
    activePort = 0;
    EXPECT_FALSE(fossilInit(2));
    EXPECT_EQ(activePort, 255);
    // No port is open, so the status answer is just its always-set bit 0x0008, with neither
    // carrier nor waiting input.
    EXPECT_FALSE(carrierDetect());
    EXPECT_FALSE(dataAvailable());
    test::unsetEnvironment("MORVALUX_PORT_2");
}

} // namespace
} // namespace mvx
