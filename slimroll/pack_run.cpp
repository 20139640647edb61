// The packing pass and the committed replacement of USERS, USERINDX and EMAIL.
#include "pack_run.h"

#include "break_key.h"
#include "config_record.h"
#include "console.h"
#include "dos_error.h"
#include "dos_path.h"
#include "email_record.h"
#include "io_status.h"
#include "mail_map.h"
#include "record_file.h"
#include "replacement_journal.h"
#include "slimroll.h"
#include "user_record.h"

#include <string>
#include <vector>

namespace mvx {
namespace {

constexpr const char* kNothingChanged = "Nothing was changed.";
constexpr const char* kRunAgain = "Run SLIMROLL again to finish.";

struct PackFiles {
    RecordFile users;
    RecordFile usersTemp;
    RecordFile indexTemp;
    RecordFile email;
    RecordFile emailTemp;
    std::vector<std::string> temporaries; // names this run may have created
};

void closeIfOpen(RecordFile& file) {
    if (file.state() == RecordFile::State::Open)
        file.close();
}

// Leaves the board as it was found: every file closed, the temporaries gone.
// What cannot be erased now is erased at the next start.
void abandon(PackFiles& files) {
    for (RecordFile* file :
         {&files.users, &files.usersTemp, &files.indexTemp, &files.email, &files.emailTemp})
        closeIfOpen(*file);
    for (const std::string& name : files.temporaries) {
        RecordFile temporary;
        temporary.setName(name);
        temporary.erase();
    }
    takeIoStatus();
}

int failBeforeCommit(Console& console, PackFiles& files, const StepFailure& failure) {
    abandon(files);
    reportFailure(console, failure, kNothingChanged);
    return slimroll::kFailed;
}

int refuse(Console& console, PackFiles& files, const std::string& text) {
    abandon(files);
    reportLine(console, text);
    return slimroll::kRefused;
}

// Failing to open EMAIL for these reasons means there is no EMAIL to follow
// the users: none at its name, or one marked read-only (or a folder), which
// the tool may not change. The name is looked up again to be sure: a system
// that refuses, or says "not found" of, an EMAIL that is there is a fault of
// the disk and stops the run, since packing without renumbering would hand
// that EMAIL's mail to other users.
bool meansNoEmail(std::uint16_t code, const std::string& emailName) {
    if (code != dos::FileNotFound && code != dos::PathNotFound && code != dos::AccessDenied)
        return false;
    const HostPath host = resolveDosPath(emailName, Lookup::Existing);
    if (code == dos::AccessDenied)
        return host.code == 0 && markedReadOnlyOrFolder(host);
    return host.code == dos::FileNotFound || host.code == dos::PathNotFound;
}

bool createTemporary(PackFiles& files, RecordFile& file, const std::string& name,
                     std::uint16_t recordSize, StepFailure& failure) {
    files.temporaries.push_back(name);
    file.setName(name);
    file.create(recordSize);
    return stepSucceeded(failure, "create", name);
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
               std::uint64_t records, MailNumberMap& map, StepFailure& failure) {
    UserRecord user;
    // Record 0 belongs to no user: copied as it is, never counted.
    files.users.readRecord(user.bytes);
    if (!stepSucceeded(failure, "read", names.usersPath))
        return false;
    files.usersTemp.writeRecord(user.bytes);
    if (!stepSucceeded(failure, "write", names.usersTemp))
        return false;
    files.indexTemp.writeRecord(indexRecordOf(user).bytes);
    if (!stepSucceeded(failure, "write", names.indexTemp))
        return false;
    console.setColour(colour::LightMagenta);

    // Wider than the board's 16-bit counters, so that a file of more than
    // 32,767 users is counted and numbered right.
    std::int32_t originalTotal = 0;
    std::int32_t newTotal = 0;
    for (std::uint64_t i = 1; i < records; ++i) {
        files.users.readRecord(user.bytes);
        if (!stepSucceeded(failure, "read", names.usersPath))
            return false;
        ++originalTotal;
        if (!isDeleted(user)) {
            ++newTotal;
            files.usersTemp.writeRecord(user.bytes);
            if (!stepSucceeded(failure, "write", names.usersTemp))
                return false;
            files.indexTemp.writeRecord(indexRecordOf(user).bytes);
            if (!stepSucceeded(failure, "write", names.indexTemp))
                return false;
            map.record(originalTotal, newTotal);
        }
        // The console is about to end the run for the break: leave nothing behind.
        if (breakPending() && !breakHeld())
            abandon(files);
        drawProgress(console, originalTotal, newTotal);
    }
    return true;
}

bool flushAndClose(RecordFile& file, const std::string& name, StepFailure& failure) {
    file.syncToDisk();
    if (!stepSucceeded(failure, "flush", name))
        return false;
    file.close();
    return stepSucceeded(failure, "close", name);
}

} // namespace

int packUserFile(Console& console, const UserFileNames& names) {
    ConfigRecord config;
    loadConfig(config, console);

    PackFiles files;
    files.users.setName(names.usersPath);
    files.users.openExisting(UserRecord::kSize);
    // Also reports a short CONFIG.BBS: the run then ends silently, as USERS
    // that cannot be opened does.
    if (takeIoStatus() != 0)
        return slimroll::kDone;

    StepFailure failure;
    const std::uint64_t size = files.users.sizeInBytes();
    if (!stepSucceeded(failure, "measure", names.usersPath))
        return failBeforeCommit(console, files, failure);
    if (size == 0)
        return refuse(console, files, "USERS is empty; it was left as it is.");
    if (size % UserRecord::kSize != 0)
        return refuse(console, files,
                      "USERS is not a whole number of 2273-byte records; it was left as it is.");
    if (size / UserRecord::kSize > kMostUserRecords)
        return refuse(console, files,
                      "USERS holds more than " + std::to_string(kMostUserRecords) +
                          " records, more than SLIMROLL can count; it was left as it is.");
    const auto mail = mailNames(emailDir(config));
    if (!mail)
        return refuse(console, files,
                      "The EMAIL directory in CONFIG.BBS is over " +
                          std::to_string(longestEmailDir()) + " characters; nothing was changed.");
    if (!eraseLeftover(mail->emailTemp, failure))
        return failBeforeCommit(console, files, failure);

    if (!createTemporary(files, files.usersTemp, names.usersTemp, UserRecord::kSize, failure))
        return failBeforeCommit(console, files, failure);
    files.email.setName(mail->email);
    files.email.openExisting(EmailRecord::kSize);
    const std::uint16_t emailCode = takeIoStatus();
    const bool emailPresent = emailCode == 0;
    if (!emailPresent && !meansNoEmail(emailCode, mail->email))
        return failBeforeCommit(console, files, {"open", mail->email, emailCode});
    if (!createTemporary(files, files.indexTemp, names.indexTemp, UserIndexRecord::kSize, failure))
        return failBeforeCommit(console, files, failure);
    if (emailPresent &&
        !createTemporary(files, files.emailTemp, mail->emailTemp, EmailRecord::kSize, failure))
        return failBeforeCommit(console, files, failure);

    MailNumberMap map;
    if (!copyUsers(console, files, names, size / UserRecord::kSize, map, failure) ||
        !flushAndClose(files.usersTemp, names.usersTemp, failure) ||
        !flushAndClose(files.indexTemp, names.indexTemp, failure))
        return failBeforeCommit(console, files, failure);
    files.users.close();
    if (!stepSucceeded(failure, "close", names.usersPath))
        return failBeforeCommit(console, files, failure);
    if (emailPresent) {
        if (!copyRenumbered(files.email, mail->email, files.emailTemp, mail->emailTemp, map,
                            failure) ||
            !flushAndClose(files.emailTemp, mail->emailTemp, failure))
            return failBeforeCommit(console, files, failure);
        files.email.close();
        if (!stepSucceeded(failure, "close", mail->email))
            return failBeforeCommit(console, files, failure);
    }
    syncFolderOf(names.usersTemp);
    if (!stepSucceeded(failure, "flush the folder of", names.usersTemp))
        return failBeforeCommit(console, files, failure);
    if (emailPresent) {
        syncFolderOf(mail->emailTemp);
        if (!stepSucceeded(failure, "flush the folder of", mail->emailTemp))
            return failBeforeCommit(console, files, failure);
    }

    std::vector<std::pair<std::string, std::string>> pairs{{names.usersTemp, names.usersPath},
                                                           {names.indexTemp, names.indexPath}};
    if (emailPresent)
        pairs.emplace_back(mail->emailTemp, mail->email);
    std::vector<Replacement> replacements;
    for (const auto& [temporary, target] : pairs) {
        Replacement replacement;
        if (!hostPathOf(temporary, replacement.temporary, failure) ||
            !hostPathOf(target, replacement.target, failure))
            return failBeforeCommit(console, files, failure);
        replacements.push_back(replacement);
    }

    // A break that came after the last progress line ends the run here,
    // before anything is replaced.
    if (breakPending()) {
        abandon(files);
        console.flush();
    }
    {
        const HeldBreak held;
        if (!writeJournal(names.journal, replacements, failure)) {
            // The journal must go before the temporaries it names: a journal
            // left whole with its temporaries gone would finish half a set.
            StepFailure journalFailure;
            if (!removeJournal(names.journal, journalFailure)) {
                reportFailure(console, failure, kRunAgain);
                return slimroll::kUnfinished;
            }
            return failBeforeCommit(console, files, failure);
        }
        if (!carryOutReplacements(replacements, failure) ||
            !removeJournal(names.journal, failure)) {
            reportFailure(console, failure, kRunAgain);
            return slimroll::kUnfinished;
        }
    }
    // A break held through the replacement is acted on now.
    console.flush();
    return slimroll::kDone;
}

} // namespace mvx
