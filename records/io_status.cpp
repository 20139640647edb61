// The program-wide file status and its status read.
#include "io_status.h"

namespace mvx {

std::uint16_t IoStatus = 0;

void latchIoStatus(std::uint16_t code) {
    IoStatus = code;
}

std::uint16_t takeIoStatus() {
    const std::uint16_t code = IoStatus;
    IoStatus = 0;
    return code;
}

} // namespace mvx
