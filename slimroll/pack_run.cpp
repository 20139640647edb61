// The packing pass and the committed replacement of USERS, USERINDX and EMAIL.
#include "pack_run.h"

#include "board_in_use.h"
#include "board_lock.h"
#include "break_key.h"
#include "common_lines.h"
#include "config_file.h"
#include "config_record.h"
#include "console.h"
#include "dos_error.h"
#include "email_record.h"
#include "exit_status.h"
#include "file_entries.h"
#include "fingerprint.h"
#include "io_status.h"
#include "mail_check.h"
#include "mail_map.h"
#include "pack_checks.h"
#include "pack_record.h"
#include "record_file.h"
#include "replacement.h"
#include "replacement_journal.h"
#include "run.h"
#include "slimroll.h"
#include "user_record.h"

#include <new>
#include <optional>
#include <string>
#include <vector>

namespace mvx::slimroll {
namespace {

constexpr const char* kRunAgain = "Run SLIMROLL again to finish.";
constexpr const char* kWrittenDuringRun =
    "was written to while SLIMROLL worked, so nothing was replaced: run SLIMROLL again with "
    "the board offline.";

// The one line of a run that a request to end found putting the packed files
// in place: it waited until they all stood.
std::string packedBeforeEnding(const char* ending) {
    std::string line = std::string(ending) + " came during the replacement: the pack was "
                                             "completed first.";
    if (line[0] >= 'a' && line[0] <= 'z')
        line[0] = static_cast<char>(line[0] - 'a' + 'A');
    return line;
}

// The files of one run. Until the replacement is committed, letting go of
// them (a failure, a refusal, the end of the program) leaves the board as it
// was found: every file closed, the temporaries gone. What cannot be erased
// now is erased at the next start.
class PackFiles {
public:
    PackFiles() = default;
    PackFiles(const PackFiles&) = delete;
    PackFiles& operator=(const PackFiles&) = delete;
    ~PackFiles() {
        if (committed_)
            return;
        // Memory that ran out on the way here may run out again: what cannot be erased now is
        // a leftover of a run that never reached its journal, which the next start erases.
        try {
            abandon();
        } catch (const std::bad_alloc&) {
            takeIoStatus();
        }
    }

    void abandon() {
        for (RecordFile* file : {&users, &usersTemp, &indexTemp, &email, &emailTemp})
            if (file->state() == RecordFile::State::Open)
                file->close();
        // Best effort on the way out: a temporary left behind is a leftover
        // the next start erases.
        StepFailure ignored;
        for (const std::string& name : temporaries_)
            (void)eraseLeftover(name, ignored);
        temporaries_.clear();
        takeIoStatus();
    }
    void commit() { committed_ = true; }

    // A temporary is made new, never through a leftover entry of its name, and takes the owner,
    // group, mode and attributes of the file it replaces before anything is written to it.
    bool createTemporary(RecordFile& file, const std::string& name, const std::string& replaced,
                         std::uint16_t recordSize, StepFailure& failure) {
        if (!eraseLeftover(name, failure))
            return false;
        temporaries_.push_back(name);
        file.setWholeName(name);
        file.createNew(recordSize);
        if (!stepSucceeded(failure, "create", name))
            return false;
        file.copyAccessFrom(replaced);
        return stepSucceeded(failure, lines::copyAccessStep(), name);
    }

