// The host's own error numbers mapped onto the DOS codes the tools report, one function per host.
#pragma once

#include <cstdint>

namespace mvx {

// The DOS code a failed host call stands for (errno on POSIX, host/posix/;
// the number from GetLastError on Windows, host/windows/). Never 0, whatever comes in: a failure is
// never reported as success, even when the host left no error number behind.
std::uint16_t dosCodeFromHostError(unsigned long hostError);

} // namespace mvx
