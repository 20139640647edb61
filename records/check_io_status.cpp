// The stop-on-failure check.
#include "check_io_status.h"

#include "fnv_hash.h"
#include "io_status.h"
#include "program_end.h"

#include <cstdio>
#include <span>
#include <string_view>

namespace mvx {
namespace {

// FNV-1a over the file's base name, folded to 16 bits, so the place does not
// depend on where the source tree was checked out.
std::uint16_t fileHash(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    if (slash != std::string_view::npos)
        path.remove_prefix(slash + 1);
    const std::uint32_t hash =
        fnv1a32(std::span(reinterpret_cast<const std::uint8_t*>(path.data()), path.size()));
    return static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFF));
}

} // namespace

std::string placeOf(const std::source_location& where) {
    char text[10];
    std::snprintf(text, sizeof text, "%04X:%04X", fileHash(where.file_name()),
                  static_cast<unsigned>(where.line() & 0xFFFF));
    return text;
}

std::string stopReport(std::uint16_t code, const std::string& place) {
    char text[48];
    std::snprintf(text, sizeof text, "Runtime error %03u at %s.", static_cast<unsigned>(code),
                  place.c_str());
    return text;
}

void checkIoStatus(std::source_location where) {
    if (IoStatus == 0)
        return;
    const std::uint16_t code = IoStatus;
    const std::string report = stopReport(code, placeOf(where));
    if (ProgramOutput* output = programOutput()) {
        // The console writes to standard output; the report goes the same way
        // so that it stands where the cursor is.
        output->writeReport(report);
    } else {
        const std::string line = report + "\r\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }
    endProgram(code);
}

} // namespace mvx
