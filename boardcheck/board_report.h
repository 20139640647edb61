// Human-readable summaries of a board's data files, and of what changed between two copies.
#pragma once

#include <string>

namespace mvx::board {

// Record counts and a few decoded fields of every data file of the board.
std::string reportBoard(const std::string& folder);

// Which files changed, were added or removed between before and after, with
// record counts and a few decoded fields on both sides, and checks of the
// tools' promises (bytes outside the read marks kept, packed order, e-mail
// numbering, costs by the formula).
std::string diffBoards(const std::string& before, const std::string& after);

} // namespace mvx::board
