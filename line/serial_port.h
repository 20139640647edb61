// The serial port as the host's driver uses it: the few operations each host implements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mvx {

// What a port's modem lines and output queue say, as the driver's status word reports it.
struct LineStatus {
    bool carrierDetect = false;
    bool outputRoom = false;  // the output queue takes another byte
    bool outputEmpty = false; // all that was written has gone out
    std::size_t outputQueued = 0;
};

// Flow control, as the standard's mask of function 0x0F asks for it.
struct FlowControl {
    bool xonXoffTransmit = false; // what is sent stops at XOFF from the far side
    bool ctsRts = false;
    bool xonXoffReceive = false; // the far side is sent XOFF while input piles up
};

// One open serial device; closing it is destroying it. Nothing waits unless its name says so.
// A device without modem lines or line settings (a pseudo-terminal, a pipe, a file) carries the
// bytes, ignores what it cannot do and never shows carrier.
class SerialPort {
public:
    SerialPort() = default;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;
    virtual ~SerialPort() = default;

    // The bytes that a read would get at once; 0 when the device cannot tell.
    virtual std::size_t bytesWaiting() const = 0;
    // One byte if one is there.
    virtual std::optional<std::uint8_t> readByte() = 0;
    // One byte, waiting for it; nothing only when the line will never deliver one.
    virtual std::optional<std::uint8_t> readByteWaiting() = 0;
    // What is there, at most bytes.size() of it; the count read.
    virtual std::size_t read(std::span<std::uint8_t> bytes) = 0;
    // What the line takes at once; the count taken.
    virtual std::size_t write(std::span<const std::uint8_t> bytes) = 0;
    // Waits until the line takes the byte or fails.
    virtual void writeWaiting(std::uint8_t byte) = 0;
    // Waits until all that was written has gone out.
    virtual void drainOutput() = 0;
    virtual void purgeInput() = 0;
    virtual void purgeOutput() = 0;

    // The line's speed: nothing for a device without line settings, 0 for a speed the host has
    // no name for.
    virtual std::optional<std::uint32_t> bitsPerSecond() const = 0;
    virtual void setFlowControl(FlowControl flow) = 0;
    // Holds back what is to be sent (true) or lets it go again.
    virtual void holdTransmitter(bool held) = 0;
    virtual void setDtr(bool raised) = 0;
    virtual LineStatus status() const = 0;
};

// Each host's side (posix/, windows/) defines the rest.

// The device of port (0 = first port): the one named by the environment variable
// MORVALUX_PORT_<port + 1> when it is set and not empty, otherwise the host's own serial device
// of that number.
std::string serialDeviceName(std::uint16_t port);

// The device of port, opened for reading and writing and, when it is a serial port, set to raw
// eight-bit bytes at the speed it has; nothing when it cannot be opened.
std::unique_ptr<SerialPort> openSerialPort(std::uint16_t port);

// The host interface the ports are driven through, as the driver's identification names it.
std::string_view serialPortInterface();

} // namespace mvx
