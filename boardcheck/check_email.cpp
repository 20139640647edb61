// EMAIL: whether SLIMROLL could renumber it (its own examination of the e-mail folder and file),
// whole records, and numbers that name deleted users or no user.
#include "board_checks.h"

#include "board_files.h"
#include "byte_fields.h"
#include "dos_error.h"
#include "email_record.h"
#include "file_entries.h"
#include "io_status.h"
#include "mail_check.h"
#include "report_text.h"
#include "system_calls.h"

namespace mvx::boardcheck {
namespace {

// The highest record number the board's 16-bit numbers reach.
constexpr std::uint64_t kLargestRecordNumber = 32767;

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

// After packing, user number n belongs to the n-th kept user: by old number.
std::vector<std::uint64_t> keptUsers(const UsersLook& users) {
    // Starts at 1 because record 0 is no user. With five records and user 2 deleted the result is
    // {1, 3, 4}: entry n - 1 holds the old number of the user who becomes n.
    std::vector<std::uint64_t> kept;
    for (std::uint64_t k = 1; k < users.records; ++k)
        if (!users.deleted[k])
            kept.push_back(k);
    return kept;
}

// Puts each record in exactly one of three groups, so the counts in the closing note add up to the
// number of records. Mail for users in use is only counted; the other two groups get a note per
// record.
void checkNumbers(const std::string& file, const std::vector<std::int16_t>& numbers,
                  const UsersLook& users, Findings& findings) {
    const std::vector<std::uint64_t> kept = keptUsers(users);
    std::uint64_t live = 0, gone = 0, nobody = 0;
    for (std::uint64_t r = 0; r < numbers.size(); ++r) {
        const std::int16_t number = numbers[r];
        const std::string named = "names user " + std::to_string(number);
        // Valid numbers run from 1 to records - 1: with five records, 0, -3 and 5 are all no user.
        // Passing this test is what makes the lookup in users.deleted below stay in range.
        if (number <= 0 || static_cast<std::uint64_t>(number) >= users.records) {
            ++nobody;
            findings.add(Severity::Note, file, r,
                         named + ", which is no user: SLIMROLL leaves the number as it is.");
            continue;
        }
        const auto n = static_cast<std::uint64_t>(number);
        if (!users.deleted[n]) {
            ++live;
            continue;
        }
        // With users 1, 3 and 4 kept, mail for deleted user 2 is noted with the handle of old user
        // 3, who moves onto that number. If user 4 is the deleted one of four, only three remain,
        // nobody takes the number, and the added text stays empty.
        ++gone;
        // The pack gives such mail to no user: after it, the number would belong
        // to whoever moves onto it.
        const std::string after =
            n <= kept.size()
                ? " (after packing, user " + std::to_string(n) + " is " +
                      quotedBoardText(readCountedString(users.handles[kept[n - 1]].bytes, 0,
                                                        UserRecord::kHandleCapacity)) +
                      ", now user " + std::to_string(kept[n - 1]) + ")"
                : "";
        findings.add(Severity::Note, file, r,
                     named + ", a deleted slot: SLIMROLL gives this mail to no user (0)" + after +
                         ".");
    }
    findings.note(file, std::to_string(numbers.size()) + " records: " + std::to_string(live) +
                            " for users in use, " + std::to_string(gone) + " for deleted slots, " +
                            std::to_string(nobody) + " for no user.");
}

// Collects one number per record in file order, so a position in the list is also the record
// number that the findings show.
void readMail(const std::string& dosName, const UsersLook& users, Findings& findings) {
    const std::string file = shownName(dosName);
    std::vector<std::int16_t> numbers;
    const RecordRead read = readRecords(
        dosName, EmailRecord::kSize, [&](std::span<const std::uint8_t> bytes, std::uint64_t) {
            numbers.push_back(readInt16(bytes, EmailRecord::kUserNumberOffset));
        });
    // Numbers gathered before a failed read are dropped, since counts over part of the file would
    // mislead.
    if (read.code != 0) {
        findings.error(file, "cannot be read: " + describeFailure(read.code) + ".");
        return;
    }
    if (read.tail != 0)
        findings.warning(file, "a partial last record of " + std::to_string(read.tail) +
                                   " bytes behind its " + std::to_string(read.whole) +
                                   " records: SLIMROLL copies it as it is.");
    // Records count from 0, so 32768 of them end at number 32767 and still fit; the warning starts
    // at 32769.
    if (read.whole > kLargestRecordNumber + 1)
        findings.warning(file, std::to_string(read.whole) +
                                   " records, more than the board's 16-bit record numbers "
                                   "reach (32768).");
    // Without the users there is nothing to hold the numbers against, but the findings on the
    // file's length above still stand.
    if (users.read)
        checkNumbers(file, numbers, users, findings);
}

} // namespace

// Relies on look.config and look.users, so the checks that fill them must come first.
void checkEmail(BoardLook& look, Findings& findings) {
    if (!look.config.read)
        return; // SLIMROLL stops before it looks for mail
    const std::string folder = emailDir(look.config.record);
    // No names come back when the folder text is too long. The finding goes to CONFIG.BBS, because
    // that is where the text is set.
    const auto mail = mailNames(folder);
    if (!mail) {
        findings.error(kConfigFileName,
                       slimrollRefusal(look.slimrollStop,
                                       "the e-mail folder \"" + shownName(folder) +
                                           "\" is longer than " +
                                           std::to_string(longestEmailDir()) + " characters."));
        return;
    }
    const std::string file = shownName(mail->email);
    const MailVerdict verdict = examineEmail(folder, *mail, writableProbeFor(look));
    // A failed look or an absent file ends the check. A refusal does not: it is reported, and the
    // records are then examined as they are for mail SLIMROLL accepts.
    switch (verdict.kind) {
    case MailVerdict::Kind::Failed:
        findings.error(file, "cannot be looked at (" + verdict.failure.verb + " " +
                                 shownName(verdict.failure.file) +
                                 "): " + describeFailure(verdict.failure.code) + ".");
        return;
    case MailVerdict::Kind::Refused:
        findings.error(file, slimrollRefusal(look.slimrollStop, verdict.reason));
        break;
    case MailVerdict::Kind::NoMail:
        // The missing backslash is raised only when no mail is found, for then it may be the
        // reason. The test for an empty text must come first, as back() needs a character.
        if (!folder.empty() && !isSeparator(folder.back()) && folder.back() != ':')
            findings.warning(kConfigFileName,
                             "the e-mail folder \"" + shownName(folder) +
                                 "\" has no trailing backslash: SLIMROLL looks for " + file +
                                 ", finds none, and packs without renumbering mail.");
        findings.note(file, "no EMAIL: SLIMROLL packs the users with no mail to renumber.");
        return;
    case MailVerdict::Kind::Present:
        break;
    }
    // A refused file gets this far too, so the entry is looked at afresh and only a plain file is
    // read. Anything else ends here without a further finding.
    const EntryFacts facts = entryFactsOf(mail->email);
    if (facts.code != 0 || !facts.isPlainFile)
        return;
    findings.note(file, "the e-mail file (on this host " +
                            quotedName(absoluteHostPath(facts.hostPath)) + ").");
    readMail(mail->email, look.users, findings);
}

} // namespace mvx::boardcheck
