// Text for the standard streams on POSIX: the bytes as they are, UTF-8 as the programs make them.
#include "stream_text.h"

namespace mvx {

std::string textForStream(std::FILE*, std::string_view utf8) {
    return std::string(utf8);
}

} // namespace mvx
