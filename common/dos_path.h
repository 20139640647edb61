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

#include "system_calls.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace mvx {

enum class Lookup : std::uint8_t {
    Existing,  // the file must be there
    ForCreate, // the file may be missing; a new name is given in upper case
};

// Whether the facts of a name that ends in a symbolic link are the link's
// own or its target's. Folders on the way are always followed.
enum class FinalLink : std::uint8_t {
    Followed,    // a dangling link is not found
    NotFollowed, // the link itself is the entry found
};

struct HostPath {
    std::string path;       // the host path to hand to the system
    std::uint16_t code = 0; // 0, or the DOS code of the failed lookup
    sys::PathFacts facts;   // the entry's facts; facts.exists when one was found
};

HostPath resolveDosPath(std::string_view dosName, Lookup lookup,
                        FinalLink finalLink = FinalLink::Followed);

// The drive letter a DOS-style name starts with, in upper case, or 0.
char driveLetterOf(std::string_view dosName);

// The folder the environment maps a drive letter onto, or empty when unmapped.
std::string driveFolder(char driveLetter);

// ASCII-only case folding, as DOS compares names.
bool sameNameIgnoringCase(std::string_view a, std::string_view b);

} // namespace mvx
