// The call through to the active driver.
#include "fossil_driver.h"

#include "host_serial_driver.h"

namespace mvx {

FossilDriver* activeDriver = &hostSerialDriver();

DriverRegisters callDriver(DriverRegisters registers) {
    if (activeDriver != nullptr)
        activeDriver->interrupt14(registers, lineMemory());
    return registers;
}

} // namespace mvx
