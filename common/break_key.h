// The break key: Ctrl-C read as a key or raised as SIGINT, noticed at the next console read or
// write.
#pragma once

namespace mvx {

// Installs the SIGINT handler that marks a break as pending.
void installBreakHandler();

void requestBreak();
bool breakPending();

// While held, a pending break waits: used around a step that must not be cut
// in the middle. Releasing does not act on the break by itself.
void holdBreak(bool held);
bool breakHeld();

} // namespace mvx
