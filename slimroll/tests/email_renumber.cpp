// One user number's full pass over EMAIL, record by record.
#include "email_renumber.h"

#include "record_file.h"

namespace mvx::slimroll {

void renumberEmail(RecordFile& email, std::int16_t oldNumber, std::int16_t newNumber) {
    // The count is taken afresh at every call; it is wider than 16 bits so
    // that a file of more than 32,767 records, or of more than 4 GiB, is walked to its end.
    const std::uint64_t count = email.sizeInRecords();
    EmailRecord record;
    for (std::uint64_t i = 0; i < count; ++i) {
        email.seek(static_cast<std::int64_t>(i));
        email.readRecord(record.bytes);
        if (userNumberOf(record) != oldNumber)
            continue;
        setUserNumber(record, newNumber);
        email.seek(static_cast<std::int64_t>(i));
        email.writeRecord(record.bytes);
    }
}

} // namespace mvx::slimroll
