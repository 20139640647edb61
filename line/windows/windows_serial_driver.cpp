// The Windows serial driver: each FOSSIL function as comm state, comm queues and plain reads and
// writes.
#include "windows_serial_driver.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <windows.h>

#include "byte_fields.h"
#include "fossil.h"

namespace mvx {

namespace {

constexpr std::uint8_t maximumFunction = 0x1B;
constexpr std::uint8_t standardRevision = 5;
constexpr std::uint8_t driverRevision = 1;
constexpr std::uint16_t reportedBufferSize = 4096;
constexpr std::uint16_t nothingWaiting = 0xFFFF;

// Bits of the status answer beyond carrier and waiting input.
constexpr std::uint16_t statusAlwaysSet = 0x0008;
constexpr std::uint16_t statusOutputRoom = 0x2000;
constexpr std::uint16_t statusOutputEmpty = 0x4000;

// Flow-control mask bits of function 0x0F.
constexpr std::uint8_t flowXonXoffTransmit = 0x01;
constexpr std::uint8_t flowCtsRts = 0x02;
constexpr std::uint8_t flowXonXoffReceive = 0x08;

constexpr std::uint8_t ctrlCheckTransmitterOff = 0x02;

// How long one read of a serial port waits for a first byte; a receive
// with wait reads again until one comes.
constexpr DWORD readWaitMilliseconds = 100;

// A write is given twice the time its bytes take on the line, and a little
// more: it runs out only when the line is held (flow control, transmitter
// off), and then comes back with what was taken, as a write that would block
// does on the other hosts.
constexpr DWORD writeWaitMilliseconds = 100;

DWORD writeMillisecondsPerByte(DWORD bitsPerSecond) {
    constexpr DWORD bitsPerByte = 10; // start, 8 data, stop
    return bitsPerSecond == 0 ? 1 : 2 * (1000 * bitsPerByte + bitsPerSecond - 1) / bitsPerSecond;
}

HANDLE handleOf(void* handle) {
    return static_cast<HANDLE>(handle);
}

std::wstring widened(std::string_view utf8) {
    if (utf8.empty())
        return {};
    const int size = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string narrowed(std::wstring_view wide) {
    if (wide.empty())
        return {};
    const int size = static_cast<int>(wide.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(std::max(length, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::wstring environmentSetting(const std::wstring& name) {
    const DWORD size = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
    if (size == 0)
        return {};
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(name.c_str(), value.data(), size);
    value.resize(std::min<DWORD>(length, size));
    return value;
}

// A serial port answers GetCommState; anything else opened by name does not.
bool isSerialPort(HANDLE handle) {
    DCB state{};
    state.DCBlength = sizeof state;
    return GetFileType(handle) == FILE_TYPE_CHAR && GetCommState(handle, &state) != 0;
}

// Raw bytes both ways at the speed the port has. DTR and RTS are raised and
// no modem line holds the line back, so that a lost carrier shows in the
// status bits instead of stopping every read and write. A read returns at
// once with what waits, or waits a little for one byte; a write waits while
// the line takes its bytes, and gives up only while the line is held.
void makeRaw(HANDLE handle) {
    SetupComm(handle, WindowsSerialDriver::queueSize, WindowsSerialDriver::queueSize);
    DCB state{};
    state.DCBlength = sizeof state;
    if (GetCommState(handle, &state) != 0) {
        state.fBinary = TRUE;
        state.fParity = FALSE;
        state.ByteSize = 8;
        state.Parity = NOPARITY;
        state.StopBits = ONESTOPBIT;
        state.fOutxCtsFlow = FALSE;
        state.fOutxDsrFlow = FALSE;
        state.fDtrControl = DTR_CONTROL_ENABLE;
        state.fDsrSensitivity = FALSE;
        state.fOutX = FALSE;
        state.fInX = FALSE;
        state.fErrorChar = FALSE;
        state.fNull = FALSE;
        state.fRtsControl = RTS_CONTROL_ENABLE;
        state.fAbortOnError = FALSE;
        SetCommState(handle, &state);
    }
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = readWaitMilliseconds;
    timeouts.WriteTotalTimeoutMultiplier = writeMillisecondsPerByte(state.BaudRate);
    timeouts.WriteTotalTimeoutConstant = writeWaitMilliseconds;
    SetCommTimeouts(handle, &timeouts);
}

// The bytes queued each way on a serial port; false when the port is gone.
bool serialQueues(HANDLE handle, COMSTAT& queues) {
    DWORD errors = 0;
    return ClearCommError(handle, &errors, &queues) != 0;
}

// Bits 7 to 5 of the standard's line-parameter byte for the port's speed,
// with 8 data bits, no parity and 1 stop bit in the bits below.
std::uint8_t lineParameters(HANDLE handle) {
    DCB state{};
    state.DCBlength = sizeof state;
    if (GetCommState(handle, &state) == 0)
        return 0;
    static constexpr std::array<std::pair<DWORD, std::uint8_t>, 8> codes{{{CBR_19200, 0},
                                                                          {CBR_38400, 1},
                                                                          {CBR_300, 2},
                                                                          {CBR_600, 3},
                                                                          {CBR_1200, 4},
                                                                          {CBR_2400, 5},
                                                                          {CBR_4800, 6},
                                                                          {CBR_9600, 7}}};
    for (const auto& [speed, code] : codes)
        if (speed == state.BaudRate)
            return static_cast<std::uint8_t>((code << 5) | 0x03);
    return 0x03;
}

void setFlowControlOf(HANDLE handle, std::uint8_t mask) {
    DCB state{};
    state.DCBlength = sizeof state;
    if (GetCommState(handle, &state) == 0)
        return;
    state.fOutX = (mask & flowXonXoffTransmit) != 0 ? TRUE : FALSE;
    state.fInX = (mask & flowXonXoffReceive) != 0 ? TRUE : FALSE;
    const bool ctsRts = (mask & flowCtsRts) != 0;
    state.fOutxCtsFlow = ctsRts ? TRUE : FALSE;
    state.fRtsControl = ctsRts ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    SetCommState(handle, &state);
}

// What one write of count bytes takes at most: a serial port's room in its
// output queue, so that the no-wait functions never wait; a pipe or file
// takes everything.
std::size_t roomFor(HANDLE handle, bool serial, std::size_t count) {
    if (!serial)
        return count;
    COMSTAT queues{};
    if (!serialQueues(handle, queues))
        return 0;
    const std::size_t queued =
        std::min<std::size_t>(queues.cbOutQue, WindowsSerialDriver::queueSize);
    return std::min(count, WindowsSerialDriver::queueSize - queued);
}

// Bytes that can be read at once; empty when the line is gone. Only for
// serial ports and pipes: a file says nothing before it is read.
std::optional<std::size_t> bytesWaiting(HANDLE handle, bool serial) {
    if (serial) {
        COMSTAT queues{};
        if (!serialQueues(handle, queues))
            return std::nullopt;
        return queues.cbInQue;
    }
    DWORD available = 0;
    if (PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) == 0)
        return std::nullopt;
    return available;
}

// Tried again after each write that ran out, until the byte is taken or the
// device fails.
void transmitWaiting(HANDLE handle, std::uint8_t ch) {
    for (;;) {
        DWORD put = 0;
        if (WriteFile(handle, &ch, 1, &put, nullptr) == 0 || put == 1)
            return;
    }
}

std::size_t written(HANDLE handle, const std::uint8_t* bytes, std::size_t count) {
    DWORD put = 0;
    if (count == 0 || WriteFile(handle, bytes, static_cast<DWORD>(count), &put, nullptr) == 0)
        return 0;
    return put;
}

} // namespace

WindowsSerialDriver::~WindowsSerialDriver() {
    for (auto& [number, port] : ports_)
        CloseHandle(handleOf(port.handle));
}

std::string WindowsSerialDriver::deviceName(std::uint16_t port) {
    const std::wstring setting = L"MORVALUX_PORT_" + std::to_wstring(port + 1);
    if (const std::wstring name = environmentSetting(setting); !name.empty())
        return narrowed(name);
    return "\\\\.\\COM" + std::to_string(port + 1);
}

WindowsSerialDriver::Port* WindowsSerialDriver::openPort(std::uint16_t port) {
    const auto found = ports_.find(port);
    return found == ports_.end() ? nullptr : &found->second;
}

std::uint16_t WindowsSerialDriver::initialise(std::uint16_t port, DriverRegisters& registers) {
    if (openPort(port) == nullptr) {
        // A serial port is opened by one program at a time; the handle is
        // not inherited by programs this one starts.
        const HANDLE handle =
            CreateFileW(widened(deviceName(port)).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return 0;
        Port& opened = ports_[port];
        opened.handle = handle;
        if (isSerialPort(handle)) {
            opened.kind = Kind::serial;
            makeRaw(handle);
        } else {
            opened.kind = GetFileType(handle) == FILE_TYPE_PIPE ? Kind::pipe : Kind::file;
        }
    }
    registers.bx = wordOf(standardRevision, maximumFunction);
    return driverSignature;
}

void WindowsSerialDriver::release(std::uint16_t port) {
    const auto found = ports_.find(port);
    if (found == ports_.end())
        return;
    CloseHandle(handleOf(found->second.handle));
    ports_.erase(found);
}

WindowsSerialDriver::Fetch WindowsSerialDriver::fetchAhead(Port& port, bool wait) {
    if (port.ahead)
        return Fetch::got;
    const HANDLE handle = handleOf(port.handle);
    if (port.kind != Kind::file && !wait) {
        const auto waiting = bytesWaiting(handle, port.kind == Kind::serial);
        if (!waiting)
            return Fetch::never;
        if (*waiting == 0)
            return Fetch::notYet;
    }
    // With a byte waiting this returns at once; otherwise a serial port's
    // read gives up after its short wait, a pipe's waits for a byte.
    std::uint8_t byte = 0;
    DWORD got = 0;
    if (ReadFile(handle, &byte, 1, &got, nullptr) == 0)
        return Fetch::never;
    if (got == 1) {
        port.ahead = byte;
        return Fetch::got;
    }
    return port.kind == Kind::file ? Fetch::never : Fetch::notYet;
}

std::size_t WindowsSerialDriver::readAvailable(Port& port, std::uint8_t* into, std::size_t count) {
    const HANDLE handle = handleOf(port.handle);
    if (port.kind != Kind::file) {
        const auto waiting = bytesWaiting(handle, port.kind == Kind::serial);
        count = std::min(count, waiting.value_or(0));
    }
    DWORD got = 0;
    if (count == 0 || ReadFile(handle, into, static_cast<DWORD>(count), &got, nullptr) == 0)
        return 0;
    return got;
}

void WindowsSerialDriver::purgeInput(Port& port) {
    port.ahead.reset();
    const HANDLE handle = handleOf(port.handle);
    if (port.kind == Kind::serial) {
        PurgeComm(handle, PURGE_RXABORT | PURGE_RXCLEAR);
    } else if (port.kind == Kind::pipe) {
        // A pipe has no purge of its own: what waits is read and dropped.
        std::array<std::uint8_t, 256> dropped{};
        while (readAvailable(port, dropped.data(), dropped.size()) > 0) {
        }
    }
}

std::uint16_t WindowsSerialDriver::status(Port* port) const {
    std::uint16_t result = statusAlwaysSet;
    if (port == nullptr)
        return result;
    const HANDLE handle = handleOf(port->handle);
    const bool serial = port->kind == Kind::serial;
    // Only a serial port has modem lines; anything else has no carrier.
    DWORD lines = 0;
    if (serial && GetCommModemStatus(handle, &lines) != 0 && (lines & MS_RLSD_ON) != 0)
        result |= statusCarrierDetect;
    if (port->ahead || (port->kind != Kind::file && bytesWaiting(handle, serial).value_or(0) > 0))
        result |= statusInputWaiting;
    if (serial) {
        COMSTAT queues{};
        if (serialQueues(handle, queues)) {
            if (queues.cbOutQue < queueSize)
                result |= statusOutputRoom;
            if (queues.cbOutQue == 0)
                result |= statusOutputEmpty;
        }
    } else {
        // A write to a pipe or file is done when WriteFile returns.
        result |= statusOutputRoom | statusOutputEmpty;
    }
    return result;
}

void WindowsSerialDriver::interrupt14(DriverRegisters& registers, RealModeMemory& memory) {
    const std::uint16_t number = registers.dx;
    Port* port = openPort(number);
    const HANDLE handle = port != nullptr ? handleOf(port->handle) : INVALID_HANDLE_VALUE;
    const bool serial = port != nullptr && port->kind == Kind::serial;
    const std::uint8_t ch = registers.al();

    switch (registers.ah()) {
    case 0x01: // transmit with wait
        if (port != nullptr)
            transmitWaiting(handle, ch);
        registers.ax = status(port);
        break;
    case 0x02: // receive with wait; a port that will never deliver ends the wait with 0xFFFF
        registers.ax = nothingWaiting;
        if (port != nullptr) {
            Fetch fetched = fetchAhead(*port, true);
            while (fetched == Fetch::notYet)
                fetched = fetchAhead(*port, true);
            if (fetched == Fetch::got) {
                registers.ax = *port->ahead;
                port->ahead.reset();
            }
        }
        break;
    case 0x03:
        registers.ax = status(port);
        break;
    case 0x04:
        registers.ax = initialise(number, registers);
        break;
    case 0x05:
        release(number);
        break;
    case 0x06: // DTR; a device without modem lines ignores it
        if (serial)
            EscapeCommFunction(handle, ch == 0 ? CLRDTR : SETDTR);
        break;
    case 0x08: // waits until a serial port has sent what it holds
        if (serial)
            FlushFileBuffers(handle);
        break;
    case 0x09:
        if (serial)
            PurgeComm(handle, PURGE_TXABORT | PURGE_TXCLEAR);
        break;
    case 0x0A:
        if (port != nullptr)
            purgeInput(*port);
        break;
    case 0x0B:
        registers.ax =
            port != nullptr && roomFor(handle, serial, 1) == 1 && written(handle, &ch, 1) == 1 ? 1
                                                                                               : 0;
        break;
    case 0x0C:
        registers.ax = port != nullptr && fetchAhead(*port, false) == Fetch::got ? *port->ahead
                                                                                 : nothingWaiting;
        break;
    case 0x0D:
    case 0x0E:
        registers.ax = nothingWaiting;
        break;
    case 0x0F:
        if (serial)
            setFlowControlOf(handle, ch);
        break;
    case 0x10: // Ctrl-C/Ctrl-K are not watched for, so none is ever reported
        if (serial)
            EscapeCommFunction(handle, (ch & ctrlCheckTransmitterOff) != 0 ? SETXOFF : SETXON);
        registers.ax = 0;
        break;
    case 0x12:
        registers.dx = 0;
        break;
    case 0x16:
        registers.ax = 0xFFFF;
        break;
    case 0x18: {
        std::uint16_t moved = 0;
        if (port != nullptr) {
            const auto buffer = memory.bytesAt(registers.esDi(), registers.cx);
            std::size_t filled = 0;
            if (!buffer.empty() && port->ahead) {
                buffer[filled++] = *port->ahead;
                port->ahead.reset();
            }
            if (filled < buffer.size())
                filled += readAvailable(*port, buffer.data() + filled, buffer.size() - filled);
            moved = static_cast<std::uint16_t>(filled);
        }
        registers.ax = moved;
        break;
    }
    case 0x19: {
        std::uint16_t taken = 0;
        if (port != nullptr) {
            const auto buffer = memory.bytesAt(registers.esDi(), registers.cx);
            taken = static_cast<std::uint16_t>(
                written(handle, buffer.data(), roomFor(handle, serial, buffer.size())));
        }
        registers.ax = taken;
        break;
    }
    case 0x1B: {
        const auto text = std::string_view(identification);
        std::vector<std::uint8_t> stored(text.begin(), text.end());
        stored.push_back(0);
        memory.store(identificationAddress, stored);

        std::array<std::uint8_t, 19> block{};
        writeInt16(block, 0, static_cast<std::int16_t>(block.size()));
        block[2] = standardRevision;
        block[3] = driverRevision;
        writeInt16(block, 4, static_cast<std::int16_t>(identificationAddress.offset));
        writeInt16(block, 6, static_cast<std::int16_t>(identificationAddress.segment));
        std::size_t waiting = 0;
        std::size_t queued = 0;
        if (port != nullptr) {
            if (port->kind != Kind::file)
                waiting = bytesWaiting(handle, serial).value_or(0);
            COMSTAT queues{};
            if (serial && serialQueues(handle, queues))
                queued = queues.cbOutQue;
            waiting += port->ahead ? 1 : 0;
        }
        writeInt16(block, 8, static_cast<std::int16_t>(reportedBufferSize));
        writeInt16(block, 10,
                   static_cast<std::int16_t>(std::min<std::size_t>(waiting, reportedBufferSize)));
        writeInt16(block, 12, static_cast<std::int16_t>(reportedBufferSize));
        writeInt16(block, 14,
                   static_cast<std::int16_t>(reportedBufferSize -
                                             std::min<std::size_t>(queued, reportedBufferSize)));
        block[16] = 80;
        block[17] = 25;
        block[18] = serial ? lineParameters(handle) : 0;
        const std::size_t count = std::min<std::size_t>(registers.cx, block.size());
        registers.ax = static_cast<std::uint16_t>(
            memory.store(registers.esDi(), std::span(block).first(count)));
        break;
    }
    default: // the screen functions and reboot do nothing here
        break;
    }
}

WindowsSerialDriver& windowsSerialDriver() {
    static WindowsSerialDriver driver;
    return driver;
}

FossilDriver& hostDriver() {
    return windowsSerialDriver();
}

} // namespace mvx
