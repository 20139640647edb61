// USERS (whole records, record 0, deleted users, the 16-bit limit) and USERINDX against it.
#include "board_checks.h"

#include "board_files.h"
#include "byte_fields.h"
#include "file_entries.h"

#include <algorithm>
#include <filesystem>
#include <span>

namespace mvx::boardcheck {
namespace {

// The names SLIMROLL and ZEROMARK use in the board's folder.
constexpr const char* kUsersName = "users.";
constexpr const char* kIndexName = "userindx.";
// The names as findings show them, in the board's upper case; the two above, with their trailing
// dot, are the ones used to open the files.
const std::string kUsers = "USERS";
const std::string kIndex = "USERINDX";

// The highest user number EMAIL's 16-bit numbers can carry.
constexpr std::uint64_t kLargestUserNumber = 32767;

// An index record carries the same bytes as the start of a user record, so the handle is read from
// it at UserRecord's own offset.
std::string handleText(const UserIndexRecord& handle) {
    return quotedBoardText(
        readCountedString(handle.bytes, UserRecord::kHandleOffset, UserRecord::kHandleCapacity));
}

// Fills handles and deleted with one element for each whole record, record 0 included, so that an
// index into either is the record number. Returns false only if reading failed; a partial last
// record is reported, but the whole ones before it still count.
bool readUsers(UsersLook& users, Findings& findings) {
    const RecordRead read = readRecords(
        kUsersName, UserRecord::kSize, [&](std::span<const std::uint8_t> bytes, std::uint64_t k) {
            UserRecord user;
            std::copy(bytes.begin(), bytes.end(), user.bytes.begin());
            users.handles.push_back(indexRecordOf(user));
            // Record 0 belongs to no user, so it is kept from counting as a deleted one whatever
            // its bytes say.
            users.deleted.push_back(k > 0 && isDeleted(user));
        });
    users.records = read.whole;
    if (read.code != 0) {
        findings.error(kUsers, "cannot be read: " + describeFailure(read.code) + ".");
        return false;
    }
    // The tail is what is left behind the last whole record: a file of 5000 bytes gives 2 records
    // (4546 bytes) and a tail of 454.
    if (read.tail != 0)
        findings.error(kUsers, "not a whole number of 2273-byte records (" +
                                   std::to_string(read.whole) + " records and " +
                                   std::to_string(read.tail) +
                                   " bytes): SLIMROLL refuses it (status 2), and ZEROMARK stops "
                                   "at the partial record with runtime error 100.");
    return true;
}

void describeUsers(const UsersLook& users, Findings& findings) {
    // A file shorter than one record gives no elements, and both handles.front() and records - 1
    // below need at least one.
    if (users.records == 0)
        return;
    if (const UserIndexRecord& first = users.handles.front(); first.bytes[0] != 0)
        findings.add(Severity::Note, kUsers, 0,
                     "record 0 holds the handle " + handleText(first) +
                         "; it belongs to no user, and the tools never treat it as one.");
    const std::uint64_t userCount = users.records - 1;
    if (userCount == 0) {
        findings.note(kUsers, "record 0 alone: the board has no users.");
        return;
    }
    // Element 0 is false by the rule in readUsers, so this counts users only and can be set
    // against userCount.
    const auto deleted =
        static_cast<std::uint64_t>(std::count(users.deleted.begin(), users.deleted.end(), true));
    if (deleted != 0) {
        const auto firstDeleted = static_cast<std::uint64_t>(
            std::find(users.deleted.begin(), users.deleted.end(), true) - users.deleted.begin());
        // Counts the users in use behind the first deleted slot, as those are the ones that move
        // down. With users 1 to 5 and slots 2 and 4 deleted, the loop sees 3, 4 and 5 and counts
        // 2: user 3 becomes 2 and user 5 becomes 3.
        std::uint64_t moved = 0;
        for (std::uint64_t k = firstDeleted + 1; k < users.records; ++k)
            moved += users.deleted[k] ? 0 : 1;
        findings.note(kUsers, std::to_string(deleted) + " of " + std::to_string(userCount) +
                                  " users are deleted slots: SLIMROLL drops them, and the " +
                                  std::to_string(moved) +
                                  " users behind the first one get lower numbers.");
        for (std::uint64_t k = 1; k < users.records; ++k)
            if (users.deleted[k])
                findings.add(Severity::Note, kUsers, k, "a deleted slot: SLIMROLL drops it.");
    }
    // Exactly 32767 users still fit; the warning starts with one more.
    if (userCount > kLargestUserNumber)
        findings.warning(kUsers, std::to_string(userCount) +
                                     " users, more than the 32767 that 16-bit user numbers "
                                     "reach: EMAIL cannot name the users behind 32767.");
}

// Reports first what is wrong with USERINDX by itself, then compares it with USERS record by
// record. Needs users filled by readUsers, and hands slimrollStop on to slimrollRefusal for the
// wording of a refusal.
void checkIndex(const UsersLook& users, int& slimrollStop, Findings& findings) {
    const EntryFacts facts = entryFactsOf(kIndexName);
    if (facts.code != 0) {
        findings.error(kIndex, "cannot be looked at: " + describeFailure(facts.code) + ".");
        return;
    }
    if (!facts.exists) {
        findings.warning(kIndex, "missing: the board cannot look users up by number until "
                                 "SLIMROLL rebuilds it.");
        return;
    }
    // The tests for the wording go from the particular to the general: a link is called a link
    // before anything else, and a folder is named before the catch-all "not a plain file".
    if (facts.isLink || !facts.isPlainFile || facts.markedReadOnly) {
        const char* what = facts.isLink         ? "a symbolic link"
                           : facts.isFolder     ? "a folder"
                           : !facts.isPlainFile ? "not a plain file"
                                                : "marked read-only";
        findings.error(kIndex, slimrollRefusal(slimrollStop, std::string(what) +
                                                                 ": SLIMROLL cannot replace it."));
        // A plain file that SLIMROLL merely cannot replace can still be read, so its contents are
        // compared as well.
        if (!facts.isPlainFile)
            return;
    }
    std::vector<UserIndexRecord> index;
    const RecordRead read =
        readRecords(kIndexName, UserIndexRecord::kSize,
                    [&](std::span<const std::uint8_t> bytes, std::uint64_t) {
                        UserIndexRecord record;
                        std::copy(bytes.begin(), bytes.end(), record.bytes.begin());
                        index.push_back(record);
                    });
    if (read.code != 0) {
        findings.error(kIndex, "cannot be read: " + describeFailure(read.code) + ".");
        return;
    }
    // Only a warning, where the same fault in USERS is an error: SLIMROLL refuses a partial USERS,
    // but rebuilds the index.
    if (read.tail != 0)
        findings.warning(kIndex, "a partial last record of " + std::to_string(read.tail) +
                                     " bytes behind its " + std::to_string(read.whole) +
                                     " records.");
    // If reading USERS failed, its handles may be incomplete, and a comparison would blame the
    // index for that.
    if (!users.read)
        return;
    if (read.whole != users.records)
        findings.warning(kIndex, std::to_string(read.whole) + " records, but USERS has " +
                                     std::to_string(users.records) +
                                     ": SLIMROLL rebuilds it from USERS.");
    // Only numbers found in both files are compared, which keeps both lookups in range. With 10
    // index records and 12 users' records, 0 to 9 are compared and the count warning above stands
    // for the rest.
    const std::uint64_t both = std::min<std::uint64_t>(read.whole, users.records);
    for (std::uint64_t k = 0; k < both; ++k) {
        const UserIndexRecord& listed = index[k];
        const UserIndexRecord& actual = users.handles[k];
        // The whole index record is compared, not just the handle, so two records showing the same
        // handle can still differ.
        if (listed.bytes == actual.bytes)
            continue;
        // A difference at a deleted slot is only a note, as SLIMROLL drops the slot and its index
        // record together; at a slot in use the two files disagree about a user.
        if (users.deleted[k])
            findings.add(Severity::Note, kIndex, k,
                         "still lists " + handleText(listed) +
                             ", whose USERS slot is deleted: SLIMROLL drops both.");
        else
            findings.add(Severity::Warning, kIndex, k,
                         "lists " + handleText(listed) + ", but USERS record " + std::to_string(k) +
                             " is " + handleText(actual) +
                             " (the first 36 bytes differ): SLIMROLL rebuilds the index.");
    }
}

} // namespace

void checkUsers(BoardLook& look, Findings& findings) {
    UsersLook& users = look.users;
    const EntryFacts facts = entryFactsOf(kUsersName);
    if (facts.code != 0) {
        findings.error(kUsers, "cannot be looked at: " + describeFailure(facts.code) + ".");
        return;
    }
    if (!facts.exists) {
        findings.error(kUsers, "missing: SLIMROLL and ZEROMARK end at once without a word "
                               "(status 0).");
        return;
    }
    // Settled before toolOpenOf is asked, so what follows deals only with names that passed this
    // test.
    if (const auto what = notAPlainFile(kUsersName)) {
        findings.error(kUsers, *what + ", not a plain file: SLIMROLL and ZEROMARK refuse it "
                                       "(status 2) and never open it.");
        return;
    }
    const ToolOpen open = toolOpenOf(kUsersName);
    // A missing file with an error code means the way to it failed, which is told apart from the
    // plain absence reported above.
    if (open.folder || (!open.exists && open.code != 0)) {
        findings.error(kUsers, open.folder
                                   ? "a folder, not the user file."
                                   : "cannot be reached: " + describeFailure(open.code) + ".");
        return;
    }
    // Marked read-only, it is one of the tools' refusals, which checkToolAccess tells.
    if (open.size == 0) {
        findings.error(kUsers, "empty: SLIMROLL refuses it (status 2), and there is no record 0.");
        return;
    }
    users.read = readUsers(users, findings);
    if (users.read)
        describeUsers(users, findings);
    checkIndex(users, look.slimrollStop, findings);
}

} // namespace mvx::boardcheck
