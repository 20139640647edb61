// DOS error numbers and their descriptions for the operator's messages.
#pragma once

#include "dos_codes.h"

#include <cstdint>

namespace mvx::dos {

// A short description for messages, such as "access denied".
const char* describeCode(std::uint16_t code);

} // namespace mvx::dos
