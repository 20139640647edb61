// The terminal device: the console devices' contract on pipes, and what only a terminal shows
// (its locale, its raw modes over a pseudo-terminal, stops and breaks, its size).
#include "device.h"

#include "break_key.h"
#include "device_contract.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace mvx {
namespace {

// A device writing into a pipe, reading keys from another.
class Wire {
public:
    // As the device contract asks for it: sequences on a UTF-8 terminal, or a log.
    explicit Wire(test::WireScreen screen, int columns = 80, int rows = 25)
        : Wire(screen == test::WireScreen::Sequences, true, columns, rows,
               screen == test::WireScreen::Log) {}
    // log: the output is taken as a file or a pipe rather than a terminal.
    explicit Wire(bool ansi, bool utf8 = true, int columns = 80, int rows = 25, bool log = false) {
        EXPECT_EQ(::pipe2(out_, O_NONBLOCK), 0);
        EXPECT_EQ(::pipe(in_), 0);
        TerminalOptions options;
        options.inFd = in_[0];
        options.outFd = out_[1];
        options.ansi = ansi;
        options.utf8 = utf8;
        options.keyboardIsTerminal = false;
        options.outputIsLog = log;
        options.columns = columns;
        options.rows = rows;
        device = std::make_unique<TerminalDevice>(options);
    }
    ~Wire() {
        device.reset();
        for (int fd : {out_[0], out_[1], in_[0], in_[1]})
            ::close(fd);
    }
    // Everything delivered so far, after a flush.
    std::string taken() {
        device->flush();
        return delivered();
    }
    // What has reached the pipe by itself.
    std::string delivered() {
        std::string text;
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(out_[0], buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(got));
        return text;
    }
    void type(const std::string& bytes) {
        EXPECT_EQ(::write(in_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void endInput() {
        ::close(in_[1]);
        in_[1] = -1;
    }

    std::unique_ptr<TerminalDevice> device;
    static constexpr std::string_view kLogLineEnd = "\n";

private:
    int out_[2] = {-1, -1};
    int in_[2] = {-1, -1};
};

// A terminal whose locale is not UTF-8 gets printable ASCII as it is and '?' for the rest.
TEST(TerminalDevice, Cp437WithoutUtf8IsSafeAscii) {
    Wire wire(true, false);
    wire.device->writeChars("\x82\xFE\x01\x1b"
                            "A");
    EXPECT_EQ(wire.taken(), "????A") << "no raw control byte ever reaches the terminal";
    EXPECT_EQ(wire.device->cursorColumn(), 6);
}

TEST(TerminalDevice, PlainOutputOnATerminalHasNoSequences) {
    Wire wire(false);
    wire.device->clearScreen();
    wire.device->setColour(14);
    wire.device->writeChars("Working on user: ");
    EXPECT_EQ(wire.taken(), "Working on user: ");
    // A counter redrawn in place: rewritten only when something already
    // given was changed, and only when delivered.
    for (const char* number : {"1  ", "2  ", "3  "}) {
        const int column = wire.device->cursorColumn();
        wire.device->writeChars(number);
        wire.device->moveCursor(column, wire.device->cursorRow());
    }
    EXPECT_EQ(wire.taken(), "3  ");
    wire.device->writeChars("12");
    EXPECT_EQ(wire.taken(), "\rWorking on user: 12 ");
    wire.device->lineEnd();
    wire.device->writeChars("next");
    wire.device->clearScreen();
    EXPECT_EQ(wire.taken(), "\r\nnext\r\n");
    EXPECT_EQ(wire.device->cursorRow(), 1);
    wire.device->writeChars("last");
    wire.device->restore();
    EXPECT_EQ(wire.taken(), "last") << "a terminal's row is left where it stands";
}

// A device whose keyboard and screen are a pseudo-terminal's slave.
TerminalOptions onPty(int slave) {
    TerminalOptions options;
    options.inFd = slave;
    options.outFd = slave;
    options.keyboardIsTerminal = true;
    return options;
}

TEST(TerminalDevice, RawKeyboardModesAndTheirRestore) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(slave, &before), 0);
    {
        TerminalDevice device(onPty(slave));
        termios raw{};
        ASSERT_EQ(::tcgetattr(slave, &raw), 0);
        EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u);
        EXPECT_NE(raw.c_lflag & ISIG, 0u) << "Ctrl-C must still break a pass that reads nothing";
        EXPECT_NE(raw.c_lflag & NOFLSH, 0u) << "a break keeps the output already written";
        EXPECT_EQ(raw.c_iflag & IXON, 0u) << "Ctrl-S is an editing key";
        EXPECT_EQ(raw.c_cc[VSUSP], before.c_cc[VSUSP])
            << "the operator's suspend key stops the job";
        ASSERT_EQ(::write(master, "\x1b[D", 3), 3);
        EXPECT_EQ(device.readKey(), 0);
        EXPECT_EQ(device.readKey(), 75);
        device.setColour(3);
    }
    termios after{};
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_cc[VSUSP], before.c_cc[VSUSP]);
    // The colour and the restore may arrive as two writes: read until both are in.
    const std::string expected = "\x1b[36m\x1b[0m";
    std::string delivered;
    pollfd ready{master, POLLIN, 0};
    while (delivered.size() < expected.size() && ::poll(&ready, 1, 5000) == 1) {
        char buffer[64];
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got <= 0)
            break;
        delivered.append(buffer, static_cast<std::size_t>(got));
    }
    EXPECT_EQ(delivered, expected);
    ::close(slave);
    ::close(master);
}

