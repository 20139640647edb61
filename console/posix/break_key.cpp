// One handler for every signal that asks the program to end: SIGINT marks a break and wakes a
// blocked keyboard read, the others end the program at once; all of them wait while a step is held.
#include "break_key.h"

#include "console.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace mvx {
namespace {

volatile std::sig_atomic_t pendingBreak = 0;
// The first ending signal that came while held, or the break's SIGINT.
volatile std::sig_atomic_t pendingSignal = 0;
volatile std::sig_atomic_t held = 0;
std::atomic<void (*)()> endingCleanup{nullptr};
int wakeRead = -1;
int wakeWrite = -1;

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGQUIT};

void wakeKeyboard() {
    if (wakeWrite >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t put = ::write(wakeWrite, &byte, 1);
    }
}

// The signal's own end, as if it had never been caught: the shell and a
// service manager see the process ended by it. Only async-signal-safe calls.
void endBySignal(int signal) {
    if (void (*cleanup)() = endingCleanup.load(); cleanup != nullptr)
        cleanup();
    ::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
}

extern "C" void onEndingSignal(int signal) {
    const int savedErrno = errno;
    if (signal == SIGINT || held != 0) {
        if (pendingSignal == 0)
            pendingSignal = signal;
        if (signal == SIGINT)
            pendingBreak = 1;
        wakeKeyboard();
    } else {
        endBySignal(signal);
    }
    errno = savedErrno;
}

// Whether the program was started with the signal ignored: it is left so.
bool ignoredAtStart(int signal) {
    struct sigaction current {};
    return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void catchEnding(int signal, int flags) {
    if (ignoredAtStart(signal))
        return;
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    // While one ending is handled the others wait, so that a second signal
    // never cuts the first one's putting back of the terminal.
    sigaddset(&action.sa_mask, SIGINT);
    for (int other : kEndingSignals)
        sigaddset(&action.sa_mask, other);
    action.sa_flags = flags;
    sigaction(signal, &action, nullptr);
}

} // namespace

void installEndingHandlers() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // Restarting: a held signal must not make a file request of the held
    // step fail with EINTR; outside a hold these signals end the program.
    for (int signal : kEndingSignals)
        catchEnding(signal, SA_RESTART);
}

void installBreakHandler() {
    if (wakeRead < 0) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            wakeRead = fds[0];
            wakeWrite = fds[1];
        }
    }
    installEndingHandlers();
    // No SA_RESTART for the break, on purpose: a read of the keyboard blocked
    // when the break comes returns at once, so the break is acted on where the
    // operator waits. A file request interrupted the same way fails with EINTR,
    // which the host's error map turns into DOS's general failure (162): the
    // board's own tools knew no retry, and the record layer makes each request
    // once.
    static bool breakCaught = false;
    if (!breakCaught) {
        breakCaught = true;
        catchEnding(SIGINT, 0);
    }
}

void ignoreLostReaders() {
    ::signal(SIGPIPE, SIG_IGN);
}

void setEndingCleanup(void (*cleanup)()) {
    endingCleanup.store(cleanup);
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
    std::atomic_signal_fence(std::memory_order_seq_cst);
    held = hold ? 1 : 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}
bool breakHeld() {
    return held != 0;
}

bool endingPending() {
    return pendingSignal != 0 || pendingBreak != 0;
}

int endingStatus() {
    const int signal = pendingSignal;
    return signal == 0 || signal == SIGINT ? kBreakExitStatus : 128 + signal;
}

const char* endingName() {
    switch (pendingSignal) {
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    case SIGQUIT:
        return "SIGQUIT";
    default:
        return "the break key";
    }
}

void clearBreak() {
    pendingBreak = 0;
    pendingSignal = 0;
    held = 0;
    drainBreakWake();
}

} // namespace mvx
