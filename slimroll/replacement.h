// Carrying out a journal: which temporary replaces which file, the check of every file against
// its fingerprints, and the renames.
#pragma once

#include "replacement_journal.h"
#include "slimroll_paths.h"
#include "step_status.h"

#include <string>
#include <vector>

namespace mvx {

struct ReplacementNames {
    BoardFile file;
    std::string temporary;
    std::string target;
};

// The names of a journal's files in the folders of this run.
ReplacementNames namesOf(BoardFile file, const UserFileNames& names, const MailNames& mail);

struct SettlingPlan {
    std::vector<ReplacementNames> renames; // in journal order; ones already done left out
    std::vector<std::string> conflicts;    // one line per file that is not as recorded
};

// Compares every file of the journal with its fingerprints, changing
// nothing. A rename is planned only when the temporary is exactly the one
// recorded and the target is the recorded old file or already the
// temporary's contents; a missing temporary counts as renamed only when the
// target holds exactly what it held. Answers false (failure filled) when a
// file could not be read.
bool planSettling(const Journal& journal, const UserFileNames& names, const MailNames& mail,
                  SettlingPlan& plan, StepFailure& failure);

// Renames each temporary over its target, in order, then flushes the folders.
bool carryOutRenames(const std::vector<ReplacementNames>& renames, StepFailure& failure);

} // namespace mvx
