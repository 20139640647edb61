// Operations on user records held in memory.
#include "user_record.h"

#include <algorithm>

namespace mvx {

// Works directly on the raw bytes of a user record: tests the handle's length byte, copies the
// leading bytes into an index record, and zeroes two separate ranges, counted in bytes, not
// entries.
bool isDeleted(const UserRecord& record) {
    return record.bytes[UserRecord::kHandleOffset] == 0;
}

UserIndexRecord indexRecordOf(const UserRecord& record) {
    UserIndexRecord index;
    std::copy_n(record.bytes.begin(), UserIndexRecord::kSize, index.bytes.begin());
    return index;
}

void clearReadMarks(UserRecord& record) {
    auto* bytes = record.bytes.data();
    std::fill_n(bytes + UserRecord::kNewscanSkipOffset, UserRecord::kNewscanSkipBytes, 0);
    std::fill_n(bytes + UserRecord::kLastReadOffset, UserRecord::kLastReadBytes, 0);
}

} // namespace mvx
