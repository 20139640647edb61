// MailNumberMap: the kept users' old and new numbers, and the one pass that writes a renumbered
// EMAIL.
#pragma once

#include "email_record.h"
#include "fingerprint.h"
#include "record_sink.h"
#include "step_status.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mvx {
class RecordFile;
} // namespace mvx

namespace mvx::slimroll {

class MailNumberMap {
public:
    // The largest number a 16-bit user number in EMAIL can carry.
    static constexpr std::int32_t kLargestMailNumber = 32767;

    MailNumberMap();

    // A kept user moves from oldNumber to newNumber (newNumber <= oldNumber).
    // Users beyond kLargestMailNumber cannot be named in EMAIL and need no entry.
    void record(std::int32_t oldNumber, std::int32_t newNumber);
    // The user of oldNumber is dropped: mail naming that number is given to no
    // user (0), since after packing the number belongs to whoever moves onto it.
    void drop(std::int32_t oldNumber);

    // The number a record carrying number carries after packing: the kept
    // user's new number, 0 for a dropped user, or number itself when it names
    // no user of USERS (0, negative, or past the last record).
    std::int16_t apply(std::int16_t number) const;
    // Whether number names a user the pack drops.
    bool dropped(std::int16_t number) const;
    // Whether number names no user of USERS at all (0, negative, or past the last record).
    bool namesNoUser(std::int16_t number) const;

private:
    static constexpr std::int16_t kDropped = -1;
    std::vector<std::int16_t> newOf_; // by old number; 0 = no user there, kDropped
};

// Copies every byte of from (open, record size 84) into to (a sink of record
// size 84), giving each whole record's user number through map; a trailing
// partial record is copied as it is, so the size stays the same. Every
// status is taken; answers false with failure filled at the first one. When
// a tally is given, the bytes read and put are fed to its fingerprints and
// the records counted.
struct MailCopyTally {
    FingerprintBuilder from;
    FingerprintBuilder to;
    std::int64_t records = 0;      // whole records
    std::int64_t renumbered = 0;   // records whose number changed to a kept user's new number
    std::int64_t toNoUser = 0;     // records of dropped users, given user number 0
    std::int64_t namingNoUser = 0; // records left as they are: no user has their number
};
[[nodiscard]] bool copyRenumbered(RecordFile& from, const std::string& fromName, RecordSink& to,
                                  const MailNumberMap& map, program::StepFailure& failure,
                                  MailCopyTally* tally = nullptr);
// The same into a file (created, record size 84) named toName.
[[nodiscard]] inline bool copyRenumbered(RecordFile& from, const std::string& fromName,
                                         RecordFile& to, const std::string& toName,
                                         const MailNumberMap& map, program::StepFailure& failure,
                                         MailCopyTally* tally = nullptr) {
    RecordSink sink(to, toName);
    return copyRenumbered(from, fromName, sink, map, failure, tally);
}

} // namespace mvx::slimroll
