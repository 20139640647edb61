// The exit statuses that every tool gives for the same situation.
#pragma once

namespace mvx::exit_status {

// Refused before anything was changed: a board the tool cannot handle as it stands.
inline constexpr int kRefused = 2;

} // namespace mvx::exit_status
