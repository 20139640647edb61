// What a POSIX program was started with: its arguments and environment, bytes as they were given.
#include "system_calls.h"

#include <cstdlib>

namespace mvx::sys {

char** programArguments(int, char** argv) {
    return argv;
}

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

} // namespace mvx::sys