    RecordFile users;
    RecordFile usersTemp;
    RecordFile indexTemp;
    RecordFile email;
    RecordFile emailTemp;

private:
    std::vector<std::string> temporaries_; // names this run may have created
    bool committed_ = false;
};

struct Prints {
    FingerprintBuilder users;
    FingerprintBuilder usersTemp;
    FingerprintBuilder indexTemp;
    MailCopyTally mail;
};

int failBeforeCommit(program::Run& run, PackFiles& files, const StepFailure& failure) {
    files.abandon();
    run.reportFailure(failure, lines::kNothingChanged);
    return slimroll::kFailed;
}

void drawProgress(Console& console, std::int32_t originalTotal, std::int32_t newTotal) {
    console.moveCursor(1, console.cursorRow());
    console.write("Original user total: ");
    console.writeNumber(originalTotal);
    console.write("   New user total: ");
    console.writeNumber(newTotal);
    console.write("  ");
}

class HeldBreak {
public:
    HeldBreak() { holdBreak(true); }
    ~HeldBreak() { holdBreak(false); }
    HeldBreak(const HeldBreak&) = delete;
    HeldBreak& operator=(const HeldBreak&) = delete;
};

bool copyUsers(Console& console, PackFiles& files, const UserFileNames& names,
               std::uint64_t records, MailNumberMap& map, Prints& prints, PackCounts& counts,
               PackRecord* record, StepFailure& failure) {
    UserRecord user;
    // Record 0 belongs to no user: copied as it is, never counted.
    files.users.readRecord(user.bytes);
    if (!stepSucceeded(failure, "read", names.usersPath))
        return false;
    prints.users.add(user.bytes);
    files.usersTemp.writeRecord(user.bytes);
    if (!stepSucceeded(failure, "write", names.usersTemp))
        return false;
    prints.usersTemp.add(user.bytes);
    const UserIndexRecord index0 = indexRecordOf(user);
    files.indexTemp.writeRecord(index0.bytes);
    if (!stepSucceeded(failure, "write", names.indexTemp))
        return false;
    prints.indexTemp.add(index0.bytes);
    console.setColour(colour::kLightMagenta);

    // Wider than the board's 16-bit counters, so that a file of more than
    // 32,767 users is counted and numbered right.
    std::int32_t originalTotal = 0;
    std::int32_t newTotal = 0;
    for (std::uint64_t i = 1; i < records; ++i) {
        files.users.readRecord(user.bytes);
        if (!stepSucceeded(failure, "read", names.usersPath))
            return false;
        prints.users.add(user.bytes);
        ++originalTotal;
        if (!isDeleted(user)) {
            ++newTotal;
            files.usersTemp.writeRecord(user.bytes);
            if (!stepSucceeded(failure, "write", names.usersTemp))
                return false;
            prints.usersTemp.add(user.bytes);
            const UserIndexRecord index = indexRecordOf(user);
            files.indexTemp.writeRecord(index.bytes);
            if (!stepSucceeded(failure, "write", names.indexTemp))
                return false;
            prints.indexTemp.add(index.bytes);
            map.record(originalTotal, newTotal);
            if (record != nullptr && newTotal != originalTotal)
                recordMove(*record, originalTotal, newTotal, user);
        } else {
            map.drop(originalTotal);
            if (record != nullptr)
                recordDrop(*record, originalTotal, user);
        }
        // A break ends the run at the next console output; the files go
        // with the unwinding.
        drawProgress(console, originalTotal, newTotal);
    }
    counts.usersRead = originalTotal;
    counts.usersKept = newTotal;
    return true;
}

bool flushAndClose(RecordFile& file, const std::string& name, StepFailure& failure) {
    file.syncToDisk();
    if (!stepSucceeded(failure, "flush", name))
        return false;
    file.close();
    return stepSucceeded(failure, "close", name);
}

// The journal written, then the replacement it names: nothing when the packed
// files stand, else the status the run ends with, its line said.
std::optional<int> commitReplacement(program::Run& run, const UserFileNames& names,
                                     PackFiles& files, const Journal& journal,
                                     std::vector<FileState>& replacement, StepFailure& failure) {
    // From the journal on, the temporaries belong to it, and they stay even when the run is
    // let go while it is written (memory that runs out): the journal whole, torn or never
    // made tells the next start what they are, and it finishes or removes them.
    files.commit();
    if (!writeJournal(names.journal, journal, failure)) {
        // The journal must go before the temporaries it names: a journal
        // left whole with its temporaries gone would stop the next start.
        StepFailure journalFailure;
        if (!removeJournal(names.journal, journalFailure)) {
            files.commit();
            run.reportFailure(failure, kRunAgain);
            return slimroll::kUnfinished;
        }
        return failBeforeCommit(run, files, failure);
    }
    switch (finishReplacement(replacement, names.journal, failure)) {
    case ReplacementEnd::Finished:
        return std::nullopt;
    case ReplacementEnd::Undone: {
        const std::string putBack =
            std::string("The old user files are back in place. ") + lines::kNothingChanged;
        run.reportFailure(failure, putBack.c_str());
        return slimroll::kFailed;
    }
    case ReplacementEnd::Unfinished:
        run.reportFailure(failure, kRunAgain);
        return slimroll::kUnfinished;
    }
    return slimroll::kUnfinished;
}

} // namespace

int packUserFile(program::Run& run, const UserFileNames& names, BoardLock& emailLock,
                 PackCounts& counts, PackRecord* record) {
    Console& console = run.console();
    ConfigRecord config;
    if (const auto end = loadConfig(config, console, run.scripted()))
        return *end;

    PackFiles files;
    files.users.setName(names.usersPath);
    files.users.openExisting(UserRecord::kSize);
    // Also reports a short CONFIG.BBS: the run then ends silently, as USERS
    // that cannot be opened does.
    if (const std::uint16_t code = takeIoStatus(); code != 0) {
        // A link or a special file in USERS' place is refused, never packed through.
        if (lines::refusedAsNoPlainFile(lastRefusedEntry())) {
            const std::string refusal = lines::notAPlainFile(*lastRefusedEntry());
            files.abandon();
            return run.refuse(refusal, slimroll::kRefused);
        }
        counts.quietEnd = code == dos::kShortRead && files.users.state() == RecordFile::State::Open
                              ? PackCounts::QuietEnd::ConfigShort
                              : PackCounts::QuietEnd::UsersNotOpened;
        counts.quietCode = code;
        return slimroll::kDone;
    }

    StepFailure failure;
    // What was read is compared with what stands there just before the commit.
    const sys::FileStamp usersRead = files.users.stamp();
    if (!stepSucceeded(failure, "look at", names.usersPath))
        return failBeforeCommit(run, files, failure);
    const std::uint64_t size = files.users.sizeInBytes();
    if (!stepSucceeded(failure, "measure", names.usersPath))
        return failBeforeCommit(run, files, failure);
    const std::string configuredEmailDir = emailDir(config);
    const PackCheck check = checkBeforePacking(names, configuredEmailDir, size);
    if (check.kind == PackCheck::Kind::Refused) {
        files.abandon();
        return run.refuse(check.line, slimroll::kRefused);
    }
    if (check.kind == PackCheck::Kind::Failed)
        return failBeforeCommit(run, files, check.failure);
    const MailNames& mailFiles = *check.mail;
    const MailNames* mail = &mailFiles;
    const bool emailPresent = check.emailPresent;
    // The e-mail folder is known for sure only now, when CONFIG.BBS was not
    // readable at the start.
    // With no EMAIL there is nothing of the mail folder's to guard.
    if (emailPresent)
        if (const auto status = run.takeLock(emailLock, mail->emailLock)) {
            files.abandon();
            return *status;
        }

    // Packed under a program that holds them (a caller's session), the old files it writes
    // would be gone from their names: whatever it writes next is lost.
    if (const program::InUseLook inUse =
            program::lookForHolders(packedFiles(names, emailPresent ? mail : nullptr));
        !inUse.refusal.empty()) {
        files.abandon();
        return run.refuseInUse(inUse.refusal);
    }
    // What the pass needs is had before its first write, so that memory that runs out stops
    // the run before anything is changed.
    MailNumberMap map;
    Prints prints;
    if (!eraseLeftover(mail->emailTemp, failure) ||
        !files.createTemporary(files.usersTemp, names.usersTemp, names.usersPath, UserRecord::kSize,
                               failure))
        return failBeforeCommit(run, files, failure);
    sys::FileStamp emailRead;
    if (emailPresent) {
        files.email.setName(mail->email);
        files.email.openExisting(EmailRecord::kSize);
        if (!stepSucceeded(failure, "open", mail->email))
            return failBeforeCommit(run, files, failure);
        emailRead = files.email.stamp();
        if (!stepSucceeded(failure, "look at", mail->email))
            return failBeforeCommit(run, files, failure);
    }
    if (!files.createTemporary(files.indexTemp, names.indexTemp, names.indexPath,
                               UserIndexRecord::kSize, failure))
        return failBeforeCommit(run, files, failure);
    if (emailPresent && !files.createTemporary(files.emailTemp, mail->emailTemp, mail->email,
                                               EmailRecord::kSize, failure))
        return failBeforeCommit(run, files, failure);

    if (!copyUsers(console, files, names, size / UserRecord::kSize, map, prints, counts, record,
                   failure) ||
        !flushAndClose(files.usersTemp, names.usersTemp, failure) ||
        !flushAndClose(files.indexTemp, names.indexTemp, failure))
        return failBeforeCommit(run, files, failure);
    files.users.close();
    if (!stepSucceeded(failure, "close", names.usersPath))
        return failBeforeCommit(run, files, failure);
    if (emailPresent) {
        if (!copyRenumbered(files.email, mail->email, files.emailTemp, mail->emailTemp, map,
                            failure, &prints.mail) ||
            !flushAndClose(files.emailTemp, mail->emailTemp, failure))
            return failBeforeCommit(run, files, failure);
        files.email.close();
        if (!stepSucceeded(failure, "close", mail->email))
            return failBeforeCommit(run, files, failure);
    }
    // USERINDX is the one old file the pass does not read.
    Fingerprint oldIndex;
    if (!fingerprintOf(names.indexPath, oldIndex, failure))
        return failBeforeCommit(run, files, failure);
    // The temporaries' names need no flush of their own: USERS.TMP and
    // USERINDX.TMP reach the disk with the journal's folder, and a cut that
    // leaves the journal without EMAIL.TMP's name is undone by the next start,
    // the old files all standing.

    Journal journal{configuredEmailDir,
                    {{BoardFile::Users, prints.users.fingerprint(), prints.usersTemp.fingerprint()},
                     {BoardFile::UserIndex, oldIndex, prints.indexTemp.fingerprint()}}};
    if (emailPresent)
        journal.entries.push_back(
            {BoardFile::Email, prints.mail.from.fingerprint(), prints.mail.to.fingerprint()});
    std::vector<FileState> replacement = freshReplacement(journal, names, *mail);

    // A user or a mail added after the pass read its file would be lost with
    // the old file: a source written to meanwhile replaces nothing.
    std::vector<std::pair<std::string, sys::FileStamp>> sources{{names.usersPath, usersRead}};
    if (emailPresent)
        sources.emplace_back(mail->email, emailRead);
    for (const auto& [dosName, read] : sources) {
        const sys::FileStamp now = stampOfEntry(dosName);
        if (!stepSucceeded(failure, "look at", dosName))
            return failBeforeCommit(run, files, failure);
        if (now != read) {
            files.abandon();
            return run.refuse(dosName + " " + kWrittenDuringRun, exit_status::kBoardBusy);
        }
    }
    // Looked at again just before the commit: an obstacle that came since the
    // start is met now, not halfway through the renames.
    for (const FileState& file : replacement) {
        const std::string obstacle =
            obstacleToReplacement(titleOf(file.names.file), file.names.target, failure);
        if (failure.code != 0)
            return failBeforeCommit(run, files, failure);
        if (!obstacle.empty()) {
            files.abandon();
            return run.refuse(obstacle + " " + lines::kNothingChanged, slimroll::kRefused);
        }
    }

    // A break that came after the last progress line ends the run here,
    // before anything is replaced.
    if (breakPending())
        console.flush();
    std::optional<int> ended;
    {
        // The break and every other request to end wait from the journal to
        // its removal; a held one is acted on when the replacement has ended,
        // after one line that says how.
        const HeldBreak held;
        ended = commitReplacement(run, names, files, journal, replacement, failure);
        if (!ended && endingPending())
            run.sayReasonAfterStep(packedBeforeEnding(endingName()));
    }
    if (ended) {
        if (endingPending())
            console.flush();
        return *ended;
    }
    counts.mailRecords = prints.mail.records;
    counts.mailRenumbered = prints.mail.renumbered;
    counts.mailToDroppedUser = prints.mail.toNoUser;
    counts.mailToNoUser = prints.mail.namingNoUser;
    if (record != nullptr)
        recordMail(*record, counts, emailPresent, true);
    // A request to end held through the replacement is acted on now.
    console.flush();
    return slimroll::kDone;
}

} // namespace mvx::slimroll
