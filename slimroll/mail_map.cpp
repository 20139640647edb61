// The old-to-new user number map and the single renumbering pass over EMAIL.
#include "mail_map.h"

#include "dos_error.h"
#include "email_record.h"
#include "io_status.h"
#include "record_file.h"

namespace mvx::slimroll {

// One slot for each number from 0 to 32767, so a positive 16-bit number indexes the table without
// a further range check in the lookups. The zero fill makes a number read as "no user" until
// record or drop is called for it.
MailNumberMap::MailNumberMap() : newOf_(static_cast<std::size_t>(kLargestMailNumber) + 1, 0) {}

void MailNumberMap::record(std::int32_t oldNumber, std::int32_t newNumber) {
    if (oldNumber < 1 || oldNumber > kLargestMailNumber)
        return;
    // A new number is no larger than the old one, which the check above holds to 32767, so the
    // narrowing loses nothing. It must be at least 1: a stored 0 would read as no user.
    newOf_[static_cast<std::size_t>(oldNumber)] = static_cast<std::int16_t>(newNumber);
}

void MailNumberMap::drop(std::int32_t oldNumber) {
    if (oldNumber < 1 || oldNumber > kLargestMailNumber)
        return;
    newOf_[static_cast<std::size_t>(oldNumber)] = kDropped;
}

std::int16_t MailNumberMap::apply(std::int16_t number) const {
    if (number < 1)
        return number;
    const std::int16_t mapped = newOf_[static_cast<std::size_t>(number)];
    // The mark for a dropped user is internal and must not reach a record, so it becomes 0 here.
    // After record(5, 3) and drop(4), 5 gives 3, 4 gives 0, and an unrecorded 9 stays 9.
    if (mapped == kDropped)
        return 0;
    return mapped == 0 ? number : mapped;
}

bool MailNumberMap::dropped(std::int16_t number) const {
    return number >= 1 && newOf_[static_cast<std::size_t>(number)] == kDropped;
}

bool MailNumberMap::namesNoUser(std::int16_t number) const {
    return number < 1 || newOf_[static_cast<std::size_t>(number)] == 0;
}

bool copyRenumbered(RecordFile& from, const std::string& fromName, RecordSink& to,
                    const MailNumberMap& map, program::StepFailure& failure, MailCopyTally* tally) {
    MailCopyTally unused;
    MailCopyTally& counted = tally != nullptr ? *tally : unused;
    const std::uint64_t size = from.sizeInBytes();
    if (!program::stepSucceeded(failure, "measure", fromName))
        return false;
    // With 84-byte records, a 200-byte file has 2 whole records and a tail of 32 bytes.
    const std::uint64_t whole = size / EmailRecord::kSize;
    const std::uint64_t tail = size % EmailRecord::kSize;

    EmailRecord record;
    for (std::uint64_t i = 0; i < whole; ++i) {
        from.readRecord(record.bytes);
        if (!program::stepSucceeded(failure, "read", fromName))
            return false;
        // The bytes are hashed before setUserNumber changes them, as the same buffer is then
        // written and hashed for the other side.
        counted.from.add(record.bytes);
        ++counted.records;
        const std::int16_t number = userNumberOf(record);
        // Dropped is asked first: such a number maps to 0 and would otherwise count as renumbered.
        // A kept user whose number stays the same falls through all three tests and is counted
        // only in records.
        if (map.dropped(number))
            ++counted.toNoUser;
        else if (map.apply(number) != number)
            ++counted.renumbered;
        else if (map.namesNoUser(number))
            ++counted.namingNoUser;
        setUserNumber(record, map.apply(number));
        if (!to.put(record.bytes, failure))
            return false;
        counted.to.add(record.bytes);
    }
    if (tail == 0)
        return true;

    // The partial record arrives short, as it must; anything else is a failure.
    from.readRecord(record.bytes);
    const std::uint16_t code = takeIoStatus();
    if (code != dos::kShortRead) {
        // A full record where the measured size promised a partial one means the file no longer
        // matches that size; it carries no error code of its own, so it is reported as a short
        // read.
        failure = {"read", fromName, code == 0 ? dos::kShortRead : code};
        return false;
    }
    // Only the first tail bytes belong to the file; the rest of the buffer must be neither hashed
    // nor written.
    const auto tailBytes = std::span<const std::uint8_t>(record.bytes).first(tail);
    counted.from.add(tailBytes);
    if (!to.putTail(whole * EmailRecord::kSize, tailBytes, failure))
        return false;
    counted.to.add(tailBytes);
    return true;
}

} // namespace mvx::slimroll
