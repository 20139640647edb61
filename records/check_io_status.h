// checkIoStatus: the stop-on-failure check and its one-line report.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>

namespace mvx {

// The place of a check in the program: a hash of its source file and its
// line, as two groups of four upper-case hexadecimal digits ("1A2B:0042").
std::string placeOf(const std::source_location& where);

// "Runtime error 100 at 1A2B:0042." for a code and a place.
std::string stopReport(std::uint16_t code, const std::string& place);

// If IoStatus holds a code: delivers pending console output, writes the
// report where the cursor stands, and ends the program with the code.
void checkIoStatus(std::source_location where = std::source_location::current());

} // namespace mvx
