// Where a replacement's files stand, and the steps that finish or undo it.
#include "replacement.h"

#include "dos_path.h"
#include "file_entries.h"
#include "fingerprint.h"
#include "io_status.h"
#include "record_file.h"
#include "run.h"

#include <algorithm>

namespace mvx {
namespace {

// A file SLIMROLL would rename: a plain file or nothing; a link or a folder
// in its place was put there by someone else.
bool plainOrAbsent(const std::string& dosName, std::vector<std::string>& conflicts) {
    const EntryFacts facts = entryFactsOf(dosName);
    if (facts.code == 0 && facts.exists && !facts.isPlainFile) {
        conflicts.push_back(dosName + " is " +
                            (facts.isLink ? "a symbolic link" : "not a plain file") +
                            " now; SLIMROLL renames only the plain files it made.");
        return false;
    }
    return true;
}

std::string hostFolderOf(const std::string& dosName) {
    const std::string host = resolveDosPath(dosName, Lookup::ForCreate).path;
    const std::size_t slash = host.find_last_of("/\\");
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : host.substr(0, slash);
}

// Flushes each folder that holds a target once (but the one left out, whose
// flush comes with the journal's removal), so that the names changed so far
// are on the disk before the next step relies on them.
bool flushFolders(const std::vector<FileState>& files, const std::string& leftOut,
                  program::StepFailure& failure) {
    std::vector<std::string> folders{leftOut};
    for (const FileState& file : files) {
        const std::string folder = hostFolderOf(file.names.target);
        if (std::find(folders.begin(), folders.end(), folder) != folders.end())
            continue;
        folders.push_back(folder);
        syncFolderOf(file.names.target);
        if (!program::stepSucceeded(failure, "flush the folder of", file.names.target))
            return false;
    }
    return true;
}

// The old file's second name. A file system that keeps one name per file
// gets the old file moved to the backup name instead: the target name is then
// empty until its packed copy arrives, which the journal covers.
bool keepBackup(FileState& file, program::StepFailure& failure) {
    linkEntry(file.names.target, file.names.backup);
    if (takeIoStatus() == 0) {
        file.backupIsOld = true;
        return true;
    }
    RecordFile old;
    old.setWholeName(file.names.target);
    old.renameTo(file.names.backup); // never over an entry of that name
    if (!program::stepSucceeded(failure, "rename", file.names.target))
        return false;
    file.backupIsOld = true;
    file.targetIsOld = false;
    return true;
}

// Removes what is left of the replacement once every target holds the set
// that stays, then the journal, whose going ends the replacement. No flush is
// needed between the steps before: a folder's names reach the disk together
// at its flush, so a power cut leaves each folder as it was before the
// replacement began or as it is now, and the journal, removed last, settles
// either. The other folders are flushed before the journal's folder, whose
// flush makes the journal's going durable with its own renames.
bool clearAway(std::vector<FileState>& files, const std::string& journalName,
               program::StepFailure& failure) {
    for (FileState& file : files) {
        if (file.temporaryIsNew || entryFactsOf(file.names.temporary).exists) {
            if (!eraseLeftover(file.names.temporary, failure))
                return false;
            file.temporaryIsNew = false;
        }
        if (file.backupIsOld) {
            if (!eraseLeftover(file.names.backup, failure))
                return false;
            file.backupIsOld = false;
        }
    }
    return flushFolders(files, hostFolderOf(journalName), failure) &&
           removeJournal(journalName, failure);
}

// An obstacle of the folder itself, which no rename or removal there gets past.
bool blocksTheFolder(sys::ReplaceObstacle obstacle) {
    switch (obstacle) {
    case sys::ReplaceObstacle::ReadOnlyFileSystem:
    case sys::ReplaceObstacle::FolderNotWritable:
    case sys::ReplaceObstacle::FolderAppendOnly:
    case sys::ReplaceObstacle::FolderImmutable:
    case sys::ReplaceObstacle::StickyFolder:
        return true;
    default:
        return false;
    }
}

} // namespace

const char* titleOf(BoardFile file) {
    switch (file) {
    case BoardFile::Users:
        return "USERS";
    case BoardFile::UserIndex:
        return "USERINDX";
    case BoardFile::Email:
        break;
    }
    return "EMAIL";
}

ReplacementNames namesOf(BoardFile file, const UserFileNames& names, const MailNames& mail) {
    switch (file) {
    case BoardFile::Users:
        return {file, names.usersTemp, names.usersPath, names.usersBackup};
    case BoardFile::UserIndex:
        return {file, names.indexTemp, names.indexPath, names.indexBackup};
    case BoardFile::Email:
        break;
    }
    return {file, mail.emailTemp, mail.email, mail.emailBackup};
}

std::vector<FileState> freshReplacement(const Journal& journal, const UserFileNames& names,
                                        const MailNames& mail) {
    std::vector<FileState> files;
    for (const JournalEntry& entry : journal.entries) {
        FileState file;
        file.names = namesOf(entry.file, names, mail);
        file.oldExisted = entry.oldTarget.exists;
        file.targetIsOld = true;
        file.targetIsNew = entry.oldTarget == entry.temporary;
        file.temporaryIsNew = true;
        files.push_back(file);
    }
    return files;
}

std::string obstacleToReplacement(const std::string& what, const std::string& dosName,
                                  program::StepFailure& failure) {
    const sys::ReplaceObstacle obstacle = obstacleToReplacing(dosName);
    if (const std::uint16_t code = takeIoStatus(); code != 0) {
        failure = {"look at", dosName, code};
        return {};
    }
    if (obstacle == sys::ReplaceObstacle::None)
        return {};
    return what + " (" + dosName + ") " + describeObstacle(obstacle) + ".";
}

bool planSettling(const Journal& journal, const UserFileNames& names, const MailNames& mail,
                  SettlingPlan& plan, program::StepFailure& failure) {
    plan = SettlingPlan{};
    for (const JournalEntry& entry : journal.entries) {
        const ReplacementNames pair = namesOf(entry.file, names, mail);
        if (!plainOrAbsent(pair.temporary, plan.conflicts) ||
            !plainOrAbsent(pair.target, plan.conflicts) ||
            !plainOrAbsent(pair.backup, plan.conflicts))
            continue;
        Fingerprint temporary;
        Fingerprint target;
        Fingerprint backup;
        if (!fingerprintOf(pair.temporary, temporary, failure, journal.scheme) ||
            !fingerprintOf(pair.target, target, failure, journal.scheme) ||
            !fingerprintOf(pair.backup, backup, failure, journal.scheme))
            return false;
        FileState file;
        file.names = pair;
        file.oldExisted = entry.oldTarget.exists;
        file.targetIsOld = target == entry.oldTarget;
        file.targetIsNew = target == entry.temporary;
        file.temporaryIsNew = temporary == entry.temporary;
        file.backupIsOld = entry.oldTarget.exists && backup == entry.oldTarget;
        if (target.exists && !file.targetIsOld && !file.targetIsNew)
            plan.conflicts.push_back(pair.target +
                                     " changed after the interrupted run copied it; replacing "
                                     "it would lose those changes.");
        else if (temporary.exists && !file.temporaryIsNew)
            plan.conflicts.push_back(pair.temporary +
                                     " is not the packed copy the interrupted run made.");
        else if (backup.exists && !file.backupIsOld)
            plan.conflicts.push_back(pair.backup +
                                     " is not the old file the interrupted run kept there.");
        else if (!file.newReachable() && !file.oldReachable())
            plan.conflicts.push_back("neither the old " + pair.target + " nor its packed copy " +
                                     pair.temporary + " is there any more.");
        plan.files.push_back(file);
    }
    if (!plan.conflicts.empty())
        return true;
    // A folder whose names may not change stops the finishing and the undoing
    // alike (each renames and removes names there): nothing is begun that
    // could not be ended.
    for (const FileState& file : plan.files) {
        const sys::ReplaceObstacle obstacle = obstacleToReplacing(file.names.target);
        if (const std::uint16_t code = takeIoStatus(); code != 0) {
            failure = {"look at", file.names.target, code};
            return false;
        }
        if (blocksTheFolder(obstacle)) {
            plan.conflicts.push_back(std::string(titleOf(file.names.file)) + " (" +
                                     file.names.target + ") " + describeObstacle(obstacle) +
                                     ": the replacement can be neither finished nor undone "
                                     "until that is put right.");
            return true;
        }
    }
    const auto all = [&](bool (FileState::*reachable)() const) {
        return std::all_of(plan.files.begin(), plan.files.end(),
                           [&](const FileState& file) { return (file.*reachable)(); });
    };
    const bool oldReachable = all(&FileState::oldReachable);
    if (all(&FileState::newReachable)) {
        for (const FileState& file : plan.files) {
            if (file.targetIsNew)
                continue;
            const std::string obstacle =
                obstacleToReplacement(titleOf(file.names.file), file.names.target, failure);
            if (failure.code != 0)
                return false;
            if (obstacle.empty())
                continue;
            if (!oldReachable) {
                plan.conflicts.push_back(obstacle);
                return true;
            }
            plan.way = SettlingPlan::Way::Undo;
            plan.undoReason = obstacle;
            return true;
        }
        plan.way = SettlingPlan::Way::Finish;
        return true;
    }
    const auto gone = std::find_if(plan.files.begin(), plan.files.end(),
                                   [](const FileState& file) { return !file.newReachable(); });
    if (!oldReachable) {
        const auto lost = std::find_if(plan.files.begin(), plan.files.end(),
                                       [](const FileState& file) { return !file.oldReachable(); });
        plan.conflicts.push_back(gone->names.temporary + " is gone, and the old " +
                                 lost->names.target +
                                 " is not kept either: the replacement can be neither finished "
                                 "nor undone.");
        return true;
    }
    plan.way = SettlingPlan::Way::Undo;
    plan.undoReason = gone->names.temporary + " is gone: the packed copy of " + gone->names.target +
                      " cannot be put in place.";
    return true;
}

ReplacementEnd finishReplacement(program::Run& run, std::vector<FileState>& files,
                                 const std::string& journalName, program::StepFailure& failure) {
    const auto undoAfter = [&]() {
        program::StepFailure undoFailure;
        return undoReplacement(run, files, journalName, undoFailure);
    };
    for (FileState& file : files)
        if (!file.targetIsNew && file.oldExisted && file.targetIsOld && !file.backupIsOld &&
            !keepBackup(file, failure))
            return undoAfter();
    for (FileState& file : files) {
        if (file.targetIsNew)
            continue;
        // rename() puts the new file in the old one's place in one step.
        replaceEntry(file.names.temporary, file.names.target);
        if (!program::stepSucceeded(failure, "rename", file.names.temporary))
            return undoAfter();
        run.noteBoardChanged();
        file.targetIsNew = true;
        file.targetIsOld = false;
        file.temporaryIsNew = false;
    }
    // Every packed copy is in place: from here on the replacement only goes forward.
    return clearAway(files, journalName, failure) ? ReplacementEnd::Finished
                                                  : ReplacementEnd::Unfinished;
}

ReplacementEnd undoReplacement(program::Run& run, std::vector<FileState>& files,
                               const std::string& journalName, program::StepFailure& failure) {
    for (FileState& file : files) {
        if (file.targetIsOld)
            continue;
        if (file.backupIsOld) {
            replaceEntry(file.names.backup, file.names.target);
            if (!program::stepSucceeded(failure, "rename", file.names.backup))
                return ReplacementEnd::Unfinished;
            run.noteBoardChanged();
            file.backupIsOld = false;
        } else if (!file.oldExisted) {
            // The board had no such file: the packed copy made it, and goes again.
            if (!eraseLeftover(file.names.target, failure))
                return ReplacementEnd::Unfinished;
        } else {
            failure = {"find the old copy of", file.names.target, 2};
            return ReplacementEnd::Unfinished;
        }
        file.targetIsOld = true;
        file.targetIsNew = false;
    }
    return clearAway(files, journalName, failure) ? ReplacementEnd::Undone
                                                  : ReplacementEnd::Unfinished;
}

} // namespace mvx
