// renumberEmail: gives every EMAIL record that carries one user number another, in one full pass.
#pragma once

#include "email_record.h"

#include <cstdint>

namespace mvx {
class RecordFile;
} // namespace mvx

namespace mvx::slimroll {

// email is open with a record size of 84. Every record is found by its own
// seek and read; a record is written back only when it carried oldNumber.
// Failures stay latched for the caller.
void renumberEmail(RecordFile& email, std::int16_t oldNumber, std::int16_t newNumber);

} // namespace mvx::slimroll
