// The Windows serial ports through the host driver: port names, refused devices, and the data
// path over a named pipe standing in for the serial line.
#include "byte_fields.h"
#include "driver_calls.h"
#include "fossil.h"
#include "serial_driver.h"
#include "serial_port.h"
#include "wide_names.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

namespace mvx {
namespace {

using test::DriverCalls;

// MORVALUX_PORT_<n> set (or removed, for nullopt) while it lives.
class PortSetting {
public:
    // The number is one-based while the driver's ports count from 0, so the setting for port 0 is
    // made with n = 1. A null value makes SetEnvironmentVariableW delete the variable, which
    // differs from setting it to an empty string.
    PortSetting(int n, const std::optional<std::string>& value)
        : name_(L"MORVALUX_PORT_" + std::to_wstring(n)) {
        SetEnvironmentVariableW(name_.c_str(),
                                value ? sys::wideName(value->c_str()).c_str() : nullptr);
    }
    // Removes the variable and does not put back a value it had before.
    ~PortSetting() { SetEnvironmentVariableW(name_.c_str(), nullptr); }
    // A copy's destructor would remove the variable while the first object still relies on it.
    PortSetting(const PortSetting&) = delete;
    PortSetting& operator=(const PortSetting&) = delete;

private:
    std::wstring name_;
};

TEST(WindowsSerialDeviceName, SettingOrTheNthComPort) {
    struct Case {
        std::uint16_t port;
        std::optional<std::string> setting;
        std::string device;
    };
    // An empty setting counts as none: for port 2 with "" the lookup gives an empty name, so the
    // answer falls back to COM and 2 + 1, COM3. The last row holds a non-ASCII letter in UTF-8,
    // which must survive the way to UTF-16 and back.
    const std::vector<Case> cases = {
        {0, std::nullopt, "\\\\.\\COM1"},
        {3, std::nullopt, "\\\\.\\COM4"},
        {255, std::nullopt, "\\\\.\\COM256"},
        {2, "\\\\.\\COM12", "\\\\.\\COM12"},
        {2, "", "\\\\.\\COM3"},
        {1, "\\\\.\\pipe\\l\xC3\xADnea", "\\\\.\\pipe\\l\xC3\xADnea"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        // Lives for one pass of the loop, so no row sees the setting of the row before.
        const PortSetting setting(c.port + 1, c.setting);
        EXPECT_EQ(serialDeviceName(c.port), c.device);
    }
}

constexpr std::uint16_t kStatusAlwaysSet = 0x0008;
constexpr std::uint16_t kStatusOutputIdle = 0x6000; // room and empty
constexpr FarPointer kBuffer{0x3000, 0x0000};

// The process id keeps test programs running at once apart, and the counter keeps calls within one
// program apart: a second call with "line" in process 1234 ends in "line-1234-2".
std::wstring uniquePipeName(const wchar_t* what) {
    static int made = 0;
    return std::wstring(L"\\\\.\\pipe\\morvalux-") + what + L"-" +
           std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++made);
}

std::string narrowed(const std::wstring& wide) {
    return sys::utf8Name(wide.c_str());
}

TEST(WindowsSerialDriver, MissingDeviceIsRefused) {
    const std::vector<std::string> devices = {
        narrowed(uniquePipeName(L"absent")),
        "C:\\no-such-folder\\serial",
        "\\\\.\\COM199",
    };
    for (const std::string& device : devices) {
        SCOPED_TRACE(device);
        SerialDriver driver;
        DriverCalls calls(driver);
        const PortSetting setting(2, device);
        EXPECT_EQ(openSerialPort(1), nullptr);
        // The registers are filled by hand so that bx holds a marker: if it still reads 0x1234
        // afterwards, the refused call left it alone.
        DriverRegisters registers;
        registers.ax = wordOf(0x04, 0);
        registers.bx = 0x1234;
        registers.dx = 1;
        driver.interrupt14(registers, *calls.memory);
        EXPECT_NE(registers.ax, kDriverSignature);
        EXPECT_EQ(registers.bx, 0x1234) << "no revision or function count without a port";
        EXPECT_EQ(calls.ax(0x03, 1), kStatusAlwaysSet);
    }
}

// Port 1 of a fresh driver is the client end of a named pipe; the test talks
// on the server end, as the far side of the line.
class PipeLine : public ::testing::Test {
protected:
    // The order matters: the pipe must exist and the setting must name it before function 0x04
    // opens the device.
    void SetUp() override {
        const std::wstring name = uniquePipeName(L"line");
        // One instance only: a second open of the device by the driver fails.
        far_ = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX,
                                PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0,
                                nullptr);
        ASSERT_NE(far_, INVALID_HANDLE_VALUE);
        setting_ = std::make_unique<PortSetting>(1, narrowed(name));
        const DriverRegisters answer = calls_.call(0x04, 0);
        ASSERT_EQ(answer.ax, kDriverSignature);
        // High byte 5 is the standard's revision, low byte 0x1B the highest function number.
        EXPECT_EQ(answer.bx, 0x051B);
        // The driver has already opened the client end, so this does not wait for a client: it
        // returns 0 with ERROR_PIPE_CONNECTED, which counts as success here.
        const BOOL connected = ConnectNamedPipe(far_, nullptr);
        ASSERT_TRUE(connected != 0 || GetLastError() == ERROR_PIPE_CONNECTED);
    }
    // A test that closes the far end itself must set far_ to INVALID_HANDLE_VALUE, or the handle
    // would be closed twice.
    void TearDown() override {
        calls_.call(0x05, 0);
        if (far_ != INVALID_HANDLE_VALUE)
            CloseHandle(far_);
    }

