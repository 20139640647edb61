// One console control handler for every request to end: Ctrl-C and Ctrl-Break mark a break and
// wake a blocked keyboard wait; a closed console, a logoff or a shutdown waits while a step is
// held.
#include "break_key.h"
#include "break_event.h"

#include "console.h"

#include <windows.h>

namespace mvx {
namespace {

// The console calls its control handlers on a thread of their own.
volatile LONG pendingBreak = 0;
// The first request to end that came (a CTRL_..._EVENT + 1; 0: none).
volatile LONG pendingEvent = 0;
volatile LONG held = 0;
HANDLE wakeEvent = nullptr;

// What the system ends a program with on these events when nobody holds them.
constexpr DWORD kEndedByConsole = 0xC000013AUL; // STATUS_CONTROL_C_EXIT

BOOL WINAPI controlHandler(DWORD controlEvent) {
    return onConsoleControl(controlEvent) ? TRUE : FALSE;
}

void notePending(DWORD controlEvent) {
    InterlockedCompareExchange(&pendingEvent, static_cast<LONG>(controlEvent) + 1, 0);
}

} // namespace

bool onConsoleControl(unsigned long controlEvent) {
    if (controlEvent == CTRL_C_EVENT || controlEvent == CTRL_BREAK_EVENT) {
        notePending(controlEvent);
        InterlockedExchange(&pendingBreak, 1);
        if (wakeEvent != nullptr)
            SetEvent(wakeEvent);
        return true;
    }
    if (controlEvent != CTRL_CLOSE_EVENT && controlEvent != CTRL_LOGOFF_EVENT &&
        controlEvent != CTRL_SHUTDOWN_EVENT)
        return false;
    if (InterlockedCompareExchange(&held, 0, 0) == 0)
        return false; // nothing held: the handlers behind end the program now
    notePending(controlEvent);
    // The program ends when this returns: the main thread finishes the held
    // step, says what it did and ends the process with the status, which
    // ends this thread too, as long as the system waits for it.
    while (InterlockedCompareExchange(&held, 0, 0) != 0)
        Sleep(10);
    Sleep(INFINITE);
    return true;
}

void installEndingHandlers() {}

void installBreakHandler() {
    if (wakeEvent == nullptr)
        wakeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    static bool installed = false;
    if (!installed) {
        installed = true;
        SetConsoleCtrlHandler(controlHandler, TRUE);
    }
}

// A pipe's reader gone is an error of the write here: there is no signal.
void ignoreLostReaders() {}

// The console device puts its console back from a handler of its own.
void setEndingCleanup(void (*)()) {}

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
    InterlockedExchange(&held, hold ? 1 : 0);
}
bool breakHeld() {
    return InterlockedCompareExchange(&held, 0, 0) != 0;
}

bool endingPending() {
    return breakPending() || InterlockedCompareExchange(&pendingEvent, 0, 0) != 0;
}

int endingStatus() {
    const LONG event = InterlockedCompareExchange(&pendingEvent, 0, 0) - 1;
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        return static_cast<int>(kEndedByConsole);
    return kBreakExitStatus;
}

const char* endingName() {
    switch (InterlockedCompareExchange(&pendingEvent, 0, 0) - 1) {
    case CTRL_CLOSE_EVENT:
        return "the console's closing";
    case CTRL_LOGOFF_EVENT:
        return "the logoff";
    case CTRL_SHUTDOWN_EVENT:
        return "the shutdown";
    default:
        return "the break key";
    }
}

void clearBreak() {
    InterlockedExchange(&pendingBreak, 0);
    InterlockedExchange(&pendingEvent, 0);
    InterlockedExchange(&held, 0);
    drainBreakWake();
}

} // namespace mvx
