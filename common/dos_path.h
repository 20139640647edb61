// Finding a DOS-style file name on the host's case-sensitive file system.
//
// Backslash and slash both separate; each component is matched against the
// directory's entries without regard to case, an exact match winning; a
// trailing dot stands for an empty extension ("users." finds USERS, never
// users.dat); a drive letter X: maps to the folder named by the environment
// variable MORVALUX_DRIVE_X, and an unmapped drive is "path not found". A name
// that is not found is made in upper case, as DOS stores names.
//
// The common case costs one stat per component (the name as written, then in
// upper and in lower case); only a name found in none of those spellings
// makes the folder be listed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace mvx {

enum class Lookup : std::uint8_t {
    Existing,  // the file must be there
    ForCreate, // the file may be missing; a new name is given in upper case
};

struct HostPath {
    std::string path;       // the host path to hand to the system
    std::uint16_t code = 0; // 0, or the DOS code of the failed lookup
    bool exists = false;    // an entry of that name was found
    struct stat info {};    // the entry's status, when it exists
};

HostPath resolveDosPath(std::string_view dosName, Lookup lookup);

// The drive letter a DOS-style name starts with, in upper case, or 0.
char driveLetterOf(std::string_view dosName);

// The folder the environment maps a drive letter onto, or empty when unmapped.
std::string driveFolder(char driveLetter);

// ASCII-only case folding, as DOS compares names.
bool sameNameIgnoringCase(std::string_view a, std::string_view b);

} // namespace mvx
