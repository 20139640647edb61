// The serial driver's place: one software-interrupt call, registers in and registers out.
#pragma once

#include "real_mode_memory.h"

#include <cstdint>

namespace mvx {

// The processor registers that a driver call passes and answers in. The
// function number goes in AH; the other registers carry what the function
// takes (AL a character or state, DX the port, CX a count, ES:DI a buffer).
struct DriverRegisters {
    std::uint16_t ax = 0;
    std::uint16_t bx = 0;
    std::uint16_t cx = 0;
    std::uint16_t dx = 0;
    std::uint16_t es = 0;
    std::uint16_t di = 0;

    constexpr std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
    constexpr std::uint8_t al() const { return static_cast<std::uint8_t>(ax & 0xFF); }
    constexpr std::uint8_t dh() const { return static_cast<std::uint8_t>(dx >> 8); }
    constexpr std::uint8_t dl() const { return static_cast<std::uint8_t>(dx & 0xFF); }
    constexpr FarPointer esDi() const { return {es, di}; }

    friend constexpr bool operator==(const DriverRegisters&, const DriverRegisters&) = default;
};

constexpr std::uint16_t wordOf(std::uint8_t high, std::uint8_t low) {
    return static_cast<std::uint16_t>((high << 8) | low);
}

// Whatever stands where a DOS program finds its FOSSIL driver behind
// interrupt 14h. A call changes the registers to the driver's answer; buffers
// are reached through memory, the address space shared with the caller.
class FossilDriver {
public:
    virtual ~FossilDriver() = default;
    virtual void interrupt14(DriverRegisters& registers, RealModeMemory& memory) = 0;
};

// The driver that the line layer calls: the host serial driver unless a
// program or test puts another in its place. Null means no driver is present: a
// call then comes back with the registers as they went in, as an interrupt
// vector that only returns would leave them.
extern FossilDriver* activeDriver;

// This host's serial driver (SerialDriver over the host's serial ports), the one
// activeDriver starts at.
FossilDriver& hostDriver();

// One call to activeDriver over lineMemory().
DriverRegisters callDriver(DriverRegisters registers);

} // namespace mvx