    // A failed ASSERT returns from this helper only; the calling test is marked failed but runs
    // on.
    void sendFromFarSide(const std::string& text) {
        DWORD put = 0;
        ASSERT_TRUE(WriteFile(far_, text.data(), static_cast<DWORD>(text.size()), &put, nullptr));
        ASSERT_EQ(put, text.size());
    }

    bool inputWaiting() { return (calls_.ax(0x03, 0) & kStatusInputWaiting) != 0; }

    // The pipe may hand bytes over asynchronously: the driver is asked until it has them, for as
    // long as that takes (a line that never brings them is a hang, which the suite's time limit
    // ends).
    void awaitInput() {
        while (!inputWaiting())
            Sleep(1);
    }

    // What has reached the far side, count bytes, read as they come.
    std::string receivedOnFarSide(std::size_t count) {
        std::string got;
        while (got.size() < count) {
            std::string chunk(count - got.size(), '\0');
            DWORD read = 0;
            if (!ReadFile(far_, chunk.data(), static_cast<DWORD>(chunk.size()), &read, nullptr))
                break;
            got.append(chunk, 0, read);
        }
        return got;
    }

    // Function 0x18 answers in ax how many bytes it moved, which may be fewer than asked for; with
    // nothing waiting the result is empty.
    std::string readBlock(std::uint16_t count, FarPointer at) {
        const std::uint16_t moved = calls_.call(0x18, 0, 0, count, at).ax;
        const auto bytes = calls_.memory->bytesAt(at, moved);
        return std::string(bytes.begin(), bytes.end());
    }

