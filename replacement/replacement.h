// Carrying out a journal: which temporary replaces which file, where the old and the packed
// copies of each file stand, and the steps that finish the replacement or undo it.
//
// A replacement never stops halfway. Once the journal is on disk, each old
// file is first given a second name, its backup (USERS.SLB beside USERS), so
// that it stays reachable; then every temporary is renamed over its file; and
// only when all of them are in place are the backups and the journal removed.
// A rename refused on the way, or a start that finds the packed copy of some
// file gone, undoes the renames already made from the backups: the board is
// then the old set or the new one, never a mix in which mail names the wrong
// users. Each step is decided from where the contents stand (the journal's
// fingerprints against the files), so a kill at any moment settles the same
// way at the next start.
#pragma once

#include "board_file_names.h"
#include "replacement_journal.h"
#include "step_status.h"

#include <string>
#include <vector>

namespace mvx {

namespace program {
class Run;
} // namespace program

struct ReplacementNames {
    BoardFile file;
    std::string temporary; // the packed copy, until it is renamed over target
    std::string target;    // the board's file
    std::string backup;    // the old file's second name while the replacement is under way
};

// The board's name of a journal's file: "USERS", "USERINDX", "EMAIL".
const char* titleOf(BoardFile file);

// The names of a journal's file in the folders of this run.
ReplacementNames namesOf(BoardFile file, const UserFileNames& names, const MailNames& mail);

// Where one file's old and packed contents stand.
struct FileState {
    ReplacementNames names;
    bool oldExisted = true; // the board had the file (it may have had no USERINDX)
    bool targetIsOld = false;
    bool targetIsNew = false;
    bool temporaryIsNew = false;
    bool backupIsOld = false;

    bool newReachable() const { return targetIsNew || temporaryIsNew; }
    bool oldReachable() const { return !oldExisted || targetIsOld || backupIsOld; }
};

// The files of a run right after its journal is written: each old file at
// its name, each packed copy in its temporary.
std::vector<FileState> freshReplacement(const Journal& journal, const UserFileNames& names,
                                        const MailNames& mail);

struct SettlingPlan {
    enum class Way : std::uint8_t {
        Finish, // every packed copy is there: put them all in place
        Undo,   // some packed copy is gone, or cannot be put in place: the old files come back
        Stop,   // the files are not as recorded: nothing may be renamed
    };
    Way way = Way::Stop;
    std::vector<FileState> files;
    std::vector<std::string> conflicts; // one line per file that is not as recorded (Stop)
    std::string undoReason;             // why the replacement is undone (Undo)
};

// Compares every file of the journal, its temporary and its backup with the
// fingerprints, changing nothing, and decides the way. Answers false
// (failure filled) when a file could not be read.
[[nodiscard]] bool planSettling(const Journal& journal, const UserFileNames& names,
                                const MailNames& mail, SettlingPlan& plan,
                                program::StepFailure& failure);

enum class ReplacementEnd : std::uint8_t {
    Finished,   // the packed files are in place, the backups and the journal gone
    Undone,     // the old files are back in place, the temporaries and the journal gone
    Unfinished, // a step failed and could not be undone: the journal stays for the next start
};

// Puts every packed copy in place, keeping the old files as backups until all
// are, then removes the backups and the journal. When a step fails, the
// renames already made are undone; failure tells the step that failed first.
// Each rename is noted in run's report as a change of the board.
[[nodiscard]] ReplacementEnd finishReplacement(program::Run& run, std::vector<FileState>& files,
                                               const std::string& journalName,
                                               program::StepFailure& failure);

// Brings every old file back to its name, then removes the temporaries, the
// backups and the journal.
[[nodiscard]] ReplacementEnd undoReplacement(program::Run& run, std::vector<FileState>& files,
                                             const std::string& journalName,
                                             program::StepFailure& failure);

// Why a file of the board could not be replaced by a rename in its folder,
// found by looking; empty when nothing stands in the way. A disk that fails
// while asked fills failure.
std::string obstacleToReplacement(const std::string& what, const std::string& dosName,
                                  program::StepFailure& failure);

} // namespace mvx
