// The console device for the real host: a terminal when there is one, plain streams otherwise.
#pragma once

#include "console_device.h"

#include <memory>

namespace mvx {

// Decides from standard input and output, TERM and NO_COLOR what kind of
// device to use, and installs what is needed to restore the terminal however
// the program ends.
std::unique_ptr<ConsoleDevice> openHostConsole();

// Whether text for the host's screen and streams is UTF-8, as the console
// device shows it: the locale's choice on POSIX hosts; always on Windows,
// whose console takes Unicode.
bool hostTextIsUtf8();

} // namespace mvx
