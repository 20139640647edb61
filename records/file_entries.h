// A file's entry as the folder holds it (a final link not followed), and replacing one entry by
// another, for the tools that put a new file in an old one's place.
#pragma once

#include "system_calls.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace mvx {

struct EntryFacts {
    std::uint16_t code = 0;   // 0, or the DOS code of a failed lookup (3: no such folder)
    bool exists = false;      // an entry of that name is in the folder
    bool isLink = false;      // a symbolic link, whatever it points at
    bool isFolder = false;    // a folder (not through a link)
    bool isPlainFile = false; // a regular file (not through a link)
    bool markedReadOnly = false;
    std::uint64_t size = 0;
    std::string hostPath; // where the entry is, or would be made
};

// Facts of the entry a DOS-style name stands for; a missing entry in an
// existing folder is exists = false with code 0.
EntryFacts entryFactsOf(std::string_view dosName);

// Gives the entry named from the name to in one step, replacing an entry of
// that name (the folder then holds either the old file or the new one, never
// neither). Latches the system's code on failure.
void replaceEntry(std::string_view fromDosName, std::string_view toDosName);

// Removes the entry itself (a link, never what it points at), whatever its
// read-only mark: for names the tool made itself. Latches the code on failure.
void removeEntry(std::string_view dosName);

// The identity, size and times of the entry (a final link not followed), to
// tell later whether it was written to or replaced. Latches the code on failure.
sys::FileStamp stampOfEntry(std::string_view dosName);

// Gives the existing file a second name beside it (a hard link), never through
// a link of the new name. Latches the code on failure; a file system that
// keeps one name per file fails it too.
void linkEntry(std::string_view existingDosName, std::string_view newDosName);

// What would keep the file (which may be missing) from being replaced by a
// rename in its folder, or given a second name there, found by looking.
// Latches the code when the disk cannot be asked (None is answered then).
sys::ReplaceObstacle obstacleToReplacing(std::string_view dosName);

// The words for an obstacle, to follow the file's name: "is on a file system
// mounted read-only".
const char* describeObstacle(sys::ReplaceObstacle obstacle);

// The same question asked without opening the file: for a look that changes
// nothing (a preview, the board checker).
void askWritable(std::string_view dosName);

// Whether the existing file could be opened for writing: a file the system
// will not let anyone change (immutable, append-only) is found before it is
// replaced, not halfway. Latches the code when it cannot.
void checkWritable(std::string_view dosName);

} // namespace mvx
