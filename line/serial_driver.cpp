// The host serial driver: each FOSSIL function read from the registers and served by a serial port.
#include "serial_driver.h"

#include "byte_fields.h"
#include "fossil.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

namespace mvx {

namespace {

constexpr std::uint8_t kMaximumFunction = 0x1B;
constexpr std::uint8_t kStandardRevision = 5;
constexpr std::uint8_t kDriverRevision = 1;
constexpr std::uint16_t kNothingWaiting = 0xFFFF;
constexpr std::uint16_t kTimerChainRefused = 0xFFFF;

// Bits of the status answer beyond carrier and waiting input.
constexpr std::uint16_t kStatusAlwaysSet = 0x0008;
constexpr std::uint16_t kStatusOutputRoom = 0x2000;
constexpr std::uint16_t kStatusOutputEmpty = 0x4000;

// Flow-control mask bits of function 0x0F.
constexpr std::uint8_t kFlowXonXoffTransmit = 0x01;
constexpr std::uint8_t kFlowCtsRts = 0x02;
constexpr std::uint8_t kFlowXonXoffReceive = 0x08;

constexpr std::uint8_t kCtrlCheckTransmitterOff = 0x02;

// The driver information block of function 0x1B. The buffer sizes it gives are what the ports'
// queues are taken to hold: the counts in them are cut to that.
constexpr std::size_t kInformationSize = 19;
constexpr std::uint16_t kReportedBufferSize = 4096;
constexpr std::uint8_t kScreenColumns = 80;
constexpr std::uint8_t kScreenRows = 25;

// The standard's speed codes, bits 7 to 5 of the line-parameter byte, in code order; the bits
// below them say 8 data bits, no parity and 1 stop bit, as the ports are set.
constexpr std::array<std::uint32_t, 8> kSpeedOfCode{19200, 38400, 300, 600, 1200, 2400, 4800, 9600};
constexpr std::uint8_t kEightDataBitsNoParityOneStop = 0x03;

// 0 for a device without line settings, and no speed code for a speed outside the standard's.
std::uint8_t lineParameters(const SerialPort& device) {
    const std::optional<std::uint32_t> speed = device.bitsPerSecond();
    if (!speed)
        return 0;
    const auto code = std::find(kSpeedOfCode.begin(), kSpeedOfCode.end(), *speed);
    if (code == kSpeedOfCode.end())
        return kEightDataBitsNoParityOneStop;
    return static_cast<std::uint8_t>((std::distance(kSpeedOfCode.begin(), code) << 5) |
                                     kEightDataBitsNoParityOneStop);
}

std::int16_t bufferCount(std::size_t count) {
    return static_cast<std::int16_t>(std::min<std::size_t>(count, kReportedBufferSize));
}

FlowControl flowControlOf(std::uint8_t mask) {
    return {.xonXoffTransmit = (mask & kFlowXonXoffTransmit) != 0,
            .ctsRts = (mask & kFlowCtsRts) != 0,
            .xonXoffReceive = (mask & kFlowXonXoffReceive) != 0};
}

} // namespace

SerialDriver::SerialDriver(PortOpener opener) : opener_(std::move(opener)) {}

std::string SerialDriver::identification() {
    return "Morvalux host serial driver, " + std::string(serialPortInterface());
}

SerialDriver::OpenPort* SerialDriver::openPort(std::uint16_t number) {
    const auto found = ports_.find(number);
    return found == ports_.end() ? nullptr : &found->second;
}

std::uint16_t SerialDriver::initialise(std::uint16_t number, DriverRegisters& registers) {
    if (openPort(number) == nullptr) {
        std::unique_ptr<SerialPort> device = opener_(number);
        if (device == nullptr)
            return 0;
        ports_[number].device = std::move(device);
    }
    registers.bx = wordOf(kStandardRevision, kMaximumFunction);
    return kDriverSignature;
}

std::uint16_t SerialDriver::status(const OpenPort* port) {
    std::uint16_t result = kStatusAlwaysSet;
    if (port == nullptr)
        return result;
    const LineStatus line = port->device->status();
    if (line.carrierDetect)
        result |= kStatusCarrierDetect;
    if (port->ahead || port->device->bytesWaiting() > 0)
        result |= kStatusInputWaiting;
    if (line.outputRoom)
        result |= kStatusOutputRoom;
    if (line.outputEmpty)
        result |= kStatusOutputEmpty;
    return result;
}

// A port that will never deliver ends the wait with 0xFFFF.
std::uint16_t SerialDriver::receive(OpenPort& port) {
    const std::optional<std::uint8_t> byte =
        port.ahead ? std::exchange(port.ahead, std::nullopt) : port.device->readByteWaiting();
    return byte ? *byte : kNothingWaiting;
}

std::uint16_t SerialDriver::peek(OpenPort& port) {
    if (!port.ahead)
        port.ahead = port.device->readByte();
    return port.ahead ? *port.ahead : kNothingWaiting;
}

std::uint16_t SerialDriver::readBlock(OpenPort& port, std::span<std::uint8_t> buffer) {
    std::size_t filled = 0;
    if (!buffer.empty() && port.ahead)
        buffer[filled++] = *std::exchange(port.ahead, std::nullopt);
    if (filled < buffer.size())
        filled += port.device->read(buffer.subspan(filled));
    return static_cast<std::uint16_t>(filled);
}

// The block as the standard lays it down, as much of it as the caller's buffer (CX) holds; the
// answer is the count stored.
std::uint16_t SerialDriver::writeInformation(const OpenPort* port, DriverRegisters& registers,
                                             RealModeMemory& memory) {
    const std::string text = identification();
    std::vector<std::uint8_t> stored(text.begin(), text.end());
    stored.push_back(0);
    memory.store(kIdentificationAddress, stored);

    std::size_t waiting = 0;
    std::size_t queued = 0;
    if (port != nullptr) {
        waiting = port->device->bytesWaiting() + (port->ahead ? 1 : 0);
        queued = port->device->status().outputQueued;
    }
    std::array<std::uint8_t, kInformationSize> block{};
    writeInt16(block, 0, static_cast<std::int16_t>(block.size()));
    block[2] = kStandardRevision;
    block[3] = kDriverRevision;
    writeInt16(block, 4, static_cast<std::int16_t>(kIdentificationAddress.offset));
    writeInt16(block, 6, static_cast<std::int16_t>(kIdentificationAddress.segment));
    writeInt16(block, 8, static_cast<std::int16_t>(kReportedBufferSize));
    writeInt16(block, 10, bufferCount(waiting));
    writeInt16(block, 12, static_cast<std::int16_t>(kReportedBufferSize));
    writeInt16(block, 14, static_cast<std::int16_t>(kReportedBufferSize - bufferCount(queued)));
    block[16] = kScreenColumns;
    block[17] = kScreenRows;
    block[18] = port != nullptr ? lineParameters(*port->device) : 0;
    const std::size_t count = std::min<std::size_t>(registers.cx, block.size());
    return static_cast<std::uint16_t>(
        memory.store(registers.esDi(), std::span(block).first(count)));
}

void SerialDriver::interrupt14(DriverRegisters& registers, RealModeMemory& memory) {
    const std::uint16_t number = registers.dx;
    OpenPort* port = openPort(number);
    SerialPort* device = port != nullptr ? port->device.get() : nullptr;
    const std::uint8_t ch = registers.al();

    switch (registers.ah()) {
    case 0x01: // transmit with wait
        if (device != nullptr)
            device->writeWaiting(ch);
        registers.ax = status(port);
        break;
    case 0x02: // receive with wait
        registers.ax = port != nullptr ? receive(*port) : kNothingWaiting;
        break;
    case 0x03:
        registers.ax = status(port);
        break;
    case 0x04:
        registers.ax = initialise(number, registers);
        break;
    case 0x05:
        ports_.erase(number);
        break;
    case 0x06:
        if (device != nullptr)
            device->setDtr(ch != 0);
        break;
    case 0x08:
        if (device != nullptr)
            device->drainOutput();
        break;
    case 0x09:
        if (device != nullptr)
            device->purgeOutput();
        break;
    case 0x0A:
        if (port != nullptr) {
            port->ahead.reset();
            device->purgeInput();
        }
        break;
    case 0x0B:
        registers.ax = device != nullptr && device->write(std::span(&ch, 1)) == 1 ? 1 : 0;
        break;
    case 0x0C:
        registers.ax = port != nullptr ? peek(*port) : kNothingWaiting;
        break;
    case 0x0D:
    case 0x0E:
        registers.ax = kNothingWaiting;
        break;
    case 0x0F:
        if (device != nullptr)
            device->setFlowControl(flowControlOf(ch));
        break;
    case 0x10: // Ctrl-C/Ctrl-K are not watched for, so none is ever reported
        if (device != nullptr)
            device->holdTransmitter((ch & kCtrlCheckTransmitterOff) != 0);
        registers.ax = 0;
        break;
    case 0x12:
        registers.dx = 0;
        break;
    case 0x16:
        registers.ax = kTimerChainRefused;
        break;
    case 0x18:
        registers.ax =
            port != nullptr ? readBlock(*port, memory.bytesAt(registers.esDi(), registers.cx)) : 0;
        break;
    case 0x19: {
        const auto buffer = memory.bytesAt(registers.esDi(), registers.cx);
        registers.ax = device != nullptr && !buffer.empty()
                           ? static_cast<std::uint16_t>(device->write(buffer))
                           : 0;
        break;
    }
    case 0x1B:
        registers.ax = writeInformation(port, registers, memory);
        break;
    default: // the screen functions and reboot do nothing here
        break;
    }
}

FossilDriver& hostDriver() {
    static SerialDriver driver;
    return driver;
}

} // namespace mvx
