// The fingerprint checks of a settling and the renames of a replacement.
#include "replacement.h"

#include "dos_path.h"
#include "file_entries.h"
#include "io_status.h"
#include "record_file.h"

#include <algorithm>

namespace mvx {
namespace {

// A file SLIMROLL would rename: a plain file or nothing; a link or a folder
// in its place was put there by someone else.
bool plainOrAbsent(const std::string& dosName, std::vector<std::string>& conflicts) {
    const EntryFacts facts = entryFactsOf(dosName);
    // A failed lookup also passes as true here; planSettling then fingerprints the same file and
    // stops there if it cannot be read.
    if (facts.code == 0 && facts.exists && !facts.isPlainFile) {
        conflicts.push_back(dosName + " is " +
                            (facts.isLink ? "a symbolic link" : "not a plain file") +
                            " now; SLIMROLL renames only the plain files it made.");
        return false;
    }
    return true;
}

// Gives the key by which carryOutRenames tells folders apart: "/bbs/USERS" gives "/bbs", and
// "/USERS" gives "/" rather than an empty string.
std::string hostFolderOf(const std::string& dosName) {
    const std::string host = resolveDosPath(dosName, Lookup::ForCreate).path;
    const std::size_t slash = host.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : host.substr(0, slash);
}

} // namespace

ReplacementNames namesOf(BoardFile file, const UserFileNames& names, const MailNames& mail) {
    switch (file) {
    case BoardFile::Users:
        return {file, names.usersTemp, names.usersPath};
    case BoardFile::UserIndex:
        return {file, names.indexTemp, names.indexPath};
    case BoardFile::Email:
        break;
    }
    return {file, mail.emailTemp, mail.email};
}

// True does not mean the plan is free of conflicts: the caller must look at plan.conflicts before
// carrying out plan.renames. On false the plan may be half filled.
bool planSettling(const Journal& journal, const UserFileNames& names, const MailNames& mail,
                  SettlingPlan& plan, StepFailure& failure) {
    plan = SettlingPlan{};
    for (const JournalEntry& entry : journal.entries) {
        const ReplacementNames pair = namesOf(entry.file, names, mail);
        // The || stops at a bad temporary, so an entry adds at most one conflict line. The loop
        // then goes on, so that one pass collects the conflicts of all entries.
        if (!plainOrAbsent(pair.temporary, plan.conflicts) ||
            !plainOrAbsent(pair.target, plan.conflicts))
            continue;
        Fingerprint temporary;
        Fingerprint target;
        if (!fingerprintOf(pair.temporary, temporary, failure) ||
            !fingerprintOf(pair.target, target, failure))
            return false;
        // Without a temporary there is nothing to rename. A target with the temporary's recorded
        // fingerprint shows that the rename was already made.
        if (!temporary.exists) {
            if (target != entry.temporary)
                plan.conflicts.push_back(pair.temporary + " is gone, and " + pair.target +
                                         " is not the packed copy it held.");
            continue;
        }
        if (temporary != entry.temporary) {
            plan.conflicts.push_back(pair.temporary +
                                     " is not the packed copy the interrupted run made.");
            continue;
        }
        // Say the journal records old file A and packed copy B. A target holding A is still to be
        // replaced, one holding B loses nothing by it, and one holding C was written since and
        // must stay.
        if (target != entry.oldTarget && target != entry.temporary) {
            plan.conflicts.push_back(pair.target +
                                     " changed after the interrupted run copied it; replacing "
                                     "it would lose those changes.");
            continue;
        }
        plan.renames.push_back(pair);
    }
    return true;
}

bool carryOutRenames(const std::vector<ReplacementNames>& renames, StepFailure& failure) {
    std::vector<std::string> folders;
    std::vector<std::string> folderNames;
    for (const ReplacementNames& pair : renames) {
        // rename() puts the new file in the old one's place in one step, so
        // the target name always stands for a whole file.
        replaceEntry(pair.temporary, pair.target);
        if (!stepSucceeded(failure, "rename", pair.temporary))
            return false;
        const std::string folder = hostFolderOf(pair.target);
        // Targets are grouped by host folder, but syncFolderOf takes a file's name, so the first
        // target found in a folder stands for it. USERS and USERINDX in one folder cost one flush.
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
            folders.push_back(folder);
            folderNames.push_back(pair.target);
        }
    }
    // A failed rename returns before this loop, leaving the renames before it made but their
    // folders not yet flushed.
    for (const std::string& name : folderNames) {
        syncFolderOf(name);
        if (!stepSucceeded(failure, "flush the folder of", name))
            return false;
    }
    return true;
}

} // namespace mvx
