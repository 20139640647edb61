// The break key on a Windows host: what the console device needs beyond break_key.h.
#pragma once

namespace mvx {

// A manual-reset event (a HANDLE) set whenever Ctrl-C or Ctrl-Break arrives;
// null until installBreakHandler. A keyboard wait waits on it beside the
// keyboard and resets it with drainBreakWake().
void* breakWakeEvent();

// The console control handler that installBreakHandler registers, to be
// called as the console calls it; true when it took the event.
bool onConsoleControl(unsigned long controlEvent);

} // namespace mvx
