// The serial driver of a Windows host: FOSSIL functions over the Win32 comm API.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "fossil_driver.h"

namespace mvx {

// Port p of the driver (0 = first port) is the device named by the
// environment variable MORVALUX_PORT_<p + 1>, by default \\.\COM<p + 1>.
// Initialise opens the device and sets a serial port to raw 8N1 at the speed
// it has; deinitialise closes it. A device that is no serial port is taken as
// it is: a named pipe (a virtual machine's serial line) carries the bytes
// both ways with no modem lines, anything else is written to and read from
// as a file. As on the other hosts there is no local screen or keyboard: the
// screen functions do nothing, the keyboard reads answer 0xFFFF, the timer
// chain refuses every change, reboot does nothing and returns.
class WindowsSerialDriver : public FossilDriver {
public:
    WindowsSerialDriver() = default;
    WindowsSerialDriver(const WindowsSerialDriver&) = delete;
    WindowsSerialDriver& operator=(const WindowsSerialDriver&) = delete;
    ~WindowsSerialDriver() override;

    void interrupt14(DriverRegisters& registers, RealModeMemory& memory) override;

    // In UTF-8, as the setting spells it.
    static std::string deviceName(std::uint16_t port);

    // Where the identification text is placed for function 0x1B.
    static constexpr FarPointer identificationAddress{0xD000, 0x0000};
    static constexpr const char* identification = "Morvalux host serial driver, Win32 comm";

    // The driver's queues of a serial port each way, asked for at initialise.
    static constexpr std::uint16_t queueSize = 4096;

private:
    enum class Kind { serial, pipe, file };
    struct Port {
        void* handle = nullptr; // the Win32 HANDLE
        Kind kind = Kind::file;
        // The one character read ahead for a peek; a serial port cannot be peeked.
        std::optional<std::uint8_t> ahead;
    };
    enum class Fetch { got, notYet, never };

    Port* openPort(std::uint16_t port);
    std::uint16_t status(Port* port) const;
    std::uint16_t initialise(std::uint16_t port, DriverRegisters& registers);
    void release(std::uint16_t port);
    Fetch fetchAhead(Port& port, bool wait);
    std::size_t readAvailable(Port& port, std::uint8_t* into, std::size_t count);
    void purgeInput(Port& port);

    std::map<std::uint16_t, Port> ports_;
};

// The driver that activeDriver starts with on Windows.
WindowsSerialDriver& windowsSerialDriver();

} // namespace mvx
