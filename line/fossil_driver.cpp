// The call through to the active driver.
#include "fossil_driver.h"

namespace mvx {

FossilDriver* activeDriver = &hostDriver();

DriverRegisters callDriver(DriverRegisters registers) {
    if (activeDriver != nullptr)
        activeDriver->interrupt14(registers, lineMemory());
    return registers;
}

} // namespace mvx
