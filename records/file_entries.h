// A file's entry as the folder holds it (a final link not followed), and replacing one entry by
// another, for the tools that put a new file in an old one's place.
#pragma once

#include "system_calls.h"

#include <cstdint>
#include <optional>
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
    sys::EntryKind kind = sys::EntryKind::None;
};

// What an entry is, as a line names it: "a symbolic link", "a named pipe (FIFO)", "a socket",
// "a character device", "a block device", "a folder", "a plain file", or "no plain file" for a
// kind this host has beyond those.
const char* describeEntryKind(sys::EntryKind kind);

// A name that an open of the record layer refused for what its entry is, not for its marks: a
// link where the open may write, or a folder, pipe, socket or device where it wants a file.
// Every such refusal latches 5 (access denied), DOS's answer for a name that is no file it may
// open (a folder, a volume label), so that a tool reports it as it reports a read-only mark.
struct RefusedEntry {
    std::string dosName;                         // the name as the tool gave it
    sys::EntryKind kind = sys::EntryKind::Other; // what is there (behind the link when throughLink)
    bool throughLink = false;                    // an open for reading followed a link to it
    bool operator==(const RefusedEntry&) const = default;
};

// "USERS is a named pipe (FIFO)", "USERS is a symbolic link", "USERS is a symbolic link to a
// folder": the reason of a tool's one line.
std::string describeRefusal(const RefusedEntry& refused);

// The refusal of the latest open by the record layer (RecordFile's opens, checkWritable,
// askWritableWithoutOpening, the board lock's); empty when that open refused no entry for what it
// is. A tool asks right after an operation that failed with 5, to tell such a name from a file
// marked read-only (lastNameClash tells two spellings).
const std::optional<RefusedEntry>& lastRefusedEntry();

// For the record layer's own opens: each starts by forgetting the latest refusal; a refusal
// latches 5 and is kept for lastRefusedEntry.
void forgetRefusedEntry();
void refuseEntry(std::string_view dosName, sys::EntryKind kind, bool throughLink = false);
// After an open of hostPath failed: when the error is the host's refusal of what is not a plain
// file, notes what is there now (followed as the open followed it); latches the error's code.
void latchOpenFailure(std::string_view dosName, const std::string& hostPath, bool followed,
                      sys::HostError error);

// Whether a new file that this user makes can be given the owner and group of the existing file
// dosName, as its replacement must keep them: root can; another user only when the file is its
// own and the group one of its groups. A file that is not there has nothing to keep. When the
// facts cannot be read, keepable is false, reason empty and the code latched.
struct OwnershipCheck {
    bool keepable = true;
    // Why not, in a line's words: "USERS belongs to bbs, and a file made by alice cannot be given
    // another owner (run as root or as bbs)".
    std::string reason;
};
OwnershipCheck checkOwnershipKeepable(std::string_view dosName);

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
void askWritableWithoutOpening(std::string_view dosName);

// Whether the existing file could be opened for writing: a file the system
// will not let anyone change (immutable, append-only) is found before it is
// replaced, not halfway. Latches the code when it cannot.
void checkWritable(std::string_view dosName);

} // namespace mvx
