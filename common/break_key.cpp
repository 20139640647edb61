// SIGINT marks a break; the console acts on it at its next read or write.
#include "break_key.h"

#include <csignal>

namespace mvx {
namespace {

volatile std::sig_atomic_t pendingBreak = 0;
bool held = false;

extern "C" void onInterrupt(int) {
    pendingBreak = 1;
}

} // namespace

void installBreakHandler() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
}

void requestBreak() {
    pendingBreak = 1;
}
bool breakPending() {
    return pendingBreak != 0;
}
void holdBreak(bool hold) {
    held = hold;
}
bool breakHeld() {
    return held;
}

} // namespace mvx
