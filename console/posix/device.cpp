// The terminal device on a POSIX host: the renderer's bytes written to a descriptor, raw keys,
// the window size, restoring the terminal at any end, and giving it back while the job is stopped.
#include "device.h"

#include "break_key.h"
#include "dos_codes.h"
#include "output_loss.h"
#include "system_calls.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace mvx {
namespace {

// What must be put back, kept where a signal handler can reach it.
struct SavedTerminal {
    volatile std::sig_atomic_t modesChanged = 0;
    volatile std::sig_atomic_t colourChanged = 0;
    int keyboardFd = -1;
    int outFd = -1;
    termios modes{};
    termios raw{};
};
SavedTerminal saved;
TerminalDevice* liveDevice = nullptr;

// Job control: the stop and continue handlers mark that the program was
// stopped and wake a blocked keyboard read; the device takes the terminal
// again in its normal course.
volatile std::sig_atomic_t continued = 0;
bool jobControl = false;
int continueWakeRead = -1;
int continueWakeWrite = -1;
struct sigaction stopAction {};

constexpr char kResetAttributes[] = "\x1b[0m";

// Only async-signal-safe calls: used from the fatal-signal handlers too.
void putBackTerminal() {
    if (saved.colourChanged != 0) {
        saved.colourChanged = 0;
        [[maybe_unused]] const ssize_t put =
            ::write(saved.outFd, kResetAttributes, sizeof kResetAttributes - 1);
    }
    if (saved.modesChanged != 0) {
        saved.modesChanged = 0;
        // The terminal keeps its output on a break (NOFLSH); what was typed
        // ahead and never read is still dropped, as a break drops it, rather
        // than left to the shell.
        if (breakPending())
            ::tcflush(saved.keyboardFd, TCIFLUSH);
        ::tcsetattr(saved.keyboardFd, TCSANOW, &saved.modes);
    }
}

struct sigaction handledBy(void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    return action;
}

// Whether the signal still has its default action: neither caught nor
// ignored by whoever was there first.
bool unclaimed(int signal) {
    struct sigaction current {};
    return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL;
}

// Whether the keyboard's terminal is this process group's to use. A terminal
// that is not the controlling one is no job's, and always is.
bool ownsKeyboard() {
    const pid_t owner = ::tcgetpgrp(saved.keyboardFd);
    return owner < 0 || owner == ::getpgrp();
}

void markContinued() {
    continued = 1;
    if (continueWakeWrite >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t put = ::write(continueWakeWrite, &byte, 1);
    }
}

// SIGTSTP, SIGTTIN and SIGTTOU: the terminal is given back (unless the job
// is in the background, where it is the shell's), then the signal's own stop.
// Only async-signal-safe calls.
extern "C" void onStopSignal(int signal) {
    const int savedErrno = errno;
    if (ownsKeyboard())
        putBackTerminal();
    ::signal(signal, SIG_DFL);
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, signal);
    ::sigprocmask(SIG_UNBLOCK, &stopping, nullptr);
    ::raise(signal);
    // Continued, or never stopped (an orphaned process group discards the
    // stop): the device takes the terminal again either way.
    ::sigaction(signal, &stopAction, nullptr);
    markContinued();
    errno = savedErrno;
}

// Also after a SIGSTOP, which no handler sees: the shell may have drawn over
// the row meanwhile.
extern "C" void onContinue(int) {
    const int savedErrno = errno;
    markContinued();
    errno = savedErrno;
}

void installJobControl() {
    continued = 0;
    if (jobControl)
        return;
    jobControl = true;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        continueWakeRead = fds[0];
        continueWakeWrite = fds[1];
    }
    // Restarting: the continue comes to the device by its flag and pipe, and
    // the file operations of a pass go on undisturbed. A stop signal that the
    // program was started ignoring stays ignored.
    stopAction = handledBy(onStopSignal, SA_RESTART);
    for (int signal : {SIGTSTP, SIGTTIN, SIGTTOU})
        if (unclaimed(signal))
            sigaction(signal, &stopAction, nullptr);
    const struct sigaction continueAction = handledBy(onContinue, SA_RESTART);
    sigaction(SIGCONT, &continueAction, nullptr);
}

void drainContinueWake() {
    char bytes[64];
    while (continueWakeRead >= 0 && ::read(continueWakeRead, bytes, sizeof bytes) > 0) {
    }
}

// Ctrl-Z waits while the terminal is written to or its modes are changed, so
// that the stop never cuts a sequence in two.
class StopHeld {
public:
    StopHeld() {
        if (!jobControl)
            return;
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, SIGTSTP);
        held_ = ::sigprocmask(SIG_BLOCK, &stop, &before_) == 0;
    }
    ~StopHeld() {
        if (held_)
            ::sigprocmask(SIG_SETMASK, &before_, nullptr);
    }
    StopHeld(const StopHeld&) = delete;
    StopHeld& operator=(const StopHeld&) = delete;

private:
    sigset_t before_{};
    bool held_ = false;
};

