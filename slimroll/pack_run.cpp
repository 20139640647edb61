// The packing pass, for a run and its preview alike, and the committed replacement of USERS,
// USERINDX and EMAIL.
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
#include "record_sink.h"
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
        program::StepFailure ignored;
        for (const std::string& name : temporaries_)
            (void)eraseLeftover(name, ignored);
        temporaries_.clear();
        takeIoStatus();
    }
    void commit() { committed_ = true; }

    // A temporary is made new, never through a leftover entry of its name, and takes the owner,
    // group, mode and attributes of the file it replaces before anything is written to it.
    bool createTemporary(RecordFile& file, const std::string& name, const std::string& replaced,
                         std::uint16_t recordSize, program::StepFailure& failure) {
        if (!eraseLeftover(name, failure))
            return false;
        temporaries_.push_back(name);
        file.setWholeName(name);
        file.createNew(recordSize);
        if (!program::stepSucceeded(failure, "create", name))
            return false;
        file.copyAccessFrom(replaced);
        return program::stepSucceeded(failure, lines::copyAccessStep(), name);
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

// What the pass learnt of the board before its first write.
struct BoardFacts {
    std::string emailDir; // as CONFIG.BBS gives it
    std::uint64_t usersSize = 0;
    MailNames mail;
    bool emailPresent = false; // EMAIL is there to be renumbered
    sys::FileStamp usersRead;  // USERS and EMAIL as the pass read them
    sys::FileStamp emailRead;
};

// One pass of the pack. A preview is the same pass: it asks each question in a way that
// changes nothing, makes no temporary (its sinks write nowhere) and ends before the journal.
struct Pass {
    program::Run& run;
    const UserFileNames& names;
    PackCounts& counts;
    // The users dropped and moved and the mail renumbered; a preview's also lists its stops.
    PackRecord* record;
    PackFiles files;
    program::StepFailure failure;

    [[nodiscard]] bool previewing() const { return run.previewing(); }

    // A preview lists the stop of its pass, with the run's reason.
    void listStop(const std::string& line) {
        if (previewing())
            recordStep(*record, "stop", line);
    }
    // The pass ends before anything is replaced: its files are let go first.
    [[nodiscard]] int stop(const std::string& line, int status) {
        files.abandon();
        listStop(line);
        return run.refuse(line, status);
    }
    [[nodiscard]] int fail(const program::StepFailure& failed) {
        return stop(program::failureText(failed, lines::kNothingChanged), slimroll::kFailed);
    }
    [[nodiscard]] int fail() { return fail(failure); }
};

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

// Where the user pass puts USERS.TMP's and USERINDX.TMP's records.
struct UserSinks {
    RecordSink users;
    RecordSink index;
};

// One record of USERS read, and fed to its fingerprint.
bool readUser(Pass& pass, Prints& prints, UserRecord& user) {
    pass.files.users.readRecord(user.bytes);
    if (!program::stepSucceeded(pass.failure, "read", pass.names.usersPath))
        return false;
    prints.users.add(user.bytes);
    return true;
}

// A kept user's record and its index record put.
bool putUser(Pass& pass, UserSinks& sinks, Prints& prints, const UserRecord& user) {
    if (!sinks.users.put(user.bytes, pass.failure))
        return false;
    prints.usersTemp.add(user.bytes);
    const UserIndexRecord index = indexRecordOf(user);
    if (!sinks.index.put(index.bytes, pass.failure))
        return false;
    prints.indexTemp.add(index.bytes);
    return true;
}

bool copyUsers(Pass& pass, UserSinks& sinks, std::uint64_t records, MailNumberMap& map,
               Prints& prints) {
    UserRecord user;
    // Record 0 belongs to no user: copied as it is, never counted.
    if (!readUser(pass, prints, user) || !putUser(pass, sinks, prints, user))
        return false;
    // A preview draws nothing: it has no screen of its own.
    Console* const screen = pass.previewing() ? nullptr : &pass.run.console();
    if (screen != nullptr)
        screen->setColour(colour::kLightMagenta);

    // Wider than the board's 16-bit counters, so that a file of more than
    // 32,767 users is counted and numbered right.
    std::int32_t originalTotal = 0;
    std::int32_t newTotal = 0;
    for (std::uint64_t i = 1; i < records; ++i) {
        if (!readUser(pass, prints, user))
            return false;
        ++originalTotal;
        if (!isDeleted(user)) {
            ++newTotal;
            if (!putUser(pass, sinks, prints, user))
                return false;
            map.record(originalTotal, newTotal);
            if (pass.record != nullptr && newTotal != originalTotal)
                recordMove(*pass.record, originalTotal, newTotal, user);
        } else {
            map.drop(originalTotal);
            if (pass.record != nullptr)
                recordDrop(*pass.record, originalTotal, user);
        }
        // A break ends the run at the next console output; the files go
        // with the unwinding.
        if (screen != nullptr)
            drawProgress(*screen, originalTotal, newTotal);
    }
    pass.counts.usersRead = originalTotal;
    pass.counts.usersKept = newTotal;
    return true;
}

// CONFIG.BBS as the run opens it: loadConfig says why it cannot be. A preview asks how that
// open would go and reads it for reading only; a short one is latched as the run's read
// latches it, to be told at the open of USERS.
std::optional<int> openConfig(Pass& pass, ConfigRecord& config) {
    if (!pass.previewing())
        return loadConfig(config, pass.run);
    std::optional<NameClash> clash;
    std::optional<RefusedEntry> refused;
    if (const std::uint16_t code = probeConfigOpen(clash, refused); code != 0) {
        if (clash)
            return pass.stop(lines::twoSpellings(*clash), exit_status::kRefused);
        if (refused)
            return pass.stop(lines::notAPlainFile(*refused), exit_status::kRefused);
        return pass.stop(configUnopenedReason(code), kConfigMissingExitStatus);
    }
    if (!readConfigQuietly(config))
        latchIoStatus(dos::kShortRead);
    return std::nullopt;
}

// USERS opened for reading and writing, or, for a preview, the code that open would latch
// and then an open for reading only. The code of the open.
std::uint16_t openUsers(Pass& pass) {
    RecordFile& users = pass.files.users;
    users.setName(pass.names.usersPath);
    if (!pass.previewing()) {
        users.openExisting(UserRecord::kSize);
        return takeIoStatus();
    }
    if (const std::uint16_t code = probeOpenExisting(pass.names.usersPath); code != 0) {
        takeIoStatus();
        return code;
    }
    users.openReadOnly(UserRecord::kSize);
    return takeIoStatus();
}

// USERS opened, looked at and measured, then every check made before anything is created.
std::optional<int> checkBoard(Pass& pass, const ConfigRecord& config, BoardFacts& facts) {
    // Also reports a short CONFIG.BBS: the run then ends silently, as USERS
    // that cannot be opened does.
    if (const std::uint16_t code = openUsers(pass); code != 0) {
        // A link or a special file in USERS' place is refused, never packed through.
        if (lines::refusedAsNotAPlainFile(lastRefusedEntry()))
            return pass.stop(lines::notAPlainFile(*lastRefusedEntry()), slimroll::kRefused);
        pass.counts.quietEnd =
            code == dos::kShortRead && pass.files.users.state() == RecordFile::State::Open
                ? PackCounts::QuietEnd::ConfigShort
                : PackCounts::QuietEnd::UsersNotOpened;
        pass.counts.quietCode = code;
        return slimroll::kDone;
    }
    const std::string& usersPath = pass.names.usersPath;
    // What was read is compared with what stands there just before the commit.
    facts.usersRead = pass.files.users.stamp();
    if (!program::stepSucceeded(pass.failure, "look at", usersPath))
        return pass.fail();
    facts.usersSize = pass.files.users.sizeInBytes();
    if (!program::stepSucceeded(pass.failure, "measure", usersPath))
        return pass.fail();
    facts.emailDir = emailDir(config);
    const PackCheck check =
        checkBeforePacking(pass.names, facts.emailDir, facts.usersSize,
                           pass.previewing() ? askWritableWithoutOpening : checkWritable);
    if (check.kind == PackCheck::Kind::Refused)
        return pass.stop(check.line, slimroll::kRefused);
    if (check.kind == PackCheck::Kind::Failed)
        return pass.fail(check.failure);
    facts.mail = *check.mail;
    facts.emailPresent = check.emailPresent;
    return std::nullopt;
}

// The mail folder's lock, known for sure only now when CONFIG.BBS was not readable at the
// start (with no EMAIL there is nothing of the mail folder's to guard), and the other
// programs at work on the files the pack replaces.
std::optional<int> guardBoard(Pass& pass, BoardLock& emailLock, const BoardFacts& facts) {
    if (facts.emailPresent)
        if (const auto status = takeBoardLock(pass.run, emailLock, facts.mail.emailLock,
                                              pass.previewing() ? pass.record : nullptr)) {
            pass.files.abandon();
            return status;
        }
    // Packed under a program that holds them (a caller's session), the old files it writes
    // would be gone from their names: whatever it writes next is lost.
    const program::InUseLook inUse = program::lookForHolders(
        packedFiles(pass.names, facts.emailPresent ? &facts.mail : nullptr));
    if (!inUse.refusal.empty()) {
        pass.files.abandon();
        pass.listStop(inUse.refusal);
        return pass.run.refuseInUse(inUse.refusal);
    }
    if (inUse.partial && pass.previewing())
        recordStep(*pass.record, "note", lines::holdersUnseen());
    return std::nullopt;
}

// EMAIL opened as the pass reads it: for reading and writing in a run, for reading only in a
// preview; and looked at, for the comparison before the commit.
bool openEmail(Pass& pass, BoardFacts& facts) {
    RecordFile& email = pass.files.email;
    email.setName(facts.mail.email);
    if (pass.previewing())
        email.openReadOnly(EmailRecord::kSize);
    else
        email.openExisting(EmailRecord::kSize);
    if (!program::stepSucceeded(pass.failure, "open", facts.mail.email))
        return false;
    facts.emailRead = email.stamp();
    return program::stepSucceeded(pass.failure, "look at", facts.mail.email);
}

// The temporaries made, taking their old files' access, and EMAIL opened; what the pass
// needs is had before its first write, so that memory that runs out stops the run before
// anything is changed. A preview makes nothing: its sinks write nowhere.
bool openForPass(Pass& pass, BoardFacts& facts, UserSinks& users, RecordSink& mail) {
    PackFiles& files = pass.files;
    const UserFileNames& names = pass.names;
    if (pass.previewing())
        return !facts.emailPresent || openEmail(pass, facts);
    if (!eraseLeftover(facts.mail.emailTemp, pass.failure) ||
        !files.createTemporary(files.usersTemp, names.usersTemp, names.usersPath, UserRecord::kSize,
                               pass.failure) ||
        (facts.emailPresent && !openEmail(pass, facts)) ||
        !files.createTemporary(files.indexTemp, names.indexTemp, names.indexPath,
                               UserIndexRecord::kSize, pass.failure) ||
        (facts.emailPresent &&
         !files.createTemporary(files.emailTemp, facts.mail.emailTemp, facts.mail.email,
                                EmailRecord::kSize, pass.failure)))
        return false;
    users = {RecordSink(files.usersTemp, names.usersTemp),
             RecordSink(files.indexTemp, names.indexTemp)};
    if (facts.emailPresent)
        mail = RecordSink(files.emailTemp, facts.mail.emailTemp);
    return true;
}

// The users copied and the mail renumbered, each temporary flushed and closed, each old file
// closed; the counts and, for a preview, the mail's line of the record follow.
bool copyBoard(Pass& pass, BoardFacts& facts, Prints& prints) {
    MailNumberMap map;
    UserSinks users;
    RecordSink mail;
    if (!openForPass(pass, facts, users, mail) ||
        !copyUsers(pass, users, facts.usersSize / UserRecord::kSize, map, prints) ||
        !users.users.finish(pass.failure) || !users.index.finish(pass.failure))
        return false;
    pass.files.users.close();
    if (!program::stepSucceeded(pass.failure, "close", pass.names.usersPath))
        return false;
    if (facts.emailPresent) {
        if (!copyRenumbered(pass.files.email, facts.mail.email, mail, map, pass.failure,
                            &prints.mail) ||
            !mail.finish(pass.failure))
            return false;
        pass.files.email.close();
        if (!program::stepSucceeded(pass.failure, "close", facts.mail.email))
            return false;
    }
    pass.counts.mailRecords = prints.mail.records;
    pass.counts.mailRenumbered = prints.mail.renumbered;
    pass.counts.mailToDroppedUser = prints.mail.toNoUser;
    pass.counts.mailToNoUser = prints.mail.namingNoUser;
    return true;
}

// The journal written, then the replacement it names: nothing when the packed
// files stand, else the status the run ends with, its line said.
std::optional<int> commitReplacement(Pass& pass, const Journal& journal,
                                     std::vector<FileState>& replacement) {
    program::Run& run = pass.run;
    program::StepFailure& failure = pass.failure;
    // From the journal on, the temporaries belong to it, and they stay even when the run is
    // let go while it is written (memory that runs out): the journal whole, torn or never
    // made tells the next start what they are, and it finishes or removes them.
    pass.files.commit();
    if (!writeJournal(pass.names.journal, journal, failure)) {
        // The journal must go before the temporaries it names: a journal
        // left whole with its temporaries gone would stop the next start.
        program::StepFailure journalFailure;
        if (!removeJournal(pass.names.journal, journalFailure)) {
            run.reportFailure(failure, kRunAgain);
            return slimroll::kUnfinished;
        }
        return pass.fail();
    }
    switch (finishReplacement(run, replacement, pass.names.journal, failure)) {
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

// A user or a mail added after the pass read its file would be lost with the old file: a
// source written to meanwhile replaces nothing. An obstacle that came since the start is met
// now, not halfway through the renames.
std::optional<int> checkBeforeCommit(Pass& pass, const BoardFacts& facts,
                                     const std::vector<FileState>& replacement) {
    std::vector<std::pair<std::string, sys::FileStamp>> sources{
        {pass.names.usersPath, facts.usersRead}};
    if (facts.emailPresent)
        sources.emplace_back(facts.mail.email, facts.emailRead);
    for (const auto& [dosName, read] : sources) {
        const sys::FileStamp now = stampOfEntry(dosName);
        if (!program::stepSucceeded(pass.failure, "look at", dosName))
            return pass.fail();
        if (now != read)
            return pass.stop(dosName + " " + kWrittenDuringRun, exit_status::kBoardBusy);
    }
    for (const FileState& file : replacement) {
        const std::string obstacle =
            obstacleToReplacement(titleOf(file.names.file), file.names.target, pass.failure);
        if (pass.failure.code != 0)
            return pass.fail();
        if (!obstacle.empty())
            return pass.stop(obstacle + " " + lines::kNothingChanged, slimroll::kRefused);
    }
    return std::nullopt;
}

// The packed files put in place under the journal; the status the run ends with.
int replaceBoardFiles(Pass& pass, const BoardFacts& facts, const Prints& prints) {
    // USERINDX is the one old file the pass does not read.
    Fingerprint oldIndex;
    if (!fingerprintOf(pass.names.indexPath, oldIndex, pass.failure))
        return pass.fail();
    // The temporaries' names need no flush of their own: USERS.TMP and
    // USERINDX.TMP reach the disk with the journal's folder, and a cut that
    // leaves the journal without EMAIL.TMP's name is undone by the next start,
    // the old files all standing.
    Journal journal{facts.emailDir,
                    {{BoardFile::Users, prints.users.fingerprint(), prints.usersTemp.fingerprint()},
                     {BoardFile::UserIndex, oldIndex, prints.indexTemp.fingerprint()}}};
    if (facts.emailPresent)
        journal.entries.push_back(
            {BoardFile::Email, prints.mail.from.fingerprint(), prints.mail.to.fingerprint()});
    std::vector<FileState> replacement = freshReplacement(journal, pass.names, facts.mail);
    if (const auto end = checkBeforeCommit(pass, facts, replacement))
        return *end;

    Console& console = pass.run.console();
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
        ended = commitReplacement(pass, journal, replacement);
        if (!ended && endingPending())
            pass.run.sayReasonAfterStep(packedBeforeEnding(endingName()));
    }
    if (ended) {
        if (endingPending())
            console.flush();
        return *ended;
    }
    if (pass.record != nullptr)
        recordMail(*pass.record, pass.counts, facts.emailPresent, true);
    // A request to end held through the replacement is acted on now.
    console.flush();
    return slimroll::kDone;
}

} // namespace

std::optional<int> takeBoardLock(program::Run& run, BoardLock& lock, const std::string& lockName,
                                 PackRecord* stops) {
    const auto status = run.takeLock(lock, lockName);
    if (status && stops != nullptr)
        recordStep(*stops, "stop",
                   *status == exit_status::kBoardBusy ? lines::boardBusy(lockName)
                                                      : lines::lockUnavailable(lock.reason()));
    return status;
}

int packUserFile(program::Run& run, const UserFileNames& names, BoardLock& emailLock,
                 PackCounts& counts, PackRecord* record) {
    Pass pass{run, names, counts, record, {}, {}};
    ConfigRecord config;
    if (const auto end = openConfig(pass, config))
        return *end;
    BoardFacts facts;
    if (const auto end = checkBoard(pass, config, facts))
        return *end;
    if (const auto end = guardBoard(pass, emailLock, facts))
        return *end;
    Prints prints;
    if (!copyBoard(pass, facts, prints))
        return pass.fail();
    if (pass.previewing()) {
        // The preview ends here, before the journal: the rest is the replacement itself.
        recordMail(*record, counts, facts.emailPresent, false);
        return slimroll::kDone;
    }
    return replaceBoardFiles(pass, facts, prints);
}

} // namespace mvx::slimroll
