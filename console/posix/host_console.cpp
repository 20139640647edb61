// Host console: the terminal device over standard input and output.
#include "host_console.h"

#include "device.h"

namespace mvx {

std::unique_ptr<ConsoleDevice> openHostConsole() {
    return std::make_unique<TerminalDevice>(hostTerminalOptions());
}

bool hostTextIsUtf8() {
    return localeIsUtf8();
}

} // namespace mvx