extern "C" void onFatalSignal(int signal) {
    putBackTerminal();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void deliverBeforeGate() {
    if (liveDevice != nullptr)
        liveDevice->deliverPending();
}

extern "C" void atProgramExit() {
    if (liveDevice != nullptr) {
        liveDevice->flush();
        liveDevice->restore();
    }
    putBackTerminal();
}

void catchFatalSignal(int signal, int flags) {
    const struct sigaction action = handledBy(onFatalSignal, flags);
    sigaction(signal, &action, nullptr);
}

void installEndHandlers() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    std::atexit(atProgramExit);
    // SIGTERM, SIGHUP and SIGQUIT are the break handler's, which holds them
    // through a step that must not be cut and puts the terminal back before
    // they end the program; the crash signals are caught here, only where
    // nobody (such as a sanitizer) has claimed them already.
    setEndingCleanup(putBackTerminal);
    installEndingHandlers();
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        if (unclaimed(signal))
            catchFatalSignal(signal, static_cast<int>(SA_RESETHAND));
}

void writeAll(int fd, const std::string& data) {
    // A standard stream closed when the program started is the null device
    // now: what goes there is lost all the same.
    if (!data.empty() && fd >= 0 && fd <= 2 && sys::standardStreamClosedAtStart(fd)) {
        noteOutputLost(fd == 2 ? OutputStream::Error : OutputStream::Output, dos::kInvalidHandle,
                       false);
        return;
    }
    const StopHeld held;
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t put = ::write(fd, data.data() + done, data.size() - done);
        if (put > 0) {
            done += static_cast<std::size_t>(put);
        } else if (put < 0 && errno == EINTR) {
            continue;
        } else if (put < 0 && errno == EAGAIN) {
            pollfd wait{fd, POLLOUT, 0};
            ::poll(&wait, 1, 100);
        } else {
            // Nothing more can be shown; what was meant to be is lost.
            const int error = put < 0 ? errno : ENOSPC;
            noteOutputLost(OutputStream::Output, sys::dosCodeOf(error), error == EPIPE);
            return;
        }
    }
}

} // namespace

bool localeIsUtf8() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        std::string text = sys::environmentValue(name);
        if (text.empty())
            continue;
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text.find("utf-8") != std::string::npos || text.find("utf8") != std::string::npos;
    }
    return false;
}

TerminalOptions hostTerminalOptions() {
    TerminalOptions options;
    const std::string term = sys::environmentValue("TERM");
    const bool dumb = term.empty() || term == "dumb";
    options.ansi =
        ::isatty(options.outFd) == 1 && !dumb && sys::environmentValue("NO_COLOR").empty();
    options.keyboardIsTerminal = ::isatty(options.inFd) == 1;
    options.outputIsLog = ::isatty(options.outFd) != 1;
    options.utf8 = localeIsUtf8();
    // A log is kept, not shown: it is laid out on the board's own 80 columns
    // whatever the terminal it was started from, so that a run piped to tee
    // on a narrow terminal logs what a run from cron logs.
    winsize size{};
    if (!options.outputIsLog && ::ioctl(options.outFd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        options.columns = size.ws_col;
        if (size.ws_row > 0)
            options.rows = size.ws_row;
    }
    return options;
}

namespace {

RendererOptions rendererOptions(const TerminalOptions& options) {
    RendererOptions rendering;
    rendering.screen = options.ansi ? RendererOptions::Screen::Vt : RendererOptions::Screen::Plain;
    rendering.utf8 = options.utf8;
    rendering.columns = options.columns;
    rendering.rows = options.rows;
    rendering.log = options.outputIsLog;
    rendering.logLineEnd = "\n";
    return rendering;
}

} // namespace

TerminalDevice::TerminalDevice(const TerminalOptions& options)
    : options_(options), decoder_(KeyDecoderMode{options.keyboardIsTerminal, options.utf8}),
      renderer_(rendererOptions(options)), lastFlush_(std::chrono::steady_clock::now()) {
    options_.columns = renderer_.columns();
    options_.rows = renderer_.rows();
    installEndHandlers();
    liveDevice = this;
    sys::setBeforeGate(deliverBeforeGate);
    saved.outFd = options_.outFd;
    if (options_.keyboardIsTerminal && saved.modesChanged == 0 &&
        ::tcgetattr(options_.inFd, &saved.modes) == 0) {
        termios raw = saved.modes;
        // Single keys without echo. Ctrl-C stays a signal so that it breaks
        // a pass that reads no keys, and the suspend key (the operator's
        // own, as stty has it) so that it stops the job; XON/XOFF is off
        // because Ctrl-S is an editing key; quit is turned into a plain key.
        // The break must not make the terminal drop output already written:
        // a dropped part of a cursor move shows as text on the screen.
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
        raw.c_lflag |= ISIG | NOFLSH;
        raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | IGNCR | ISTRIP));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        raw.c_cc[VQUIT] = _POSIX_VDISABLE;
        saved.keyboardFd = options_.inFd;
        saved.raw = raw;
        if (::tcsetattr(options_.inFd, TCSANOW, &raw) == 0) {
            saved.modesChanged = 1;
            holdsKeyboard_ = true;
            installJobControl();
        }
    }
}

