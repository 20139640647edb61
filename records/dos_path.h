// Finding a DOS-style file name on the host's case-sensitive file system.
//
// Backslash and slash both separate; each component is matched against the
// directory's entries without regard to case, an entry spelt exactly as asked
// winning; a trailing dot stands for an empty extension ("users." finds
// USERS, never users.dat, and is spelt exactly as "users"); a drive letter X:
// maps to the folder named by the environment variable MORVALUX_DRIVE_X, and
// an unmapped drive is "path not found". A name that is not found is made in
// upper case, as DOS stores names.
//
// On Windows the names are the host's own: an unmapped drive letter is the
// host's drive of that letter, backslashes are its separators, and its file
// system ignores case itself, so the lookup meets no two spellings there.
//
// When two or more entries match a component without regard to case and none
// is spelt as asked, the lookup picks none: it fails with 5 (access denied)
// and tells which two matched, so that every tool refuses such a name alike
// instead of each taking whichever entry it meets first.
//
// The common case, a name spelt as the board spells it, costs one stat per
// component. A spelling not found as asked is looked for in the folder's
// index of names without regard to case (folder_names.h): the first such
// lookup in a folder lists it; every later one in the run costs no more than
// the stat that missed and the stat of the entry found, whatever the size of
// the folder.
//
// The tools hold their board locks while the index is used, and the index
// follows every name the record layer makes, renames or removes. What someone
// else does to a folder during a run is not seen, save that an entry the
// index holds which the lookup then does not find has the folder listed
// afresh: a lookup never takes an entry that is not there. A name another
// hand adds after the listing, in a spelling other than the one asked, is
// missed (not found, or made anew in upper case); a second spelling it adds
// beside the entry found is not seen, so the run keeps to that entry; and two
// spellings the index holds are refused even after one has gone. Each is the
// answer a run started a moment earlier would have given for the whole run.
#pragma once

#include "system_calls.h"

#include <cstdint>
#include <optional>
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

// Two entries of one folder that a component matched, neither spelt as asked.
struct NameClash {
    std::string asked; // the component as asked, its trailing dots left off
    std::string first; // the two entries' names on disk, in byte order
    std::string second;
    bool operator==(const NameClash&) const = default;
};

// "USERS matches both Users and users", for the line a tool refuses with.
std::string describeClash(const NameClash& clash);

struct HostPath {
    std::string path;               // the host path to hand to the system
    std::uint16_t code = 0;         // 0, or the DOS code of the failed lookup
    sys::PathFacts facts;           // the entry's facts; facts.exists when one was found
    std::optional<NameClash> clash; // why the lookup failed with 5, when it was two spellings
};

// dosName is the board's bytes (code page 437): a name read from a board's file, or one typed
// and turned into those bytes (cp437::boardName). The path found is the host's spelling (UTF-8,
// which the Windows seam turns into UTF-16); see foldedNameByte for the case of letters above
// ASCII.
HostPath resolveDosPath(std::string_view dosName, Lookup lookup,
                        FinalLink finalLink = FinalLink::Followed);

// The same lookup, a relative dosName starting in hostFolder, a folder spelt as the host spells
// it (a typed folder), which is taken as it is.
HostPath resolveDosPathIn(const std::string& hostFolder, std::string_view dosName, Lookup lookup,
                          FinalLink finalLink = FinalLink::Followed);

// The clash met by the latest lookup, by any record-file operation included;
// empty when that lookup met none. A tool asks right after an operation that
// failed with 5, to tell two spellings from a file marked read-only.
const std::optional<NameClash>& lastNameClash();

// The drive letter a DOS-style name starts with, in upper case, or 0.
char driveLetterOf(std::string_view dosName);

// Whether two DOS-style names start with two different drive letters: two
// drives may map onto one host file system, but DOS moves nothing between them.
bool onDifferentDrives(std::string_view first, std::string_view second);

// The folder the environment maps a drive letter onto, or empty when unmapped.
std::string driveFolder(char driveLetter);

// Whether a drive letter names no folder at all: no MORVALUX_DRIVE_X is set,
// and on Windows the host has no drive of that letter either.
bool driveUnmapped(char driveLetter);

// What the operator does about an unmapped drive, for the line that names it:
// "set MORVALUX_DRIVE_D"; on Windows, where the host's own drives are used,
// mapping the drive as that host does ("subst D: C:\boards\main" or "net use").
std::string driveMappingAdvice(char driveLetter);

// A byte of a host name (UTF-8) in upper case, as names are compared, given the byte before it
// ('\0' at the start): ASCII letters, and the letters of code page 437 that it holds in both
// cases (o-umlaut and O-umlaut, ...), as DOS upper-cases names. A letter whose capital code page
// 437 lacks (a-acute) keeps its case, as does every other character: it matches only itself.
unsigned char foldedNameByte(char previous, char c);

// Whether two host names are the same without regard to case, by foldedNameByte.
bool sameNameIgnoringCase(std::string_view a, std::string_view b);

} // namespace mvx
