// The serial ports of a Windows host: comm devices through the Win32 comm API, and pipes and files
// taken as lines without modem lines.
#include "serial_port.h"

#include "wide_names.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include <windows.h>

namespace mvx {

namespace {

// The driver's queues of a serial port each way, asked for at open.
constexpr std::size_t kQueueSize = 4096;

// How long one read of a serial port waits for a first byte; a read that waits for its byte
// reads again until one comes.
constexpr DWORD kReadWaitMilliseconds = 100;

// A write is given twice the time its bytes take on the line, and a little more: it runs out
// only when the line is held (flow control, transmitter off), and then comes back with what was
// taken, as a write that would block does on the other hosts.
constexpr DWORD kWriteWaitMilliseconds = 100;

DWORD writeMillisecondsPerByte(DWORD bitsPerSecond) {
    constexpr DWORD kBitsPerByte = 10; // start, 8 data, stop
    return bitsPerSecond == 0 ? 1 : 2 * (1000 * kBitsPerByte + bitsPerSecond - 1) / bitsPerSecond;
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

std::optional<DCB> commStateOf(HANDLE handle) {
    DCB state{};
    state.DCBlength = sizeof state;
    if (GetCommState(handle, &state) == 0)
        return std::nullopt;
    return state;
}

// A serial port answers GetCommState; anything else opened by name does not.
bool isSerialPort(HANDLE handle) {
    return GetFileType(handle) == FILE_TYPE_CHAR && commStateOf(handle).has_value();
}

// Flow control as function 0x0F asks for it; without CTS/RTS, RTS stays raised. DSR never holds
// the line back: the standard has no such flow control.
void applyFlowControl(DCB& state, FlowControl flow) {
    state.fOutX = flow.xonXoffTransmit ? TRUE : FALSE;
    state.fInX = flow.xonXoffReceive ? TRUE : FALSE;
    state.fOutxCtsFlow = flow.ctsRts ? TRUE : FALSE;
    state.fRtsControl = flow.ctsRts ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    state.fOutxDsrFlow = FALSE;
}

// Raw bytes both ways at the speed the port has. DTR and RTS are raised and no modem line holds
// the line back, so that a lost carrier shows in the status bits instead of stopping every read
// and write. A read returns at once with what waits, or waits a little for one byte; a write
// waits while the line takes its bytes, and gives up only while the line is held.
void makeRaw(HANDLE handle) {
    SetupComm(handle, kQueueSize, kQueueSize);
    std::optional<DCB> state = commStateOf(handle);
    if (state) {
        state->fBinary = TRUE;
        state->ByteSize = 8;
        state->fParity = FALSE;
        state->Parity = NOPARITY;
        state->StopBits = ONESTOPBIT;
        applyFlowControl(*state, {});
        // No byte is replaced or dropped, an error stops nothing, DSR is not waited for.
        state->fErrorChar = FALSE;
        state->fNull = FALSE;
        state->fAbortOnError = FALSE;
        state->fDsrSensitivity = FALSE;
        state->fDtrControl = DTR_CONTROL_ENABLE;
        SetCommState(handle, &*state);
    }
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = kReadWaitMilliseconds;
    timeouts.WriteTotalTimeoutMultiplier = writeMillisecondsPerByte(state ? state->BaudRate : 0);
    timeouts.WriteTotalTimeoutConstant = kWriteWaitMilliseconds;
    SetCommTimeouts(handle, &timeouts);
}

// The bytes queued each way on a serial port; nothing when the port is gone.
std::optional<COMSTAT> serialQueues(HANDLE handle) {
    DWORD errors = 0;
    COMSTAT queues{};
    if (ClearCommError(handle, &errors, &queues) == 0)
        return std::nullopt;
    return queues;
}

// A serial port has modem lines and line settings; a named pipe (a virtual machine's serial
// line) carries the bytes both ways and tells how many wait; anything else is written to and
// read from as a file, which says nothing before it is read.
enum class Kind { Serial, Pipe, File };

class HostSerialPort final : public SerialPort {
public:
    HostSerialPort(HANDLE handle, Kind kind) : handle_(handle), kind_(kind) {}
    ~HostSerialPort() override { CloseHandle(handle_); }

    std::size_t bytesWaiting() const override { return waiting().value_or(0); }

    std::optional<std::uint8_t> readByte() override {
        if (kind_ != Kind::File) {
            const std::optional<std::size_t> count = waiting();
            if (!count || *count == 0)
                return std::nullopt;
        }
        std::uint8_t byte = 0;
        return fetch(byte) == Fetch::Got ? std::optional(byte) : std::nullopt;
    }

    // Each read that gives up after its short wait is made again.
    std::optional<std::uint8_t> readByteWaiting() override {
        std::uint8_t byte = 0;
        Fetch fetched = fetch(byte);
        while (fetched == Fetch::NotYet)
            fetched = fetch(byte);
        return fetched == Fetch::Got ? std::optional(byte) : std::nullopt;
    }

    std::size_t read(std::span<std::uint8_t> bytes) override {
        std::size_t count = bytes.size();
        if (kind_ != Kind::File)
            count = std::min(count, waiting().value_or(0));
        DWORD got = 0;
        if (count == 0 ||
            ReadFile(handle_, bytes.data(), static_cast<DWORD>(count), &got, nullptr) == 0)
            return 0;
        return got;
    }

    // At most a serial port's room in its output queue, so that this never waits.
    std::size_t write(std::span<const std::uint8_t> bytes) override {
        const std::size_t count = std::min(bytes.size(), room());
        DWORD put = 0;
        if (count == 0 ||
            WriteFile(handle_, bytes.data(), static_cast<DWORD>(count), &put, nullptr) == 0)
            return 0;
        return put;
    }

    // Tried again after each write that ran out, until the byte is taken or the device fails.
    void writeWaiting(std::uint8_t byte) override {
        for (;;) {
            DWORD put = 0;
            if (WriteFile(handle_, &byte, 1, &put, nullptr) == 0 || put == 1)
                return;
        }
    }

    void drainOutput() override {
        if (kind_ == Kind::Serial)
            FlushFileBuffers(handle_);
    }

    void purgeInput() override {
        if (kind_ == Kind::Serial) {
            PurgeComm(handle_, PURGE_RXABORT | PURGE_RXCLEAR);
        } else if (kind_ == Kind::Pipe) {
            // A pipe has no purge of its own: what waits is read and dropped.
            std::array<std::uint8_t, 256> dropped{};
            while (read(dropped) > 0) {
            }
        }
    }

    void purgeOutput() override {
        if (kind_ == Kind::Serial)
            PurgeComm(handle_, PURGE_TXABORT | PURGE_TXCLEAR);
    }

    std::optional<std::uint32_t> bitsPerSecond() const override {
        if (kind_ != Kind::Serial)
            return std::nullopt;
        const std::optional<DCB> state = commStateOf(handle_);
        if (!state)
            return std::nullopt;
        return state->BaudRate;
    }

    void setFlowControl(FlowControl flow) override {
        std::optional<DCB> state = kind_ == Kind::Serial ? commStateOf(handle_) : std::nullopt;
        if (!state)
            return;
        applyFlowControl(*state, flow);
        SetCommState(handle_, &*state);
    }

    void holdTransmitter(bool held) override {
        if (kind_ == Kind::Serial)
            EscapeCommFunction(handle_, held ? SETXOFF : SETXON);
    }

    void setDtr(bool raised) override {
        if (kind_ == Kind::Serial)
            EscapeCommFunction(handle_, raised ? SETDTR : CLRDTR);
    }

    // A write to a pipe or file is done when WriteFile returns.
    LineStatus status() const override {
        if (kind_ != Kind::Serial)
            return {.outputRoom = true, .outputEmpty = true};
        LineStatus result;
        DWORD lines = 0;
        result.carrierDetect =
            GetCommModemStatus(handle_, &lines) != 0 && (lines & MS_RLSD_ON) != 0;
        if (const std::optional<COMSTAT> queues = serialQueues(handle_)) {
            result.outputRoom = queues->cbOutQue < kQueueSize;
            result.outputEmpty = queues->cbOutQue == 0;
            result.outputQueued = queues->cbOutQue;
        }
        return result;
    }

private:
    enum class Fetch { Got, NotYet, Never };

    // With a byte waiting this returns at once; otherwise a serial port's read gives up after
    // its short wait, a pipe's waits for a byte.
    Fetch fetch(std::uint8_t& byte) {
        DWORD got = 0;
        if (ReadFile(handle_, &byte, 1, &got, nullptr) == 0)
            return Fetch::Never;
        if (got == 1)
            return Fetch::Got;
        return kind_ == Kind::File ? Fetch::Never : Fetch::NotYet;
    }

    // Bytes that can be read at once; nothing when the line is gone or is a file.
    std::optional<std::size_t> waiting() const {
        if (kind_ == Kind::Serial) {
            const std::optional<COMSTAT> queues = serialQueues(handle_);
            if (!queues)
                return std::nullopt;
            return queues->cbInQue;
        }
        DWORD available = 0;
        if (kind_ == Kind::File ||
            PeekNamedPipe(handle_, nullptr, 0, nullptr, &available, nullptr) == 0)
            return std::nullopt;
        return available;
    }

    // What one write takes at most: a serial port's room in its output queue; a pipe or file
    // takes everything.
    std::size_t room() const {
        if (kind_ != Kind::Serial)
            return SIZE_MAX;
        const std::optional<COMSTAT> queues = serialQueues(handle_);
        if (!queues)
            return 0;
        return kQueueSize - std::min<std::size_t>(queues->cbOutQue, kQueueSize);
    }

    HANDLE handle_;
    Kind kind_;
};

} // namespace

std::string serialDeviceName(std::uint16_t port) {
    const std::wstring setting = L"MORVALUX_PORT_" + std::to_wstring(port + 1);
    if (const std::wstring name = environmentSetting(setting); !name.empty())
        return sys::utf8Name(name.c_str());
    return "\\\\.\\COM" + std::to_string(port + 1);
}

std::unique_ptr<SerialPort> openSerialPort(std::uint16_t port) {
    // A serial port is opened by one program at a time; the handle is not inherited by programs
    // this one starts.
    const HANDLE handle = CreateFileW(sys::wideName(serialDeviceName(port).c_str()).c_str(),
                                      GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    if (isSerialPort(handle)) {
        makeRaw(handle);
        return std::make_unique<HostSerialPort>(handle, Kind::Serial);
    }
    return std::make_unique<HostSerialPort>(
        handle, GetFileType(handle) == FILE_TYPE_PIPE ? Kind::Pipe : Kind::File);
}

std::string_view serialPortInterface() {
    return "Win32 comm";
}

} // namespace mvx