TerminalDevice::~TerminalDevice() {
    flush();
    restore();
    if (liveDevice == this)
        liveDevice = nullptr;
}

bool TerminalDevice::comeBackIfContinued() {
    if (continued == 0 || !holdsKeyboard_)
        return false;
    comeBack();
    return true;
}

void TerminalDevice::comeBack() {
    continued = 0;
    drainContinueWake();
    // A job continued in the background waits, stopped, until it is given
    // the terminal, as the shell expects of a program that changes its modes.
    if (!ownsKeyboard()) {
        ::raise(SIGTTOU);
        continued = 0;
        drainContinueWake();
    }
    // Still the shell's (the stop is ignored): left as it is; reading or
    // writing it from the background stops the program there.
    if (!ownsKeyboard())
        return;
    {
        const StopHeld held;
        int set;
        while ((set = ::tcsetattr(saved.keyboardFd, TCSANOW, &saved.raw)) != 0 && errno == EINTR) {
        }
        if (set == 0)
            saved.modesChanged = 1;
        ::tcflush(saved.keyboardFd, TCIFLUSH);
    }
    // Typed while the program was stopped (or just before): never an answer.
    input_.clear();
    inputAt_ = 0;
    decoder_.dropTypedAhead();
    if (renderer_.hasOutput())
        writeAll(options_.outFd, renderer_.take());
    renderer_.redrawRow();
    saved.colourChanged = renderer_.colour() != -1 ? 1 : 0;
    if (renderer_.hasOutput())
        writeAll(options_.outFd, renderer_.take());
    lastFlush_ = std::chrono::steady_clock::now();
}

void TerminalDevice::deliverSoon() {
    comeBackIfContinued();
    if (renderer_.hasOutput() && std::chrono::steady_clock::now() - lastFlush_ >= kFlushInterval) {
        writeAll(options_.outFd, renderer_.take());
        lastFlush_ = std::chrono::steady_clock::now();
    }
}

void TerminalDevice::deliverPending() {
    if (renderer_.hasOutput()) {
        writeAll(options_.outFd, renderer_.take());
        lastFlush_ = std::chrono::steady_clock::now();
    }
}

void TerminalDevice::clearScreen() {
    renderer_.clearScreen();
}

void TerminalDevice::setColour(int pcColour) {
    if (renderer_.setColour(pcColour))
        saved.colourChanged = 1;
}

void TerminalDevice::writeChars(std::string_view text) {
    renderer_.writeChars(text);
    deliverSoon();
}

void TerminalDevice::lineEnd() {
    renderer_.lineEnd();
    deliverSoon();
}

void TerminalDevice::moveCursor(int column, int row) {
    renderer_.moveCursor(column, row);
    deliverSoon();
}

void TerminalDevice::startOwnLine() {
    renderer_.startOwnLine();
}

void TerminalDevice::flush() {
    comeBackIfContinued();
    renderer_.showRow();
    if (renderer_.hasOutput())
        writeAll(options_.outFd, renderer_.take());
    lastFlush_ = std::chrono::steady_clock::now();
}

void TerminalDevice::restore() {
    holdsKeyboard_ = false;
    if (liveDevice == this) {
        // A log's last row is finished, so that it ends in a line end.
        renderer_.endLog();
        renderer_.resetColour();
        if (renderer_.hasOutput())
            writeAll(options_.outFd, renderer_.take());
        saved.colourChanged = 0;
    }
    putBackTerminal();
}

int TerminalDevice::nextByte(int waitMs) {
    if (comeBackIfContinued())
        return kResumed;
    if (inputAt_ < input_.size())
        return static_cast<unsigned char>(input_[inputAt_++]);
    if (inputEnded_)
        return kEndOfInput;
    while (true) {
        if (comeBackIfContinued())
            return kResumed;
        // A pipe not made is a negative descriptor, which poll passes over.
        pollfd waits[3] = {{options_.inFd, POLLIN, 0},
                           {breakWakeFd(), POLLIN, 0},
                           {holdsKeyboard_ ? continueWakeRead : -1, POLLIN, 0}};
        const int ready = ::poll(waits, 3, waitMs);
        if (ready < 0 && errno == EINTR)
            continue; // a SIGINT shows on the wake pipe, a continue by its flag
        if (ready < 0) {
            inputEnded_ = true;
            return kEndOfInput;
        }
        if (ready == 0)
            return kNoByte;
        if ((waits[2].revents & POLLIN) != 0) {
            comeBack();
            return kResumed;
        }
        if ((waits[1].revents & POLLIN) != 0) {
            drainBreakWake();
            return kInterrupted;
        }
        char bytes[256];
        const ssize_t got = ::read(options_.inFd, bytes, sizeof bytes);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0) {
            inputEnded_ = true;
            return kEndOfInput;
        }
        input_.assign(bytes, static_cast<std::size_t>(got));
        inputAt_ = 1;
        return static_cast<unsigned char>(input_[0]);
    }
}

int TerminalDevice::readKey() {
    flush();
    return decoder_.readKey([this](int waitMs) { return nextByte(waitMs); },
                            [this] { return inputAt_ < input_.size(); });
}

} // namespace mvx
