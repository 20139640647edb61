// The replacement journal: which of USERS, USERINDX and EMAIL are to be replaced by their
// temporaries, and the fingerprints that tell whether the files are still the ones the run saw.
//
// Its being on disk, whole and valid, is the commit point of a packing run:
// before it, the old USERS, USERINDX and EMAIL stand and the temporaries can
// be thrown away; from it on, the temporaries are complete and flushed, and
// whoever finds the journal finishes the renames. The journal names no path:
// it stands beside USERS, and the files it replaces are the three fixed ones
// in the folder of USERS and in the e-mail folder the configuration names, so
// a copied or moved board settles itself and nothing else. The configuration
// text of the e-mail folder is kept, to be sure it still means the same.
#pragma once

#include "fingerprint.h"
#include "step_status.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace mvx {

enum class BoardFile : std::uint8_t { Users = 1, UserIndex = 2, Email = 3 };

struct JournalEntry {
    BoardFile file = BoardFile::Users;
    Fingerprint oldTarget; // the file as the run found it (exists = false: there was none)
    Fingerprint temporary; // the replacement as the run made it
};

struct Journal {
    std::string emailDir; // as CONFIG.BBS gave it
    std::vector<JournalEntry> entries;
    // How the fingerprints were made: by this version's scheme when written,
    // by the writer's when read.
    FingerprintScheme scheme = FingerprintScheme::FourLanes;
};

std::vector<std::uint8_t> encodeJournal(const Journal& journal);

enum class JournalState : std::uint8_t {
    Absent,  // no journal: no replacement is under way
    Torn,    // a journal that never became whole: the commit point was not reached
    Valid,   // a replacement is to be finished
    Foreign, // whole, but not one this program writes (another version, or planted)
    Unread,  // the journal could not be read: nothing may be decided
};

// Torn, Foreign or Valid (with journal filled) for the bytes of a journal file.
[[nodiscard]] JournalState decodeJournal(std::span<const std::uint8_t> bytes, Journal& journal);

// Reads the journal without following a link; a journal that is not a plain
// file is Foreign.
[[nodiscard]] JournalState readJournal(const std::string& dosName, Journal& journal,
                                       program::StepFailure& failure);

// Writes the journal as a new file (a leftover entry of the name is removed
// first), flushes and closes it, then flushes its folder.
[[nodiscard]] bool writeJournal(const std::string& dosName, const Journal& journal,
                                program::StepFailure& failure);

// Removes a leftover temporary or journal by its entry, never through a link;
// answers false (failure filled) unless it is gone afterwards.
[[nodiscard]] bool eraseLeftover(const std::string& dosName, program::StepFailure& failure);

// Erases the journal (gone already counts as done) and flushes its folder.
[[nodiscard]] bool removeJournal(const std::string& dosName, program::StepFailure& failure);

} // namespace mvx
