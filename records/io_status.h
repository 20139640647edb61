// The one program-wide file status: failures latch a DOS code here until taken.
#pragma once

#include <cstdint>

namespace mvx {

// 0 means nothing is latched. A failing record-file operation overwrites it;
// a succeeding one leaves it alone; only takeIoStatus() clears it.
extern std::uint16_t IoStatus;

void latchIoStatus(std::uint16_t code);

// Returns the latched code and leaves 0 behind.
std::uint16_t takeIoStatus();

} // namespace mvx
