// The replacement journal: the list of temporary files that are to take their targets' names.
//
// Its being on disk, whole and valid, is the commit point of a packing run:
// before it, the old USERS, USERINDX and EMAIL stand and the temporaries can
// be thrown away; from it on, the temporaries are complete and flushed, and
// whoever finds the journal finishes the renames. Paths are absolute host
// paths, so that the journal means the same files whatever the current
// directory of the run that finds it.
#pragma once

#include "step_status.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace mvx {

struct Replacement {
    std::string temporary; // absolute host path
    std::string target;    // absolute host path
};

std::vector<std::uint8_t> encodeJournal(const std::vector<Replacement>& replacements);
// Empty when the bytes are not a whole, valid journal (torn, garbage, foreign).
std::optional<std::vector<Replacement>> decodeJournal(std::span<const std::uint8_t> bytes);

// The absolute host path a DOS-style name stands for, existing or to be created.
bool hostPathOf(const std::string& dosName, std::string& hostPath, StepFailure& failure);

enum class JournalState : std::uint8_t {
    Absent,  // no journal: no replacement is under way
    Invalid, // a journal that never became whole: the commit point was not reached
    Valid,   // a replacement is to be finished
    Unread,  // the journal could not be read: nothing may be decided
};

JournalState readJournal(const std::string& dosName, std::vector<Replacement>& replacements,
                         StepFailure& failure);

// Writes, flushes and closes the journal, then flushes its folder.
bool writeJournal(const std::string& dosName, const std::vector<Replacement>& replacements,
                  StepFailure& failure);

// Renames each temporary over its target, then flushes the targets' folders.
// May be repeated after an interruption: a temporary already gone was
// renamed before.
bool carryOutReplacements(const std::vector<Replacement>& replacements, StepFailure& failure);

// Erases a leftover temporary or journal; answers false (failure filled)
// unless it is gone afterwards.
bool eraseLeftover(const std::string& dosName, StepFailure& failure);

// Erases the journal (gone already counts as done) and flushes its folder.
bool removeJournal(const std::string& dosName, StepFailure& failure);

} // namespace mvx
