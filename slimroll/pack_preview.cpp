// The packing preview: the same checks as the run, then one read of USERS and one of EMAIL.
#include "pack_preview.h"

#include "board_in_use.h"
#include "byte_fields.h"
#include "common_lines.h"
#include "config_file.h"
#include "config_record.h"
#include "dos_error.h"
#include "dos_path.h"
#include "earlier_run.h"
#include "email_record.h"
#include "exit_status.h"
#include "file_entries.h"
#include "io_status.h"
#include "mail_check.h"
#include "mail_map.h"
#include "pack_checks.h"
#include "record_file.h"
#include "replacement.h"
#include "replacement_journal.h"
#include "slimroll.h"
#include "user_record.h"

#include <vector>

namespace mvx::slimroll {
namespace {

// A stop of the run, as the run tells it: a line of the list and the reason.
void stopWith(PackPreview& preview, int status, const std::string& reason) {
    // The reason goes both into the record's list and into reasons. Called more than once, it
    // keeps every reason, while status holds the value of the last call.
    recordStep(preview.record, "stop", reason);
    preview.reasons.push_back(reason);
    preview.status = status;
}

// The earlier run's journal and leftovers, as the start of a run would
// settle them. Answers false when the preview cannot go past them.
bool previewSettling(const UserFileNames& names, const std::optional<std::string>& emailDir,
                     PackPreview& preview) {
    // Of the four outcomes only None lets the preview go on. Stop and Failed end it with a status,
    // and Settle ends it after listing what the run would do first, because USERS and EMAIL may
    // still change under that plan.
    const EarlierRun look = lookAtEarlierRun(names, emailDir);
    switch (look.kind) {
    case EarlierRun::Kind::Stop:
        // Several reasons can stand in the way at once. Each gets its own entry, all with the same
        // status.
        for (const std::string& reason : look.reasons)
            stopWith(preview, slimroll::kUnfinished, reason);
        return false;
    case EarlierRun::Kind::Failed:
        stopWith(preview, slimroll::kFailed, leftoverFailureLine(look.failure));
        return false;
    case EarlierRun::Kind::Settle:
        break;
    case EarlierRun::Kind::None:
        // Leftovers without a journal do not block the pack. They are only listed as removals, and
        // nothing is erased here.
        for (const std::string& leftover : look.leftovers)
            recordLeftoverRemoved(preview.record, leftover);
        return true;
    }
    const SettlingPlan& plan = look.plan;
    if (plan.way == SettlingPlan::Way::Undo) {
        recordStep(preview.record, "undo", plan.undoReason);
        // A target that is already the old file needs no step, so an undo that was itself cut
        // short lists only what is left of it. Where the board had no such file before, there is
        // no backup to put back and the new file goes instead.
        for (const FileState& file : plan.files)
            if (!file.targetIsOld)
                recordStep(preview.record, "undo",
                           file.oldExisted
                               ? file.names.backup + " would be put back as " + file.names.target
                               : file.names.target + " would be removed, as the board had none");
        recordStep(preview.record, "undo",
                   "the packing preview follows once the interrupted run is undone; run "
                   "SLIMROLL once, then preview again");
        return false;
    }
    // Only the renames still missing are listed. Status stays 0 and packs stays false, since
    // nothing has been counted.
    for (const FileState& file : plan.files)
        if (!file.targetIsNew)
            recordStep(preview.record, "finish",
                       file.names.temporary + " would replace " + file.names.target);
    recordStep(preview.record, "finish",
               "the packing preview follows once the interrupted run is finished; run SLIMROLL "
               "once, then preview again");
    return false;
}

// Reads USERS record by record: who goes, who moves.
bool previewUsers(RecordFile& users, const UserFileNames& names, std::uint64_t records,
                  MailNumberMap& map, std::vector<bool>& dropped, PackPreview& preview,
                  StepFailure& failure) {
    UserRecord user;
    // Record 0 belongs to no user. It is read to move past it and to meet a read error, and is
    // never counted.
    users.readRecord(user.bytes);
    if (!stepSucceeded(failure, "read", names.usersPath))
        return false;
    // One flag per record, record 0 included, so the vector's size is also the first number past
    // the last user. previewMail relies on that.
    dropped.assign(static_cast<std::size_t>(records), false);
    for (std::uint64_t number = 1; number < records; ++number) {
        users.readRecord(user.bytes);
        if (!stepSucceeded(failure, "read", names.usersPath))
            return false;
        ++preview.counts.usersRead;
        if (isDeleted(user)) {
            dropped[static_cast<std::size_t>(number)] = true;
            map.drop(static_cast<std::int32_t>(number));
            recordDrop(preview.record, static_cast<std::int64_t>(number), user);
            continue;
        }
        // Kept users are numbered without gaps from 1. With user 2 of 4 deleted, 1 stays 1, 3
        // becomes 2 and 4 becomes 3: four read, three kept, and two moves recorded, as user 1
        // keeps its number.
        const std::int64_t newNumber = ++preview.counts.usersKept;
        map.record(static_cast<std::int32_t>(number), static_cast<std::int32_t>(newNumber));
        if (static_cast<std::uint64_t>(newNumber) != number)
            recordMove(preview.record, static_cast<std::int64_t>(number), newNumber, user);
    }
    return true;
}

// Sorts each mail record into at most one count, using the map and the flags that previewUsers
// filled, which must therefore have run over all of USERS first.
bool previewMail(const MailNames& mail, const MailNumberMap& map, const std::vector<bool>& dropped,
                 PackPreview& preview, StepFailure& failure) {
    RecordFile email;
    email.setName(mail.email);
    email.openReadOnly(EmailRecord::kSize);
    if (!stepSucceeded(failure, "open", mail.email))
        return false;
    // Whole records only: the division drops a partial record at the end of the file, so it is
    // neither read nor counted.
    const std::uint64_t records = email.sizeInBytes() / EmailRecord::kSize;
    if (!stepSucceeded(failure, "measure", mail.email))
        return false;
    EmailRecord record;
    for (std::uint64_t i = 0; i < records; ++i) {
        email.readRecord(record.bytes);
        if (!stepSucceeded(failure, "read", mail.email))
            return false;
        ++preview.counts.mailRecords;
        // The order of the tests matters. With users 1 to 4 and user 2 deleted, mail to 2 counts
        // as a dropped user's and mail to 4 as renumbered, since 4 becomes 3. Mail to 1 adds to no
        // count but the total. Only a number the map leaves unchanged is tested against the range
        // of users, 1 to 4 here.
        const std::int16_t number = userNumberOf(record);
        if (map.dropped(number))
            ++preview.counts.mailToDroppedUser;
        else if (map.apply(number) != number)
            ++preview.counts.mailRenumbered;
        else if (number < 1 || static_cast<std::size_t>(number) >= dropped.size())
            ++preview.counts.mailToNoUser;
    }
    email.close();
    // EMAIL was opened for reading only, so the status of closing it is taken and dropped, and
    // cannot be mistaken for that of a later step.
    takeIoStatus();
    return true;
}

} // namespace

// The dropped users are not stored but worked out: 32767 read less 24575 kept gives 8192.
JsonMembers countsMembers(const PackCounts& counts) {
    return {{"usersRead", counts.usersRead},
            {"usersKept", counts.usersKept},
            {"usersDropped", counts.usersRead - counts.usersKept},
            {"mailRecords", counts.mailRecords},
            {"mailRenumbered", counts.mailRenumbered},
            {"mailGivenToNoUser", counts.mailToDroppedUser},
            {"mailNamingNoUser", counts.mailToNoUser}};
}

std::string countsText(const PackCounts& counts) {
    return std::to_string(counts.usersKept) + " users kept of " + std::to_string(counts.usersRead) +
           ", " + std::to_string(counts.usersRead - counts.usersKept) + " dropped; " +
           lines::mailCounts(static_cast<std::uint64_t>(counts.mailRecords),
                             static_cast<std::uint64_t>(counts.mailRenumbered),
                             static_cast<std::uint64_t>(counts.mailToDroppedUser));
}

PackPreview previewPack(const UserFileNames& names, const std::optional<std::string>& emailDir) {
    PackPreview preview;
    // A status latched before the preview is set aside, so that the steps below read only their
    // own codes. It is latched again at the end.
    const std::uint16_t earlier = takeIoStatus();
    // No mail folder means CONFIG.BBS was not read whole. That is told only after the open of
    // USERS, so a USERS that cannot be opened is the reason given first.
    const bool configRead = emailDir.has_value();
    if (!previewSettling(names, emailDir, preview))
        return preview;

    // CONFIG.BBS as loadConfig's open meets it.
    std::optional<NameClash> clash;
    std::optional<RefusedEntry> refused;
    // The probe fills clash or refused when it knows a closer reason than the code, so those two
    // are looked at before the code is put into words.
    if (const std::uint16_t code = probeConfigOpen(clash, refused); code != 0) {
        if (clash)
            stopWith(preview, exit_status::kRefused, lines::twoSpellings(*clash));
        else if (refused)
            stopWith(preview, exit_status::kRefused, lines::notAPlainFile(*refused));
        else
            stopWith(preview, kConfigMissingExitStatus, configUnopenedReason(code));
        return preview;
    }
    // USERS as the run's open for reading and writing meets it; a short
    // CONFIG.BBS is told by the same status read, after it.
    RecordFile users;
    users.setName(names.usersPath);
    std::uint16_t code = probeOpenExisting(names.usersPath);
    // Copied straight after the probe, before the open below can put another entry in its place.
    const std::optional<RefusedEntry> usersRefused = lastRefusedEntry();
    if (code == 0) {
        users.openReadOnly(UserRecord::kSize);
        code = takeIoStatus();
    }
    if (code != 0) {
        if (lines::refusedAsNoPlainFile(usersRefused))
            stopWith(preview, slimroll::kRefused, lines::notAPlainFile(*usersRefused));
        else
            stopWith(preview, exit_status::kNoInput,
                     code == dos::kFileNotFound ? lines::fileMissing(names.usersPath)
                                                : lines::cannotOpen(names.usersPath, code));
        return preview;
    }
    if (!configRead) {
        stopWith(preview, exit_status::kConfigProblem, lines::configShort());
        return preview;
    }
    StepFailure failure;
    const std::uint64_t size = users.sizeInBytes();
    if (!stepSucceeded(failure, "measure", names.usersPath)) {
        stopWith(preview, slimroll::kFailed, failureText(failure, lines::kNothingChanged));
        return preview;
    }
    const PackCheck check = checkBeforePacking(names, *emailDir, size, askWritable);
    if (check.kind != PackCheck::Kind::Ready) {
        if (check.kind == PackCheck::Kind::Refused)
            stopWith(preview, slimroll::kRefused, check.line);
        else
            stopWith(preview, slimroll::kFailed,
                     failureText(check.failure, lines::kNothingChanged));
        return preview;
    }
    // The mail names are handed over only when EMAIL is there to be renumbered. Otherwise the null
    // pointer leaves EMAIL out of the files looked at.
    const program::InUseLook inUse =
        program::lookForHolders(packedFiles(names, check.emailPresent ? &*check.mail : nullptr));
    if (!inUse.refusal.empty()) {
        stopWith(preview, exit_status::kBoardBusy, inUse.refusal);
        return preview;
    }
    if (inUse.partial)
        recordStep(preview.record, "note", lines::holdersUnseen());
    MailNumberMap map;
    std::vector<bool> dropped;
    // The users go first because the mail is judged by the map they fill. A failure in either ends
    // the preview with entries and counts possibly half filled, and packs still false.
    if (!previewUsers(users, names, size / UserRecord::kSize, map, dropped, preview, failure) ||
        (check.emailPresent && !previewMail(*check.mail, map, dropped, preview, failure))) {
        stopWith(preview, slimroll::kFailed, failureText(failure, lines::kNothingChanged));
        return preview;
    }
    users.close();
    takeIoStatus();
    recordMail(preview.record, preview.counts, check.emailPresent, false);
    // Set on this path alone, so a caller can take the counts as complete only when packs is true.
    preview.packs = true;
    if (earlier != 0)
        latchIoStatus(earlier);
    return preview;
}

} // namespace mvx::slimroll
