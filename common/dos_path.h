// Finding a DOS-style file name on the host's case-sensitive file system.
//
// Backslash and slash both separate; each component is matched against the
// directory's entries without regard to case, an exact match winning; a
// trailing dot stands for an empty extension ("users." finds USERS); a drive
// letter X: maps to the folder named by the environment variable
// MORVALUX_DRIVE_X, and an unmapped drive is "path not found".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mvx {

enum class Lookup : std::uint8_t {
    Existing,  // the file must be there
    ForCreate, // the file may be missing; a new name is given in upper case
};

struct HostPath {
    std::string path;       // the host path to hand to the system
    std::uint16_t code = 0; // 0, or the DOS code of the failed lookup (2 or 3)
    bool exists = false;    // an entry of that name was found
};

HostPath resolveDosPath(std::string_view dosName, Lookup lookup);

// The folder the environment maps a drive letter onto, or empty when unmapped.
std::string driveFolder(char driveLetter);

// ASCII-only case folding, as DOS compares names.
bool sameNameIgnoringCase(std::string_view a, std::string_view b);

} // namespace mvx