    // Declared before calls_, which is constructed from it and so must also be destroyed first.
    SerialDriver driver_;
    DriverCalls calls_{driver_};
    std::unique_ptr<PortSetting> setting_;
    HANDLE far_ = INVALID_HANDLE_VALUE;
};

TEST_F(PipeLine, InitialisingAgainKeepsThePort) {
    // The pipe takes one client: a second open would be refused.
    EXPECT_EQ(calls_.ax(0x04, 0), kDriverSignature);
    sendFromFarSide("z");
    awaitInput();
    EXPECT_EQ(calls_.ax(0x02, 0), 'z');
}

TEST_F(PipeLine, TextAndCharactersGoOut) {
    EXPECT_EQ(calls_.ax(0x01, 0, '!'), kStatusAlwaysSet | kStatusOutputIdle);
    EXPECT_EQ(calls_.ax(0x0B, 0, '?'), 1);
    // A zero byte in the middle and 0xFF at the end show that the block goes by its count and that
    // line ends are not translated.
    const std::uint8_t block[] = {'\r', '\n', 0x00, 0xFF};
    calls_.memory->store(kBuffer, block);
    EXPECT_EQ(calls_.call(0x19, 0, 0, 4, kBuffer).ax, 4);
    calls_.call(0x08, 0); // nothing held back; must simply return
    // The explicit length 6 keeps the zero byte; without it the string would end after the line
    // feed.
    EXPECT_EQ(receivedOnFarSide(6), std::string("!?\r\n\0\xFF", 6));
}

TEST_F(PipeLine, CharactersComeInAndCanBePeeked) {
    EXPECT_FALSE(inputWaiting());
    EXPECT_EQ(calls_.ax(0x0C, 0), 0xFFFF);
    sendFromFarSide(std::string("xy\0\xE9", 4));
    awaitInput();
    EXPECT_EQ(calls_.ax(0x0C, 0), 'x');
    EXPECT_EQ(calls_.ax(0x0C, 0), 'x');
    EXPECT_TRUE(inputWaiting()) << "the peeked character still waits";
    EXPECT_EQ(calls_.ax(0x02, 0), 'x');

    constexpr FarPointer kAt{0x3000, 0x0100};
    std::string got;
    while (got.size() < 3) {
        const std::string more = readBlock(static_cast<std::uint16_t>(3 - got.size()), kAt);
        got += more;
        if (more.empty())
            awaitInput();
    }
    EXPECT_EQ(got, std::string("y\0\xE9", 3));
    EXPECT_FALSE(inputWaiting());
    EXPECT_EQ(calls_.ax(0x0C, 0), 0xFFFF);
    EXPECT_EQ(readBlock(10, kAt), "");
}

TEST_F(PipeLine, ReadBlockTakesThePeekedCharacterFirst) {
    sendFromFarSide("ab");
    awaitInput();
    ASSERT_EQ(calls_.ax(0x0C, 0), 'a');
    EXPECT_EQ(readBlock(1, kBuffer), "a");
    EXPECT_EQ(calls_.ax(0x02, 0), 'b');
}

TEST_F(PipeLine, PurgeInputDropsWhatWaits) {
    sendFromFarSide("abc");
    awaitInput();
    ASSERT_EQ(calls_.ax(0x0C, 0), 'a');
    calls_.call(0x0A, 0);
    EXPECT_FALSE(inputWaiting());
    EXPECT_EQ(calls_.ax(0x0C, 0), 0xFFFF);
    calls_.call(0x09, 0); // nothing queued; must simply return
    sendFromFarSide("d");
    awaitInput();
    EXPECT_EQ(calls_.ax(0x02, 0), 'd') << "what comes after the purge is kept";
}

TEST_F(PipeLine, ALineWithoutModemLinesIsTolerated) {
    // A pipe has no modem lines: DTR, flow control and the transmitter
    // switch are ignored, and carrier reads as absent.
    calls_.call(0x06, 0, 0);
    calls_.call(0x06, 0, 1);
    // 0x0B is 0x01 + 0x02 + 0x08: XON/XOFF on transmit, CTS/RTS and XON/XOFF on receive, all asked
    // for at once.
    calls_.call(0x0F, 0, 0x0B);
    EXPECT_EQ(calls_.ax(0x10, 0, 0x02), 0);
    EXPECT_EQ(calls_.ax(0x10, 0, 0x00), 0);
    EXPECT_EQ(calls_.ax(0x03, 0) & kStatusCarrierDetect, 0);
    EXPECT_EQ(calls_.ax(0x0B, 0, 'k'), 1) << "the line still carries bytes";
    EXPECT_EQ(receivedOnFarSide(1), "k");
}

TEST_F(PipeLine, IdentifiesItself) {
    sendFromFarSide("abc");
    awaitInput();
    ASSERT_EQ(calls_.ax(0x0C, 0), 'a');
    EXPECT_EQ(calls_.call(0x1B, 0, 0, 19, kBuffer).ax, 19);
    const auto text = calls_.memory->bytesAt(SerialDriver::kIdentificationAddress, 64);
    EXPECT_STREQ(reinterpret_cast<const char*>(text.data()),
                 "Morvalux host serial driver, Win32 comm");
    const auto block = calls_.memory->bytesAt(kBuffer, 19);
    EXPECT_EQ(readInt16(block, 10), 3) << "the peeked byte counts as waiting";
    EXPECT_EQ(readInt16(block, 14), 4096) << "a pipe holds nothing back";
    EXPECT_EQ(block[18], 0) << "a pipe has no line speed";
}

TEST_F(PipeLine, ReceiveWaitEndsWhenTheLineIsGone) {
    CloseHandle(far_);
    far_ = INVALID_HANDLE_VALUE;
    // Reading a pipe whose other end is closed fails instead of coming back empty, and that
    // failure ends the wait with 0xFFFF.
    EXPECT_EQ(calls_.ax(0x02, 0), 0xFFFF);
    EXPECT_FALSE(inputWaiting());
}

TEST_F(PipeLine, DeinitialisingReleasesTheDevice) {
    calls_.call(0x05, 0);
    // The far side sees the line closed.
    DWORD available = 0;
    EXPECT_FALSE(PeekNamedPipe(far_, nullptr, 0, nullptr, &available, nullptr));
    // Read before any other Win32 call, which could replace the error that the peek left.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
    // And the driver has no port there any more.
    EXPECT_EQ(calls_.ax(0x03, 0), kStatusAlwaysSet);
    // The answer 0 means the byte was not taken.
    EXPECT_EQ(calls_.ax(0x0B, 0, 'x'), 0);
}

} // namespace
} // namespace mvx
