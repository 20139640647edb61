// The break key: Ctrl-C read as a key or raised as SIGINT, noticed at the next console read or
// write.
#pragma once

namespace mvx {

// Installs the SIGINT handler that marks a break as pending. The handler does
// not restart an interrupted system call, and it also makes breakWakeFd()
// readable, so that a read blocked on the keyboard returns at once.
void installBreakHandler();

void requestBreak();
bool breakPending();

// The read end of a pipe that becomes readable when SIGINT arrives (-1 until
// installBreakHandler); a keyboard read waits on it beside the keyboard and
// empties it with drainBreakWake().
int breakWakeFd();
void drainBreakWake();

// While held, a pending break waits: used around a step that must not be cut
// in the middle. Releasing does not act on the break by itself; the tool
// calls Console::checkBreak() when it is ready to end there.
void holdBreak(bool held);
bool breakHeld();

// Forgets a pending break and a hold: a tool run inside a test process
// leaves neither to the next run there.
void clearBreak();

} // namespace mvx
