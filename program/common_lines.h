// The sentences every tool says for the same condition, made in one place so that the
// operator and a script read the same words from every program.
#pragma once

#include <cstdint>
#include <string>

namespace mvx {
struct NameClash;

// A text of the board's (a folder text of CONFIG.BBS, a name typed) as it can
// be shown on one line of any stream: bytes outside the printable ASCII range
// as \xNN, so that no control byte reaches a terminal.
std::string shownText(const std::string& text);
} // namespace mvx

namespace mvx::lines {

// Ends every line of a run that changed nothing.
inline constexpr const char* kNothingChanged = "Nothing was changed.";

// "USERS.LCK": another run holds the lock.
std::string boardBusy(const std::string& lockName);
// No lock could be had: the lock's own words for why ("USERS.LCK is a symbolic link").
std::string lockUnavailable(const std::string& why);
// Two entries match a name without regard to case, neither spelt as asked.
std::string twoSpellings(const NameClash& clash);
// The file is not there: "USERS is missing."
std::string fileMissing(const std::string& file);
// The file is there and cannot be opened for reading and writing; code says why.
std::string cannotOpen(const std::string& file, std::uint16_t code);
// A file too long for the tool to number its records.
std::string tooManyRecords(const std::string& file, std::uint64_t most, const char* what,
                           const char* tool);
// CONFIG.BBS is there but shorter than one configuration record.
std::string configShort();
// The upload factor stops TOLLSET.
std::string uploadFactorBelowOne(int factor);

// What a run's end says when its output could not be written in full.
std::string outputLost(bool boardChanged);

// "1 area", "3 areas".
std::string counted(std::uint64_t count, const char* one, const char* many);

} // namespace mvx::lines
