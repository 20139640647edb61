// MailNumberMap: the kept users' old and new numbers, and the one pass that writes a renumbered
// EMAIL.
#pragma once

#include "email_record.h"
#include "fingerprint.h"
#include "step_status.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mvx {

class RecordFile;

class MailNumberMap {
public:
    // The largest number a 16-bit user number in EMAIL can carry.
    static constexpr std::int32_t kLargestMailNumber = 32767;

    MailNumberMap();

    // A kept user moves from oldNumber to newNumber (newNumber <= oldNumber).
    // Users beyond kLargestMailNumber cannot be named in EMAIL and need no entry.
    void record(std::int32_t oldNumber, std::int32_t newNumber);

    // The number a record carrying number carries after packing: the kept
    // user's new number, or number itself when it names no kept user.
    std::int16_t apply(std::int16_t number) const;

private:
    std::vector<std::int16_t> newOf_; // by old number; 0 = not a kept user
};

// Copies every byte of from (open, record size 84) into to (created, record
// size 84), giving each whole record's user number through map; a trailing
// partial record is copied as it is, so the size stays the same. Every
// status is taken; answers false with failure filled at the first one. When
// a tally is given, the bytes read and written are fed to its fingerprints
// and the records counted.
struct MailCopyTally {
    FingerprintBuilder from;
    FingerprintBuilder to;
    std::int64_t records = 0;    // whole records
    std::int64_t renumbered = 0; // records whose number changed
};
bool copyRenumbered(RecordFile& from, const std::string& fromName, RecordFile& to,
                    const std::string& toName, const MailNumberMap& map, StepFailure& failure,
                    MailCopyTally* tally = nullptr);

} // namespace mvx
