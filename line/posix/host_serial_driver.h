// The serial driver of this host: FOSSIL functions over POSIX serial devices.
#pragma once

#include "fossil_driver.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace mvx {

// Port p of the driver (0 = first port) is the device named by the
// environment variable MORVALUX_PORT_<p + 1>, by default /dev/ttyS<p>.
// Initialise opens the device in raw mode, deinitialise closes it. The host
// has no local screen or keyboard for the driver: the screen functions do
// nothing, the keyboard reads answer 0xFFFF, the timer chain refuses every
// change, reboot does nothing and returns.
class HostSerialDriver : public FossilDriver {
public:
    HostSerialDriver() = default;
    HostSerialDriver(const HostSerialDriver&) = delete;
    HostSerialDriver& operator=(const HostSerialDriver&) = delete;
    ~HostSerialDriver() override;

    void interrupt14(DriverRegisters& registers, RealModeMemory& memory) override;

    static std::string deviceName(std::uint16_t port);

    // Where the identification text is placed for function 0x1B.
    static constexpr FarPointer identificationAddress{0xD000, 0x0000};
    static constexpr const char* identification = "Morvalux host serial driver, termios";

private:
    struct Port {
        int fd = -1;
        // The one character read ahead for a peek; a tty cannot be peeked.
        std::optional<std::uint8_t> ahead;
    };

    Port* openPort(std::uint16_t port);
    std::uint16_t status(Port* port) const;
    std::uint16_t initialise(std::uint16_t port, DriverRegisters& registers);
    void release(std::uint16_t port);
    enum class Fetch { got, notYet, never };
    Fetch fetchAhead(Port& port);

    std::map<std::uint16_t, Port> ports_;
};

// The driver that activeDriver starts with.
HostSerialDriver& hostSerialDriver();

} // namespace mvx
