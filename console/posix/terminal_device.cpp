// The terminal device on a POSIX host: the renderer's bytes written to a descriptor, raw keys,
// the window size, and restoring the terminal at any end.
#include "terminal_device.h"

#include "break_key.h"
#include "output_loss.h"
#include "system_calls.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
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
};
SavedTerminal saved;
TerminalDevice* liveDevice = nullptr;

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

extern "C" void onFatalSignal(int signal) {
    putBackTerminal();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

extern "C" void atProgramExit() {
    if (liveDevice != nullptr) {
        liveDevice->flush();
        liveDevice->restore();
    }
    putBackTerminal();
}

void catchFatalSignal(int signal, int flags) {
    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(signal, &action, nullptr);
}

void installEndHandlers() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    std::atexit(atProgramExit);
    // Ending signals always; the crash signals only where nobody (such as a
    // sanitizer) has claimed them already.
    for (int signal : {SIGTERM, SIGHUP, SIGQUIT})
        catchFatalSignal(signal, 0);
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            catchFatalSignal(signal, SA_RESETHAND);
    }
}

void writeAll(int fd, const std::string& data) {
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
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0')
            continue;
        std::string text(value);
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text.find("utf-8") != std::string::npos || text.find("utf8") != std::string::npos;
    }
    return false;
}

TerminalOptions hostTerminalOptions() {
    TerminalOptions options;
    const char* term = std::getenv("TERM");
    const char* noColour = std::getenv("NO_COLOR");
    const bool dumb = term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0;
    options.ansi =
        ::isatty(options.outFd) == 1 && !dumb && (noColour == nullptr || *noColour == '\0');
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
    rendering.screen = options.ansi ? RendererOptions::Screen::vt : RendererOptions::Screen::plain;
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
    saved.outFd = options_.outFd;
    if (options_.keyboardIsTerminal && saved.modesChanged == 0 &&
        ::tcgetattr(options_.inFd, &saved.modes) == 0) {
        termios raw = saved.modes;
        // Single keys without echo. Ctrl-C stays a signal so that it breaks
        // a pass that reads no keys; XON/XOFF is off because Ctrl-S is an
        // editing key; quit and suspend are turned into plain keys. The
        // break must not make the terminal drop output already written: a
        // dropped part of a cursor move shows as text on the screen.
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
        raw.c_lflag |= ISIG | NOFLSH;
        raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | IGNCR | ISTRIP));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        raw.c_cc[VQUIT] = _POSIX_VDISABLE;
        raw.c_cc[VSUSP] = _POSIX_VDISABLE;
        saved.keyboardFd = options_.inFd;
        if (::tcsetattr(options_.inFd, TCSANOW, &raw) == 0)
            saved.modesChanged = 1;
    }
}

TerminalDevice::~TerminalDevice() {
    flush();
    restore();
    if (liveDevice == this)
        liveDevice = nullptr;
}

void TerminalDevice::deliverSoon() {
    if (renderer_.hasOutput() && std::chrono::steady_clock::now() - lastFlush_ >= kFlushInterval) {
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
    renderer_.showRow();
    if (renderer_.hasOutput())
        writeAll(options_.outFd, renderer_.take());
    lastFlush_ = std::chrono::steady_clock::now();
}

void TerminalDevice::restore() {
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
    if (inputAt_ < input_.size())
        return static_cast<unsigned char>(input_[inputAt_++]);
    if (inputEnded_)
        return kEndOfInput;
    while (true) {
        pollfd waits[2] = {{options_.inFd, POLLIN, 0}, {breakWakeFd(), POLLIN, 0}};
        const int ready = ::poll(waits, waits[1].fd >= 0 ? 2 : 1, waitMs);
        if (ready < 0 && errno == EINTR)
            continue; // a SIGINT shows on the wake pipe
        if (ready < 0) {
            inputEnded_ = true;
            return kEndOfInput;
        }
        if (ready == 0)
            return kNoByte;
        if (waits[1].fd >= 0 && (waits[1].revents & POLLIN) != 0) {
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
    return decoder_.readKey([this](int waitMs) { return nextByte(waitMs); });
}

} // namespace mvx
