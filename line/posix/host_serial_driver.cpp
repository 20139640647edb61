// The host serial driver: each FOSSIL function as termios, modem ioctls and non-blocking I/O.
#include "host_serial_driver.h"

#include "byte_fields.h"
#include "fossil.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace mvx {

namespace {

// Reported in bx by a successful initialise; 0x1B is also the highest function number that
// interrupt14 has a case for.
constexpr std::uint8_t maximumFunction = 0x1B;
constexpr std::uint8_t standardRevision = 5;
constexpr std::uint8_t driverRevision = 1;
// The class itself buffers at most one character per port. This is the buffer size it states in
// the 0x1B block, and the waiting and queued counts are clamped to it so that they stay within
// that size.
constexpr std::uint16_t reportedBufferSize = 4096;
// Wider than a character on purpose: a received byte 0xFF is answered as 0x00FF, so it cannot be
// mistaken for this value.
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

// Waits until fd is ready for events; false when it never will be.
bool waitFor(int fd, short events) {
    pollfd entry{fd, events, 0};
    for (;;) {
        // The timeout of -1 waits without limit. A signal makes poll fail with EINTR, and the loop
        // then simply polls again.
        const int ready = ::poll(&entry, 1, -1);
        // A hang-up on its own ends the wait, but POLLIN together with POLLHUP still counts as
        // ready, so bytes that came in before the hang-up can be read.
        if (ready > 0)
            return (entry.revents & events) != 0 || (entry.revents & (POLLERR | POLLHUP)) == 0;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

// Reads errno, so it has to run directly after the failed call, before another call can overwrite
// it.
bool wouldBlock() {
    return errno == EAGAIN || errno == EWOULDBLOCK;
}

// Bits 7 to 5 of the standard's line-parameter byte for the port's speed,
// with 8 data bits, no parity and 1 stop bit in the bits below.
std::uint8_t lineParameters(int fd) {
    // The speed's code goes into bits 7 to 5 and 0x03 stands for 8N1. For 9600 the code is 7, and
    // 7 << 5 is 0xE0, which gives 0xE3. The answer 0 means that the device has no termios settings
    // to read.
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0)
        return 0;
    static constexpr std::array<std::pair<speed_t, std::uint8_t>, 8> codes{{{B19200, 0},
                                                                            {B38400, 1},
                                                                            {B300, 2},
                                                                            {B600, 3},
                                                                            {B1200, 4},
                                                                            {B2400, 5},
                                                                            {B4800, 6},
                                                                            {B9600, 7}}};
    const speed_t speed = ::cfgetospeed(&settings);
    for (const auto& [value, code] : codes)
        if (value == speed)
            return static_cast<std::uint8_t>((code << 5) | 0x03);
    return 0x03;
}

// The mask replaces the earlier flow control instead of adding to it, because all three flags are
// cleared before the requested ones are set. Mask 0x09 turns on XON/XOFF both ways and turns
// RTS/CTS off; mask 0 turns everything off. The other terminal settings are read first and written
// back unchanged.
void setFlowControlOf(int fd, std::uint8_t mask) {
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0)
        return;
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
    settings.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    if ((mask & flowXonXoffTransmit) != 0)
        settings.c_iflag |= IXON;
    if ((mask & flowXonXoffReceive) != 0)
        settings.c_iflag |= IXOFF;
    if ((mask & flowCtsRts) != 0)
        settings.c_cflag |= CRTSCTS;
    ::tcsetattr(fd, TCSANOW, &settings);
}

} // namespace

// Closes the ports that were never released. The class cannot be copied, so no second object
// closes the same descriptors.
HostSerialDriver::~HostSerialDriver() {
    for (auto& [number, port] : ports_)
        ::close(port.fd);
}

// A variable that is set but empty counts as unset. The sum port + 1 is computed as int, so port
// 65535 asks for number 65536 and does not wrap to 0.
std::string HostSerialDriver::deviceName(std::uint16_t port) {
    const std::string setting = "MORVALUX_PORT_" + std::to_string(port + 1);
    if (const char* name = std::getenv(setting.c_str()); name != nullptr && *name != '\0')
        return name;
    return "/dev/ttyS" + std::to_string(port);
}

// Null means that the port is not open. The pointer goes into a std::map node, so opening other
// ports leaves it valid; it dies when release erases the entry.
HostSerialDriver::Port* HostSerialDriver::openPort(std::uint16_t port) {
    const auto found = ports_.find(port);
    return found == ports_.end() ? nullptr : &found->second;
}

