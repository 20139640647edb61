// Host console on Windows: the Windows console device over the standard handles.
#include "host_console.h"

#include "device.h"

namespace mvx {

std::unique_ptr<ConsoleDevice> openHostConsole() {
    return std::make_unique<WindowsConsoleDevice>(hostWindowsConsoleOptions());
}

bool hostTextIsUtf8() {
    return true;
}

} // namespace mvx
