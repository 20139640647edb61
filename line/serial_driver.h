// The serial driver of this host: the FOSSIL functions over the host's serial ports.
#pragma once

#include "fossil_driver.h"
#include "serial_port.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace mvx {

// Port p of the driver (DX, 0 = first port) is the serial port that the opener gives for p,
// by default the host's (serialDeviceName). Initialise opens it, deinitialise closes it. The
// host has no local screen or keyboard for the driver: the screen functions do nothing, the
// cursor stays at the top left, the keyboard reads answer 0xFFFF, the timer chain refuses
// every change, reboot does nothing and returns.
class SerialDriver : public FossilDriver {
public:
    using PortOpener = std::function<std::unique_ptr<SerialPort>(std::uint16_t port)>;

    explicit SerialDriver(PortOpener opener = openSerialPort);

    void interrupt14(DriverRegisters& registers, RealModeMemory& memory) override;

    // Where the identification text is placed for function 0x1B, and the text.
    static constexpr FarPointer kIdentificationAddress{0xD000, 0x0000};
    static std::string identification();

private:
    struct OpenPort {
        std::unique_ptr<SerialPort> device;
        // The one character read ahead for a peek; a serial line cannot be peeked.
        std::optional<std::uint8_t> ahead;
    };

    OpenPort* openPort(std::uint16_t number);
    std::uint16_t initialise(std::uint16_t number, DriverRegisters& registers);
    static std::uint16_t status(const OpenPort* port);
    static std::uint16_t receive(OpenPort& port);
    static std::uint16_t peek(OpenPort& port);
    static std::uint16_t readBlock(OpenPort& port, std::span<std::uint8_t> buffer);
    static std::uint16_t writeInformation(const OpenPort* port, DriverRegisters& registers,
                                          RealModeMemory& memory);

    PortOpener opener_;
    std::map<std::uint16_t, OpenPort> ports_;
};

} // namespace mvx