// A terminal writes Alt and a key as ESC and the key at once, which reach the device in one
// read; an Esc alone reaches it in a read of its own. A pipe keeps each write one read here: the
// keys are written before the device reads them, each group by one write.
TEST(TerminalDevice, EscAndAKeyInOneReadAreAltAndTheKey) {
    struct Write {
        std::string bytes;
        std::vector<int> keys; // read in full before the next write
    };
    struct ReadCase {
        const char* name;
        std::vector<Write> writes;
    };
    const std::vector<ReadCase> cases = {
        {"n, Alt+Y, Enter in one write", {{"n\x1by\r", {'n', 0, 0x15, 13}}}},
        {"Esc written alone, then y", {{"\x1b", {27}}, {"y", {'y'}}}},
        {"Esc and [A in one write: a cursor key", {{"\x1b[A", {0, scan::kUp}}}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        int in[2] = {-1, -1};
        int out[2] = {-1, -1};
        ASSERT_EQ(::pipe(in), 0);
        ASSERT_EQ(::pipe2(out, O_NONBLOCK), 0);
        TerminalOptions options;
        options.inFd = in[0];
        options.outFd = out[1];
        options.keyboardIsTerminal = true; // a pipe, its bytes read as a terminal's keys
        {
            TerminalDevice device(options);
            for (const Write& write : c.writes) {
                ASSERT_EQ(::write(in[1], write.bytes.data(), write.bytes.size()),
                          static_cast<ssize_t>(write.bytes.size()));
                std::vector<int> keys;
                for (std::size_t k = 0; k < write.keys.size(); ++k)
                    keys.push_back(device.readKey());
                EXPECT_EQ(keys, write.keys) << write.bytes.size() << " bytes written";
            }
            ::close(in[1]);
            EXPECT_EQ(device.readKey(), kEndOfInput) << "no key left over";
        }
        for (int fd : {in[0], out[0], out[1]})
            ::close(fd);
    }
}

// A break drops the keys typed ahead and not read, as a terminal's own break
// would; a run that ends otherwise leaves them to whoever reads next.
TEST(TerminalDevice, KeysTypedAheadAreDroppedWhenABreakEndsTheRun) {
    for (const bool broken : {true, false}) {
        SCOPED_TRACE(broken ? "break" : "normal end");
        int master = -1;
        int slave = -1;
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        {
            TerminalDevice device(onPty(slave));
            ASSERT_EQ(::write(master, "abc", 3), 3);
            pollfd typed{slave, POLLIN, 0};
            ASSERT_EQ(::poll(&typed, 1, 5000), 1) << "the keys reach the terminal";
            if (broken)
                requestBreak();
        }
        clearBreak();
        // Counted without line editing, which would count whole lines only.
        termios counting{};
        ASSERT_EQ(::tcgetattr(slave, &counting), 0);
        counting.c_lflag &= static_cast<tcflag_t>(~ICANON);
        ASSERT_EQ(::tcsetattr(slave, TCSANOW, &counting), 0);
        int waiting = -1;
        ASSERT_EQ(::ioctl(slave, FIONREAD, &waiting), 0);
        EXPECT_EQ(waiting, broken ? 0 : 3);
        ::close(slave);
        ::close(master);
    }
}

// Continued after a stop (whose handler gave the terminal back), the device
// takes its modes again, drops what was typed meanwhile and draws the row
// again, before anything else reaches the terminal.
TEST(TerminalDevice, AContinuedProgramTakesItsTerminalAgain) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(slave, &before), 0);
    {
        TerminalDevice device(onPty(slave));
        device.setColour(14);
        device.writeChars("Name: ab");
        device.flush();
        ASSERT_EQ(::tcsetattr(slave, TCSANOW, &before), 0);
        ASSERT_EQ(::write(master, "fg\r", 3), 3);
        pollfd typed{slave, POLLIN, 0};
        ASSERT_EQ(::poll(&typed, 1, 5000), 1) << "the keys reach the terminal";
        ASSERT_EQ(::kill(::getpid(), SIGCONT), 0);
        device.flush();
        termios now{};
        ASSERT_EQ(::tcgetattr(slave, &now), 0);
        EXPECT_EQ(now.c_lflag & (ICANON | ECHO), 0u);
        int waiting = -1;
        ASSERT_EQ(::ioctl(slave, FIONREAD, &waiting), 0);
        EXPECT_EQ(waiting, 0);
        ASSERT_EQ(::write(master, "k", 1), 1);
        EXPECT_EQ(device.readKey(), 'k');
    }
    // Everything the device wrote is in once a mark written behind it has come through.
    const std::string mark = "\x1b]7777;mark\x07";
    ASSERT_EQ(::write(slave, mark.data(), mark.size()), static_cast<ssize_t>(mark.size()));
    std::string delivered;
    pollfd ready{master, POLLIN, 0};
    while (!delivered.ends_with(mark) && ::poll(&ready, 1, 5000) == 1) {
        char buffer[256];
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got <= 0)
            break;
        delivered.append(buffer, static_cast<std::size_t>(got));
    }
    ASSERT_TRUE(delivered.ends_with(mark)) << delivered;
    delivered.resize(delivered.size() - mark.size());
    // The echo of the typed keys is the terminal's own, between the two.
    const std::string first = "\x1b[93mName: ab";
    const std::string again = "\r\x1b[0m\x1b[K\x1b[93mName: ab";
    EXPECT_EQ(delivered.rfind(first, 0), 0u) << delivered;
    EXPECT_NE(delivered.find(again, first.size()), std::string::npos) << delivered;
    EXPECT_TRUE(delivered.ends_with(again + "\x1b[0m")) << delivered;
    ::close(slave);
    ::close(master);
}

