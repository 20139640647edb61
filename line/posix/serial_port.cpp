// The serial ports of a POSIX host: termios devices, their modem lines and non-blocking I/O.
#include "serial_port.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace mvx {

namespace {

// Waits until fd is ready for events; false when it never will be.
bool waitFor(int fd, short events) {
    // Polls without a time limit and starts again after a signal. Input that arrived together with
    // a hang-up still counts as ready, so it can be read before the port is given up.
    pollfd entry{fd, events, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, -1);
        if (ready > 0)
            return (entry.revents & events) != 0 || (entry.revents & (POLLERR | POLLHUP)) == 0;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

// Must follow the failed call directly, as any later call may change errno.
bool wouldBlock() {
    return errno == EAGAIN || errno == EWOULDBLOCK;
}

// speed_t values are codes that need not equal the speed, hence the table. A speed outside it
// gives 0, which bitsPerSecond keeps apart from its empty answer for a device without termios
// settings.
std::uint32_t bitsPerSecondOf(speed_t speed) {
    static constexpr std::array<std::pair<speed_t, std::uint32_t>, 18> kSpeeds{{
        {B50, 50},
        {B75, 75},
        {B110, 110},
        {B134, 134},
        {B150, 150},
        {B200, 200},
        {B300, 300},
        {B600, 600},
        {B1200, 1200},
        {B1800, 1800},
        {B2400, 2400},
        {B4800, 4800},
        {B9600, 9600},
        {B19200, 19200},
        {B38400, 38400},
        {B57600, 57600},
        {B115200, 115200},
        {B230400, 230400},
    }};
    for (const auto& [value, bitsPerSecond] : kSpeeds)
        if (value == speed)
            return bitsPerSecond;
    return 0;
}

// A device that is no terminal (a plain file) fails the termios and modem calls: it keeps
// whatever it does and has no carrier.
class HostSerialPort final : public SerialPort {
public:
    // Takes over the descriptor, which the destructor closes. It has to be opened with O_NONBLOCK,
    // or the calls that must not wait would block.
    explicit HostSerialPort(int fd) : fd_(fd) {}
    ~HostSerialPort() override { ::close(fd_); }

    std::size_t bytesWaiting() const override {
        int waiting = 0;
        return ::ioctl(fd_, FIONREAD, &waiting) == 0 && waiting > 0
                   ? static_cast<std::size_t>(waiting)
                   : 0;
    }

    // Empty both when nothing has arrived yet and when the line has ended; the caller cannot tell
    // these apart here.
    std::optional<std::uint8_t> readByte() override {
        std::uint8_t byte = 0;
        return fetch(byte) == Fetch::Got ? std::optional(byte) : std::nullopt;
    }

    // Tries a read first and polls only after NotYet. It comes back empty only once the line can
    // deliver nothing more.
    std::optional<std::uint8_t> readByteWaiting() override {
        std::uint8_t byte = 0;
        Fetch fetched = fetch(byte);
        while (fetched == Fetch::NotYet && waitFor(fd_, POLLIN))
            fetched = fetch(byte);
        return fetched == Fetch::Got ? std::optional(byte) : std::nullopt;
    }

    // Returns what is there now, possibly fewer bytes than asked for. No input, end of file and an
    // error all give 0.
    std::size_t read(std::span<std::uint8_t> bytes) override {
        const ssize_t got = ::read(fd_, bytes.data(), bytes.size());
        return got > 0 ? static_cast<std::size_t>(got) : 0;
    }

    // May take only the first part of bytes when the output queue fills up; the caller has to send
    // the rest from the returned count onward.
    std::size_t write(std::span<const std::uint8_t> bytes) override {
        const ssize_t put = ::write(fd_, bytes.data(), bytes.size());
        return put > 0 ? static_cast<std::size_t>(put) : 0;
    }

    // Retries while the queue is full or a signal interrupts. On any other error, or when the line
    // hangs up, the byte is dropped without a report.
    void writeWaiting(std::uint8_t byte) override {
        while (::write(fd_, &byte, 1) != 1)
            if (!(wouldBlock() || errno == EINTR) || !waitFor(fd_, POLLOUT))
                return;
    }

    // Blocks until the queued output has been transmitted, unlike purgeOutput, which discards it.
    void drainOutput() override { ::tcdrain(fd_); }
    void purgeInput() override { ::tcflush(fd_, TCIFLUSH); }
    void purgeOutput() override { ::tcflush(fd_, TCOFLUSH); }

    std::optional<std::uint32_t> bitsPerSecond() const override {
        termios settings{};
        if (::tcgetattr(fd_, &settings) != 0)
            return std::nullopt;
        return bitsPerSecondOf(::cfgetospeed(&settings));
    }

    // Replaces the whole flow-control setting: the flags are cleared first, so a member of flow
    // that is false switches its method off. A device that is no terminal is left alone.
    void setFlowControl(FlowControl flow) override {
        termios settings{};
        if (::tcgetattr(fd_, &settings) != 0)
            return;
        settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
        settings.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
        if (flow.xonXoffTransmit)
            settings.c_iflag |= IXON;
        if (flow.xonXoffReceive)
            settings.c_iflag |= IXOFF;
        if (flow.ctsRts)
            settings.c_cflag |= CRTSCTS;
        ::tcsetattr(fd_, TCSANOW, &settings);
    }

    // Held output stays queued in the kernel and goes on once the hold is lifted.
    void holdTransmitter(bool held) override { ::tcflow(fd_, held ? TCOOFF : TCOON); }

    // A device without modem lines (a pseudo-terminal) ignores it.
    void setDtr(bool raised) override {
        int line = TIOCM_DTR;
        ::ioctl(fd_, raised ? TIOCMBIS : TIOCMBIC, &line);
    }

    // Each query stands alone, so a device that fails one still gets the other answers. The poll
    // has timeout 0 and does not wait.
    LineStatus status() const override {
        LineStatus result;
        int lines = 0;
        result.carrierDetect = ::ioctl(fd_, TIOCMGET, &lines) == 0 && (lines & TIOCM_CAR) != 0;
        pollfd entry{fd_, POLLOUT, 0};
        result.outputRoom = ::poll(&entry, 1, 0) > 0 && (entry.revents & POLLOUT) != 0;
        int queued = 0;
        // If the queue length cannot be read, outputEmpty and outputQueued keep the defaults of
        // LineStatus.
        if (::ioctl(fd_, TIOCOUTQ, &queued) == 0) {
            result.outputEmpty = queued == 0;
            result.outputQueued = queued > 0 ? static_cast<std::size_t>(queued) : 0;
        }
        return result;
    }

private:
    enum class Fetch { Got, NotYet, Never };

    // Sets byte only when it answers Got. End of file (0 bytes read) is Never, whereas an empty
    // queue or an interrupted read is NotYet, which readByteWaiting turns into another wait.
    Fetch fetch(std::uint8_t& byte) {
        const ssize_t got = ::read(fd_, &byte, 1);
        if (got == 1)
            return Fetch::Got;
        return got < 0 && (wouldBlock() || errno == EINTR) ? Fetch::NotYet : Fetch::Never;
    }

    int fd_;
};

} // namespace

// Ports count from 0 here but from 1 in the variable name, so port 2 looks for MORVALUX_PORT_3 and
// falls back to /dev/ttyS2. An empty variable counts as unset.
std::string serialDeviceName(std::uint16_t port) {
    const std::string setting = "MORVALUX_PORT_" + std::to_string(port + 1);
    if (const char* name = std::getenv(setting.c_str()); name != nullptr && *name != '\0')
        return name;
    return "/dev/ttyS" + std::to_string(port);
}

// Null when the device cannot be opened. O_NONBLOCK serves the calls that must not wait, and
// O_NOCTTY keeps the line from becoming the controlling terminal.
std::unique_ptr<SerialPort> openSerialPort(std::uint16_t port) {
    const std::string name = serialDeviceName(port);
    const int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // Raw bytes both ways; CLOCAL so that a lost carrier shows in the status bits instead of
    // ending every read.
    termios settings{};
    // A device without termios settings is still accepted and used as it is.
    if (::tcgetattr(fd, &settings) == 0) {
        ::cfmakeraw(&settings);
        settings.c_cflag |= CLOCAL | CREAD;
        ::tcsetattr(fd, TCSANOW, &settings);
    }
    return std::make_unique<HostSerialPort>(fd);
}

// The view refers to a string literal, so it stays valid for the whole run.
std::string_view serialPortInterface() {
    return "termios";
}

} // namespace mvx
