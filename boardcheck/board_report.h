// Human-readable summaries of a board's data files, and of what changed between two copies.
#pragma once

#include <string>

namespace mvx::board {

// Whether the folder holds a board: CONFIG.BBS or USERS, found as a tool started there finds them
// (a file of either name that cannot be opened counts).
bool holdsBoard(const std::string& folder);

// Record counts and a few decoded fields of every data file of the board.
std::string reportBoard(const std::string& folder);

// Which files changed, were added or removed between before and after, with
// record counts and a few decoded fields on both sides, and checks of the
// tools' promises (bytes outside the read marks kept, packed order, e-mail
// numbering, costs by the formula).
// sound is set when after is what a sound run of a tool makes of before (or
// the same): no user in use lost, the mail following its users, no byte
// changed outside the fields the tools write; the text ends with that verdict.
std::string diffBoards(const std::string& before, const std::string& after, bool& sound);
// The same text, for a caller that does not end by the verdict (the board maker).
std::string diffBoards(const std::string& before, const std::string& after);

// The same as JSON documents (docs/guides/json.md), every change listed where the
// text shows a few: the report's counts and one object per data file; the
// diff's counts, its changes and the checks of the tools' promises.
std::string reportBoardJson(const std::string& folder);
std::string diffBoardsJson(const std::string& before, const std::string& after, bool& sound);

} // namespace mvx::board
