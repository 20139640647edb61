// Ctrl-C and Ctrl-Break mark a break and wake a blocked keyboard wait; the console acts on it at
// its next read or write.
#include "break_key.h"
#include "break_event.h"

#include <windows.h>

namespace mvx {
namespace {

// The console calls its control handlers on a thread of their own.
volatile LONG pendingBreak = 0;
bool held = false;
HANDLE wakeEvent = nullptr;

BOOL WINAPI controlHandler(DWORD controlEvent) {
    return onConsoleControl(controlEvent) ? TRUE : FALSE;
}

} // namespace

bool onConsoleControl(unsigned long controlEvent) {
    if (controlEvent != CTRL_C_EVENT && controlEvent != CTRL_BREAK_EVENT)
        return false; // closing, logging off, shutting down: the handlers behind decide
    InterlockedExchange(&pendingBreak, 1);
    if (wakeEvent != nullptr)
        SetEvent(wakeEvent);
    return true;
}

void installBreakHandler() {
    if (wakeEvent == nullptr)
        wakeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(controlHandler, TRUE);
}

void requestBreak() {
    InterlockedExchange(&pendingBreak, 1);
}
bool breakPending() {
    return InterlockedCompareExchange(&pendingBreak, 0, 0) != 0;
}

// This host wakes a keyboard wait with an event, not a descriptor.
int breakWakeFd() {
    return -1;
}

void drainBreakWake() {
    if (wakeEvent != nullptr)
        ResetEvent(wakeEvent);
}

void* breakWakeEvent() {
    return wakeEvent;
}

void holdBreak(bool hold) {
    held = hold;
}
bool breakHeld() {
    return held;
}

void clearBreak() {
    InterlockedExchange(&pendingBreak, 0);
    held = false;
    drainBreakWake();
}

} // namespace mvx
