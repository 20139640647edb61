// The exit statuses that every tool gives for the same situation.
#pragma once

namespace mvx::exit_status {

// Refused before anything was changed: a board the tool cannot handle as it stands.
inline constexpr int kRefused = 2;

// Another run holds the board's lock: nothing was changed; try again later.
// The number is the one the BSD exit codes give a temporary failure.
inline constexpr int kBoardBusy = 75;

} // namespace mvx::exit_status
