// The files an interrupted SLIMROLL leaves beside USERS, which stop every other tool that
// changes USERS until SLIMROLL has finished or undone its replacement.
#pragma once

#include <optional>
#include <string>

namespace mvx {

// Beside USERS: the journal of a replacement under way, and the temporaries.
inline constexpr const char* kPackJournalName = "SLIMROLL.JNL";
inline constexpr const char* kUsersTempSuffix = ".TMP";

// The first of SLIMROLL's leftovers found beside USERS in the folder given as
// a DOS-style prefix ("" for the current folder, or one ending in a
// separator), or none. A folder that cannot be looked at counts as holding
// none: the tool's own open then meets the trouble.
std::optional<std::string> interruptedPackLeftover(const std::string& folderPrefix);

// The line a tool refuses with while an interrupted pack stands beside USERS.
std::string interruptedPackLine(const std::string& leftover);

} // namespace mvx
