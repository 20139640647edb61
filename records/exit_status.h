// The exit statuses that every tool gives for the same situation.
#pragma once

namespace mvx::exit_status {

// Refused before anything was changed: a board the tool cannot handle as it stands.
inline constexpr int kRefused = 2;

// Another run holds the board's lock: nothing was changed; try again later.
// The number is the one the BSD exit codes give a temporary failure.
inline constexpr int kBoardBusy = 75;

// With --yes, a run that did nothing says why on standard error and ends
// with one of these, so that a script can tell it from a run that was done.
// The numbers are the BSD exit codes' for the same trouble; none is a DOS
// error code, which ZEROMARK gives for a failure after its start.
// The board's main file (USERS) is missing or cannot be opened.
inline constexpr int kNoInput = 66;
// CONFIG.BBS is there but short or unreadable, or a setting in it stops the
// run (an upload factor below 1). A missing CONFIG.BBS keeps its own 5.
inline constexpr int kConfigProblem = 78;
// Standard output or error could not be written (a full disk, a closed
// descriptor, a reader gone): what the run meant to say is lost.
inline constexpr int kOutputLost = 74;
// The system gave the run no more of what it needs: memory, or file descriptors ("too many
// open files"). The board is whole, and a run started again with more of them finishes or
// undoes what this one began. The number is the BSD exit codes' for an operating-system error.
inline constexpr int kOutOfResources = 71;
// With --yes or --dry-run, TOLLSET went through, but had to leave a file list it should have
// re-costed (held by another program, a read or write failure, a write-protected disk): the rest
// is done, and a script must not take the run for a whole one. The BSD exit codes' "cannot
// create output", the list's new costs; no other tool gives 73.
inline constexpr int kListsLeft = 73;

} // namespace mvx::exit_status
