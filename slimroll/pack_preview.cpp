// The packing preview: the same checks as the run, then one read of USERS and one of EMAIL.
#include "pack_preview.h"

#include "byte_fields.h"
#include "config_file.h"
#include "config_record.h"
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

namespace mvx {
namespace {

std::string quoted(const std::string& text) {
    std::string quotedText = "\"";
    quotedText += shownText(text);
    quotedText += '"';
    return quotedText;
}

std::string failureLine(const StepFailure& failure) {
    return "cannot " + failure.verb + " " + failure.file + " (DOS error " +
           std::to_string(failure.code) + ")";
}

// The earlier run's journal and leftovers, as the start of a run would
// settle them. Answers false when the preview cannot go past them.
bool previewSettling(const UserFileNames& names, const std::optional<std::string>& emailDir,
                     PackPreview& preview) {
    StepFailure failure;
    Journal journal;
    switch (readJournal(names.journal, journal, failure)) {
    case JournalState::Unread:
        preview.lines.push_back("stop: " + failureLine(failure));
        preview.status = slimroll::kUnfinished;
        return false;
    case JournalState::Foreign:
        preview.lines.push_back("stop: " + names.journal +
                                " is not a journal this SLIMROLL wrote; nothing would be renamed");
        preview.status = slimroll::kUnfinished;
        return false;
    case JournalState::Valid: {
        const auto mail = mailNames(journal.emailDir);
        if (!mail || !emailDir || *emailDir != journal.emailDir) {
            preview.lines.push_back("stop: the e-mail folder of the interrupted run (" +
                                    quoted(journal.emailDir) +
                                    ") is not the one CONFIG.BBS names now");
            preview.status = slimroll::kUnfinished;
            return false;
        }
        SettlingPlan plan;
        if (!planSettling(journal, names, *mail, plan, failure)) {
            preview.lines.push_back("stop: " + failureLine(failure));
            preview.status = slimroll::kUnfinished;
            return false;
        }
        for (const std::string& conflict : plan.conflicts)
            preview.lines.push_back("stop: " + conflict);
        if (plan.way == SettlingPlan::Way::Stop) {
            preview.status = slimroll::kUnfinished;
            return false;
        }
        if (plan.way == SettlingPlan::Way::Undo) {
            preview.lines.push_back("undo: " + plan.undoReason);
            for (const FileState& file : plan.files)
                if (!file.targetIsOld)
                    preview.lines.push_back(
                        "undo: " +
                        (file.oldExisted
                             ? file.names.backup + " would be put back as " + file.names.target
                             : file.names.target + " would be removed, as the "
                                                   "board had none"));
            preview.lines.push_back("undo: the packing preview follows once the interrupted "
                                    "run is undone; run SLIMROLL once, then preview again");
            return false;
        }
        for (const FileState& file : plan.files)
            if (!file.targetIsNew)
                preview.lines.push_back("finish: " + file.names.temporary + " would replace " +
                                        file.names.target);
        preview.lines.push_back("finish: the packing preview follows once the interrupted "
                                "run is finished; run SLIMROLL once, then preview again");
        return false;
    }
    case JournalState::Torn:
    case JournalState::Absent:
        break;
    }
    std::vector<std::string> leftovers{names.usersTemp, names.indexTemp};
    if (emailDir)
        if (const auto mail = mailNames(*emailDir))
            leftovers.push_back(mail->emailTemp);
    leftovers.push_back(names.journal);
    for (const std::string& leftover : leftovers)
        if (entryFactsOf(leftover).exists)
            preview.lines.push_back("remove: " + leftover +
                                    ", left by a run that never reached its journal");
    return true;
}

// Reads USERS record by record: who goes, who moves.
bool previewUsers(RecordFile& users, const UserFileNames& names, std::uint64_t records,
                  MailNumberMap& map, std::vector<bool>& dropped, PackPreview& preview,
                  StepFailure& failure) {
    UserRecord user;
    users.readRecord(user.bytes);
    if (!stepSucceeded(failure, "read", names.usersPath))
        return false;
    dropped.assign(static_cast<std::size_t>(records), false);
    for (std::uint64_t number = 1; number < records; ++number) {
        users.readRecord(user.bytes);
        if (!stepSucceeded(failure, "read", names.usersPath))
            return false;
        ++preview.counts.usersRead;
        if (isDeleted(user)) {
            dropped[static_cast<std::size_t>(number)] = true;
            map.drop(static_cast<std::int32_t>(number));
            // A deleted slot's handle is empty; the bytes behind its length
            // often still spell the name it had.
            std::string left;
            for (std::size_t i = 1; i <= UserRecord::kHandleCapacity; ++i) {
                const std::uint8_t byte = user.bytes[i];
                if (byte < 0x20 || byte > 0x7E)
                    break;
                left += static_cast<char>(byte);
            }
            while (!left.empty() && left.back() == ' ')
                left.pop_back();
            preview.lines.push_back("drop: user " + std::to_string(number) +
                                    (left.empty() ? "" : " (handle field " + quoted(left) + ")"));
            continue;
        }
        const std::int64_t newNumber = ++preview.counts.usersKept;
        map.record(static_cast<std::int32_t>(number), static_cast<std::int32_t>(newNumber));
        if (static_cast<std::uint64_t>(newNumber) != number)
            preview.lines.push_back(
                "move: user " + std::to_string(number) + " -> " + std::to_string(newNumber) + " " +
                quoted(readCountedString(user.bytes, 0, UserRecord::kHandleCapacity)));
    }
    return true;
}

bool previewMail(const MailNames& mail, const MailNumberMap& map, const std::vector<bool>& dropped,
                 PackPreview& preview, StepFailure& failure) {
    RecordFile email;
    email.setName(mail.email);
    email.openReadOnly(EmailRecord::kSize);
    if (!stepSucceeded(failure, "open", mail.email))
        return false;
    const std::uint64_t records = email.sizeInBytes() / EmailRecord::kSize;
    if (!stepSucceeded(failure, "measure", mail.email))
        return false;
    EmailRecord record;
    for (std::uint64_t i = 0; i < records; ++i) {
        email.readRecord(record.bytes);
        if (!stepSucceeded(failure, "read", mail.email))
            return false;
        ++preview.counts.mailRecords;
        const std::int16_t number = userNumberOf(record);
        if (map.dropped(number))
            ++preview.counts.mailToDroppedUser;
        else if (map.apply(number) != number)
            ++preview.counts.mailRenumbered;
        else if (number < 1 || static_cast<std::size_t>(number) >= dropped.size())
            ++preview.counts.mailToNoUser;
    }
    email.close();
    takeIoStatus();
    return true;
}

} // namespace

std::string countsText(const PackCounts& counts) {
    return std::to_string(counts.usersKept) + " users kept of " + std::to_string(counts.usersRead) +
           ", " + std::to_string(counts.usersRead - counts.usersKept) + " dropped; " +
           std::to_string(counts.mailRecords) + " mail records, " +
           std::to_string(counts.mailRenumbered) + " renumbered, " +
           std::to_string(counts.mailToDroppedUser) + " to no user";
}

PackPreview previewPack(const UserFileNames& names) {
    PackPreview preview;
    const std::uint16_t earlier = takeIoStatus();
    ConfigRecord config;
    const bool configRead = readConfigQuietly(config);
    const std::optional<std::string> emailDir =
        configRead ? std::optional<std::string>(mvx::emailDir(config)) : std::nullopt;
    if (!previewSettling(names, emailDir, preview))
        return preview;
    if (!configRead) {
        preview.lines.push_back("stop: CONFIG.BBS cannot be read whole; SLIMROLL would end " +
                                std::string(entryFactsOf(kConfigFileName).exists
                                                ? "silently"
                                                : "with its message and status 5"));
        preview.status = entryFactsOf(kConfigFileName).exists ? exit_status::kConfigProblem : 5;
        return preview;
    }
    RecordFile users;
    users.setName(names.usersPath);
    users.openReadOnly(UserRecord::kSize);
    const EntryFacts usersFacts = entryFactsOf(names.usersPath);
    if (takeIoStatus() != 0 || usersFacts.markedReadOnly) {
        preview.lines.push_back("stop: USERS (" + names.usersPath +
                                ") cannot be opened for reading and writing; SLIMROLL would "
                                "end silently");
        preview.status = exit_status::kNoInput;
        return preview;
    }
    StepFailure failure;
    const std::uint64_t size = users.sizeInBytes();
    if (!stepSucceeded(failure, "measure", names.usersPath)) {
        preview.lines.push_back("stop: " + failureLine(failure));
        preview.status = slimroll::kFailed;
        return preview;
    }
    const PackCheck check = checkBeforePacking(names, *emailDir, size, askWritable);
    if (check.kind != PackCheck::Kind::Ready) {
        preview.lines.push_back("stop: " + (check.kind == PackCheck::Kind::Refused
                                                ? check.line
                                                : failureLine(check.failure)));
        preview.status =
            check.kind == PackCheck::Kind::Refused ? slimroll::kRefused : slimroll::kFailed;
        return preview;
    }
    MailNumberMap map;
    std::vector<bool> dropped;
    if (!previewUsers(users, names, size / UserRecord::kSize, map, dropped, preview, failure) ||
        (check.emailPresent && !previewMail(*check.mail, map, dropped, preview, failure))) {
        preview.lines.push_back("stop: " + failureLine(failure));
        preview.status = slimroll::kFailed;
        return preview;
    }
    users.close();
    takeIoStatus();
    if (!check.emailPresent)
        preview.lines.push_back("mail: no EMAIL in the mail folder; the users would be packed "
                                "without renumbering mail");
    else {
        if (preview.counts.mailToDroppedUser != 0)
            preview.lines.push_back(
                "to no user: " + std::to_string(preview.counts.mailToDroppedUser) +
                (preview.counts.mailToDroppedUser == 1 ? " mail record of a dropped user"
                                                       : " mail records of dropped users"));
        preview.lines.push_back("mail: " + std::to_string(preview.counts.mailRenumbered) + " of " +
                                std::to_string(preview.counts.mailRecords) + " renumbered, " +
                                std::to_string(preview.counts.mailToDroppedUser) +
                                " given to no user; left as they are: " +
                                std::to_string(preview.counts.mailToNoUser) + " naming no user");
    }
    preview.packs = true;
    if (earlier != 0)
        latchIoStatus(earlier);
    return preview;
}

} // namespace mvx