// The screen is as wide as the terminal the output goes to; a log (output to
// a file or a pipe) is laid out on 80 columns and 25 rows, whatever the
// terminal the program was started from.
TEST(TerminalDevice, ALogIsLaidOutOnEightyColumnsWhateverTheTerminal) {
    winsize narrow{};
    narrow.ws_col = 40;
    narrow.ws_row = 30;
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &narrow), 0);
    for (const bool toTerminal : {true, false}) {
        SCOPED_TRACE(toTerminal ? "to the terminal" : "to a pipe");
        int answer[2];
        ASSERT_EQ(::pipe(answer), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(slave, 0);
            ::dup2(toTerminal ? slave : answer[1], 1);
            const TerminalOptions options = hostTerminalOptions();
            const int facts[3] = {options.columns, options.rows, options.outputIsLog ? 1 : 0};
            ::_exit(::write(answer[1], facts, sizeof facts) == sizeof facts ? 0 : 1);
        }
        ::close(answer[1]);
        int facts[3] = {};
        EXPECT_EQ(::read(answer[0], facts, sizeof facts), static_cast<ssize_t>(sizeof facts));
        ::close(answer[0]);
        int status = -1;
        ::waitpid(child, &status, 0);
        EXPECT_EQ(facts[0], toTerminal ? 40 : 80);
        EXPECT_EQ(facts[1], toTerminal ? 30 : 25);
        EXPECT_EQ(facts[2], toTerminal ? 0 : 1);
    }
    ::close(slave);
    ::close(master);
}

} // namespace

namespace test {
INSTANTIATE_TYPED_TEST_SUITE_P(Terminal, ConsoleDeviceContract, Wire);
} // namespace test

} // namespace mvx
