// The user number of an EMAIL record.
#include "email_record.h"

#include "byte_fields.h"

namespace mvx {

std::int16_t userNumberOf(const EmailRecord& record) {
    return readInt16(record.bytes, EmailRecord::kUserNumberOffset);
}

void setUserNumber(EmailRecord& record, std::int16_t number) {
    writeInt16(record.bytes, EmailRecord::kUserNumberOffset, number);
}

} // namespace mvx
