// SIGINT marks a break and wakes a blocked keyboard read; the console acts on it at its next read
// or write.
#include "break_key.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace mvx {
namespace {

volatile std::sig_atomic_t pendingBreak = 0;
bool held = false;
int wakeRead = -1;
int wakeWrite = -1;

extern "C" void onInterrupt(int) {
    const int savedErrno = errno;
    pendingBreak = 1;
    if (wakeWrite >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t put = ::write(wakeWrite, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

void installBreakHandler() {
    if (wakeRead < 0) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            wakeRead = fds[0];
            wakeWrite = fds[1];
        }
    }
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART, on purpose: a read of the keyboard blocked when the break
    // comes returns at once, so the break is acted on where the operator waits.
    // A file request interrupted the same way fails with EINTR, which the host's
    // error map turns into DOS's general failure (162): the board's own tools
    // knew no retry, and the record layer makes each request once.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
}

void requestBreak() {
    pendingBreak = 1;
}
bool breakPending() {
    return pendingBreak != 0;
}

int breakWakeFd() {
    return wakeRead;
}

void drainBreakWake() {
    if (wakeRead < 0)
        return;
    char bytes[64];
    while (::read(wakeRead, bytes, sizeof bytes) > 0) {
    }
}

void holdBreak(bool hold) {
    held = hold;
}
bool breakHeld() {
    return held;
}

void clearBreak() {
    pendingBreak = 0;
    held = false;
    drainBreakWake();
}

} // namespace mvx
