// SLIMROLL, the user-file packer: its run and exit statuses.
#pragma once

namespace mvx::program {
class Run;
struct Tool;
} // namespace mvx::program

namespace mvx::slimroll {

inline constexpr int kDone = 0;       // packed; also USERS could not be opened (silent)
inline constexpr int kDeclined = 1;   // declined at the prompt
inline constexpr int kRefused = 2;    // input SLIMROLL does not pack; nothing touched
inline constexpr int kFailed = 3;     // a failure before the replacement; nothing changed
inline constexpr int kUnfinished = 4; // a replacement is left to finish: run SLIMROLL again

// The program's row: its name, run and help.
const program::Tool& tool();

// One run: --yes answers the prompt and makes an ending that did nothing say so; --dry-run
// previews and changes nothing; a run keeps its record for --verbose and --json.
[[nodiscard]] int runSlimroll(program::Run& run);

} // namespace mvx::slimroll
