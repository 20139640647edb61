// DriverCalls: a driver called as the line layer calls it, over an address space of its own.
#pragma once

#include <cstdint>
#include <memory>

#include "fossil_driver.h"

namespace mvx::test {

class DriverCalls {
public:
    explicit DriverCalls(FossilDriver& driver) : driver_(driver) {}

    DriverRegisters call(std::uint8_t function, std::uint16_t port, std::uint8_t al = 0,
                         std::uint16_t cx = 0, FarPointer buffer = {}) {
        DriverRegisters registers;
        registers.ax = wordOf(function, al);
        registers.dx = port;
        registers.cx = cx;
        registers.es = buffer.segment;
        registers.di = buffer.offset;
        driver_.interrupt14(registers, *memory);
        return registers;
    }
    std::uint16_t ax(std::uint8_t function, std::uint16_t port, std::uint8_t al = 0) {
        return call(function, port, al).ax;
    }

    // A megabyte: on the heap.
    std::unique_ptr<RealModeMemory> memory = std::make_unique<RealModeMemory>();

private:
    FossilDriver& driver_;
};

} // namespace mvx::test