// Initialising an open port again keeps its descriptor and any character read ahead, and still
// answers the signature. If the device cannot be opened, the answer is 0, bx keeps its value and
// no entry is made in ports_.
std::uint16_t HostSerialDriver::initialise(std::uint16_t port, DriverRegisters& registers) {
    if (openPort(port) == nullptr) {
        const std::string name = deviceName(port);
        // O_NONBLOCK carries the whole design: the no-wait functions return at once, and the
        // waiting ones pair the same calls with waitFor. O_NOCTTY keeps the line from becoming the
        // program's controlling terminal.
        const int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return 0;
        // Raw bytes both ways; CLOCAL so that a lost carrier shows in the
        // status bits instead of ending every read. A device that is no
        // terminal keeps whatever it does.
        termios settings{};
        if (::tcgetattr(fd, &settings) == 0) {
            ::cfmakeraw(&settings);
            settings.c_cflag |= CLOCAL | CREAD;
            ::tcsetattr(fd, TCSANOW, &settings);
        }
        // Entered only after open succeeded, so an entry in ports_ means a usable descriptor.
        ports_[port].fd = fd;
    }
    registers.bx = wordOf(standardRevision, maximumFunction);
    return driverSignature;
}

// Releasing a port that is not open does nothing. Erasing the entry also discards its read-ahead
// character and invalidates pointers from openPort.
void HostSerialDriver::release(std::uint16_t port) {
    const auto found = ports_.find(port);
    if (found == ports_.end())
        return;
    ::close(found->second.fd);
    ports_.erase(found);
}

// Makes sure that the next character is in port.ahead and leaves it there; the caller resets it to
// consume it. While one is held no further read happens, so repeated peeks see the same character
// and order is kept.
HostSerialDriver::Fetch HostSerialDriver::fetchAhead(Port& port) {
    if (port.ahead)
        return Fetch::got;
    std::uint8_t byte = 0;
    const ssize_t got = ::read(port.fd, &byte, 1);
    if (got == 1) {
        port.ahead = byte;
        return Fetch::got;
    }
    // errno counts only when read failed. A read of 0 bytes is end of file and gives never, while
    // an interrupted read gives notYet so that a waiting caller tries again.
    return got < 0 && (wouldBlock() || errno == EINTR) ? Fetch::notYet : Fetch::never;
}

// A port that is not open answers 0x0008 alone. An open one without carrier or input, with room
// and an empty output queue, answers 0x0008 + 0x2000 + 0x4000 = 0x6008.
std::uint16_t HostSerialDriver::status(Port* port) const {
    std::uint16_t result = statusAlwaysSet;
    if (port == nullptr)
        return result;
    // A device without modem lines (a pseudo-terminal, a plain file) fails
    // TIOCMGET; it then has no carrier.
    int lines = 0;
    if (::ioctl(port->fd, TIOCMGET, &lines) == 0 && (lines & TIOCM_CAR) != 0)
        result |= statusCarrierDetect;
    int waiting = 0;
    // A character read ahead has already left the kernel's queue, so FIONREAD alone would report
    // no input after a peek.
    if (port->ahead || (::ioctl(port->fd, FIONREAD, &waiting) == 0 && waiting > 0))
        result |= statusInputWaiting;
    // With timeout 0 poll only looks and returns at once, so a status request does not block.
    pollfd entry{port->fd, POLLOUT, 0};
    if (::poll(&entry, 1, 0) > 0 && (entry.revents & POLLOUT) != 0)
        result |= statusOutputRoom;
    int queued = 0;
    if (::ioctl(port->fd, TIOCOUTQ, &queued) == 0 && queued == 0)
        result |= statusOutputEmpty;
    return result;
}

// ah selects the function, al carries its argument, dx the port counted from 0, and es:di with cx
// a buffer in memory. The port is looked up once, before the switch, so the cases have to cope
// with null; after 0x04 or 0x05 the pointer no longer matches the port's state and must not be
// used.
void HostSerialDriver::interrupt14(DriverRegisters& registers, RealModeMemory& memory) {
    const std::uint16_t number = registers.dx;
    Port* port = openPort(number);
    const std::uint8_t ch = registers.al();

    switch (registers.ah()) {
    case 0x01: // transmit with wait
        if (port != nullptr)
            while (::write(port->fd, &ch, 1) != 1)
                if (!(wouldBlock() || errno == EINTR) || !waitFor(port->fd, POLLOUT))
                    break;
        // The break above leaves only the while loop, so the status is answered even when the
        // character could not be sent.
        registers.ax = status(port);
        break;
    case 0x02: // receive with wait; a port that will never deliver ends the wait with 0xFFFF
        registers.ax = nothingWaiting;
        if (port != nullptr) {
            Fetch fetched = fetchAhead(*port);
            // Reads first and polls only when nothing is there, so a character held from a peek is
            // delivered without waiting.
            while (fetched == Fetch::notYet && waitFor(port->fd, POLLIN))
                fetched = fetchAhead(*port);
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
        if (port != nullptr) {
            // TIOCMBIS and TIOCMBIC change only the lines named in this mask, which leaves RTS as
            // it was.
            int line = TIOCM_DTR;
            ::ioctl(port->fd, ch == 0 ? TIOCMBIC : TIOCMBIS, &line);
        }
        break;
    case 0x08:
        if (port != nullptr)
            ::tcdrain(port->fd);
        break;
    case 0x09:
        if (port != nullptr)
            ::tcflush(port->fd, TCOFLUSH);
        break;
    case 0x0A:
        if (port != nullptr) {
            ::tcflush(port->fd, TCIFLUSH);
            // tcflush reaches only the kernel's queue. Without this reset a peeked character would
            // survive the purge and be received later.
            port->ahead.reset();
        }
        break;
    case 0x0B:
        // A single attempt: 1 when the character was taken, 0 when the output queue is full, the
        // write failed or the port is not open.
        registers.ax = port != nullptr && ::write(port->fd, &ch, 1) == 1 ? 1 : 0;
        break;
    case 0x0C:
        // The character stays in ahead, so the next receive or block read delivers it.
        registers.ax =
            port != nullptr && fetchAhead(*port) == Fetch::got ? *port->ahead : nothingWaiting;
        break;
    case 0x0D:
    case 0x0E:
        registers.ax = nothingWaiting;
        break;
    case 0x0F:
        if (port != nullptr)
            setFlowControlOf(port->fd, ch);
        break;
    case 0x10: // Ctrl-C/Ctrl-K are not watched for, so none is ever reported
        if (port != nullptr)
            ::tcflow(port->fd, (ch & ctrlCheckTransmitterOff) != 0 ? TCOOFF : TCOON);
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
            // bytesAt cuts the buffer at the end of the address space, so its size, not cx, limits
            // the transfer.
            const auto buffer = memory.bytesAt(registers.esDi(), registers.cx);
            std::size_t filled = 0;
            // The read-ahead character is older than anything in the kernel's queue and has to go
            // first. With 'a' held, "bc" queued and cx = 10, the buffer gets "abc" and ax is 3.
            if (!buffer.empty() && port->ahead) {
                buffer[filled++] = *port->ahead;
                port->ahead.reset();
            }
            if (filled < buffer.size()) {
                const ssize_t got =
                    ::read(port->fd, buffer.data() + filled, buffer.size() - filled);
                if (got > 0)
                    filled += static_cast<std::size_t>(got);
            }
            moved = static_cast<std::uint16_t>(filled);
        }
        registers.ax = moved;
        break;
    }
    case 0x19: {
        std::uint16_t taken = 0;
        if (port != nullptr) {
            const auto buffer = memory.bytesAt(registers.esDi(), registers.cx);
            if (!buffer.empty()) {
                // May take only part of the block when the output queue fills up; ax tells the
                // caller how much went out, and the rest is left to it.
                const ssize_t put = ::write(port->fd, buffer.data(), buffer.size());
                if (put > 0)
                    taken = static_cast<std::uint16_t>(put);
            }
        }
        registers.ax = taken;
        break;
    }
    case 0x1B: {
        // The text is stored with a closing zero byte before the block that points to it, on each
        // call, so it is there even if the memory was cleared in between.
        const auto text = std::string_view(identification);
        std::vector<std::uint8_t> stored(text.begin(), text.end());
        stored.push_back(0);
        memory.store(identificationAddress, stored);

        std::array<std::uint8_t, 19> block{};
        writeInt16(block, 0, static_cast<std::int16_t>(block.size()));
        block[2] = standardRevision;
        block[3] = driverRevision;
        // Offset before segment, the order in which a real-mode far pointer lies in memory.
        writeInt16(block, 4, static_cast<std::int16_t>(identificationAddress.offset));
        writeInt16(block, 6, static_cast<std::int16_t>(identificationAddress.segment));
        int waiting = 0;
        int queued = 0;
        if (port != nullptr) {
            ::ioctl(port->fd, FIONREAD, &waiting);
            ::ioctl(port->fd, TIOCOUTQ, &queued);
            // Counts the read-ahead character, which FIONREAD no longer sees.
            waiting += port->ahead ? 1 : 0;
        }
        writeInt16(block, 8, static_cast<std::int16_t>(reportedBufferSize));
        writeInt16(block, 10,
                   static_cast<std::int16_t>(std::clamp<int>(waiting, 0, reportedBufferSize)));
        writeInt16(block, 12, static_cast<std::int16_t>(reportedBufferSize));
        // Free room, not the amount queued: 96 bytes queued give 4096 - 96 = 4000.
        writeInt16(block, 14,
                   static_cast<std::int16_t>(reportedBufferSize -
                                             std::clamp<int>(queued, 0, reportedBufferSize)));
        block[16] = 80;
        block[17] = 25;
        block[18] = port != nullptr ? lineParameters(port->fd) : 0;
        // cx is the size of the caller's buffer, so cx = 10 stores only the first 10 of the 19
        // bytes. ax is the number really stored, which is smaller still if the address space ends
        // first.
        const std::size_t count = std::min<std::size_t>(registers.cx, block.size());
        registers.ax = static_cast<std::uint16_t>(
            memory.store(registers.esDi(), std::span(block).first(count)));
        break;
    }
    default: // the screen functions and reboot do nothing here
        break;
    }
}

// Built on the first call and destroyed at program exit, when its destructor closes the ports that
// are still open.
HostSerialDriver& hostSerialDriver() {
    static HostSerialDriver driver;
    return driver;
}

FossilDriver& hostDriver() {
    return hostSerialDriver();
}

} // namespace mvx
