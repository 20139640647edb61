// The pseudo-terminal run: fork onto a pty, feed libvterm, type at the awaited texts.
#include "pty_harness.h"

#include "cp437.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#ifndef MORVALUX_BIN_DIR
#error "MORVALUX_BIN_DIR must name the build's bin folder"
#endif

namespace mvx::test {
namespace {

// ANSI colour index to PC colour: ANSI 4 is blue, which the PC numbers 1.
constexpr int kPcFromAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// Runs a program on a pseudo-terminal and turns its output into the screen a user would see.
// runOnPty forks; the child becomes the program in startChild, while the parent loops, feeding
// what it reads from the master side to a Terminal and typing each step once its text is on the
// screen. After the program ends, a mark written through the slave side shows when its last output
// has been read. Only then are the modes compared and the screen copied into the PtyRun.
int pcColourOf(const VTermColor& colour) {
    // Tested first because the default flag can stand beside an ordinary colour type, which would
    // otherwise decide the result.
    if (VTERM_COLOR_IS_DEFAULT_FG(&colour))
        return kTerminalColour;
    // Index 4 gives PC colour 1 through the table; index 100 or an RGB colour falls through to
    // kOtherColour.
    if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16)
        return kPcFromAnsi[colour.indexed.idx];
    return kOtherColour;
}

// Owns one libvterm instance and reads its screen back. Rows and columns count from 0 in here;
// fill converts the cursor to the 1-based numbers of PtyRun.
class Terminal {
public:
    Terminal(int rows, int columns) : rows_(rows), columns_(columns) {
        vt_ = vterm_new(rows, columns);
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    ~Terminal() { vterm_free(vt_); }
    // A copy would free the same vt_ twice.
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // The bytes may stop in the middle of an escape sequence or a UTF-8 character; libvterm keeps
    // its state and goes on with the next call.
    void feed(const char* bytes, std::size_t count) { vterm_input_write(vt_, bytes, count); }

    // Untrimmed, so that an awaited prompt's trailing space is found.
    std::string rowText(int row, bool trim = true) const {
        std::string text;
        for (int column = 0; column < columns_; ++column) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
            // A cell nothing was written to counts as a space, which keeps later text in its
            // column.
            if (cell.chars[0] == 0) {
                text.push_back(' ');
                continue;
            }
            // A cell can hold a base character followed by combining ones.
            for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
                cp437::appendUtf8(text, static_cast<char32_t>(cell.chars[i]));
            // A double-width character also covers the next cell, which must not add a space of
            // its own.
            if (cell.width > 1)
                column += cell.width - 1;
        }
        while (trim && !text.empty() && text.back() == ' ')
            text.pop_back();
        return text;
    }

    // Has an entry for every column, even where rowText trimmed the text away, so columns can be
    // looked up past the end of the text.
    std::vector<int> rowColours(int row) const {
        std::vector<int> colours;
        for (int column = 0; column < columns_; ++column) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
            colours.push_back(pcColourOf(cell.fg));
        }
        return colours;
    }

    // Searches each row by itself, so a text that wraps onto the next row is not found.
    bool shows(const std::string& text) const {
        for (int row = 0; row < rows_; ++row)
            if (rowText(row, false).find(text) != std::string::npos)
                return true;
        return false;
    }

    void fill(PtyRun& run) const {
        run.rows.clear();
        run.colours.clear();
        for (int row = 0; row < rows_; ++row) {
            run.rows.push_back(rowText(row));
            run.colours.push_back(rowColours(row));
        }
        VTermState* state = vterm_obtain_state(vt_);
        VTermPos cursor{};
        vterm_state_get_cursorpos(state, &cursor);
        run.cursorColumn = cursor.col + 1;
        run.cursorRow = cursor.row + 1;
        // The pen is the colour the next character would get, which can differ from that of every
        // cell on the screen.
        VTermValue pen{};
        vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &pen);
        run.colourRestored = VTERM_COLOR_IS_DEFAULT_FG(&pen.color);
    }

private:
    int rows_;
    int columns_;
    VTerm* vt_ = nullptr;
    // Belongs to vt_ and goes with it, so it is not freed separately.
    VTermScreen* screen_ = nullptr;
};

// Starts from a small fixed set instead of the test's own environment, so results do not depend on
// who runs them. The changes apply in order, a later one replacing an earlier one of the same
// name.
std::vector<std::string> childEnvironment(const std::vector<std::string>& changes) {
    std::vector<std::string> env = {"TERM=xterm", "LANG=C.UTF-8", "PATH=/usr/bin:/bin"};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* value = std::getenv(name))
            env.push_back(std::string(name) + "=" + value);
    for (const std::string& change : changes) {
        // Without a "=", find gives npos and the whole entry is the name.
        const std::string name = change.substr(0, change.find('='));
        // The old entry goes first so that no name stands twice. The "=" is part of the
        // comparison, so "TERM" does not remove "TERMINFO=...".
        std::erase_if(env, [&](const std::string& e) {
            return e.compare(0, name.size() + 1, name + "=") == 0;
        });
        if (change.find('=') != std::string::npos)
            env.push_back(change);
    }
    return env;
}

// Compares the flags and control characters field by field; line speeds are left out.
bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Runs in the forked child and never returns. setsid must come before TIOCSCTTY, since only a
// session leader without a terminal can take one, and a controlling terminal is what turns a typed
// Ctrl-C into SIGINT. Status 126 means the working folder could not be entered, 127 that the
// program could not be started.
[[noreturn]] void startChild(int slave, const std::string& program,
                             const std::vector<std::string>& args, const std::string& workingDir,
                             const std::vector<std::string>& env) {
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(slave, 2);
    // If the slave already is descriptor 0, 1 or 2, closing it would take away a standard stream.
    if (slave > 2)
        ::close(slave);
    // The break handler of the test process must not be inherited as ignored.
    ::signal(SIGINT, SIG_DFL);
    if (!workingDir.empty() && ::chdir(workingDir.c_str()) != 0)
        ::_exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // execve finds the end of each list by its null pointer.
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
}

// An operating-system command no terminal acts on: libvterm ignores it.
constexpr char kEndMark[] = "\x1b]7777;end of run\x07";

// A write may take only part of the keys, so it goes on from what was accepted. When the
// terminal's buffer is full it waits up to 10 ms and tries again; on any other error the remaining
// keys are dropped.
void typeAll(int master, const std::string& keys) {
    std::size_t done = 0;
    while (done < keys.size()) {
        const ssize_t put = ::write(master, keys.data() + done, keys.size() - done);
        if (put > 0) {
            done += static_cast<std::size_t>(put);
        } else if (put < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd wait{master, POLLOUT, 0};
            ::poll(&wait, 1, 10);
        } else {
            return;
        }
    }
}

} // namespace

std::string PtyRun::screen() const {
    std::string text;
    for (const std::string& r : rows)
        text += r + "\n";
    return text;
}

std::string builtProgram(const std::string& name) {
    return std::string(MORVALUX_BIN_DIR) + "/" + name;
}

PtyRun runOnPty(const std::string& program, const std::vector<std::string>& args,
                const std::string& workingDir, const std::vector<std::string>& env,
                const std::vector<PtyStep>& steps, const PtyOptions& options) {
    PtyRun run;
    int master = -1;
    int slave = -1;
    winsize size{};
    size.ws_row = static_cast<unsigned short>(options.rows);
    size.ws_col = static_cast<unsigned short>(options.columns);
    // The caller then gets the defaults: status -1, no steps done and timedOut false.
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0)
        return run;
    // Read before the fork, so the program cannot have changed the modes yet.
    termios before{};
    ::tcgetattr(slave, &before);
    const std::vector<std::string> childEnv = childEnvironment(env);

    const pid_t child = ::fork();
    if (child == 0) {
        ::close(master);
        startChild(slave, program, args, workingDir, childEnv);
    }
    // The slave stays open here too, so that the modes can be read after the
    // program has gone and no output is lost when it closes its side.
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

    Terminal terminal(options.rows, options.columns);
    // The steady clock keeps the limit right when the system time is changed.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeoutMs);
    int status = 0;
    bool exited = false;
    // Reads until nothing is waiting, which relies on the master being non-blocking. The same
    // bytes go to the screen and to the raw record.
    const auto drain = [&] {
        char buffer[8192];
        ssize_t got;
        bool any = false;
        while ((got = ::read(master, buffer, sizeof buffer)) > 0) {
            terminal.feed(buffer, static_cast<std::size_t>(got));
            run.output.append(buffer, static_cast<std::size_t>(got));
            any = true;
        }
        return any;
    };
    while (true) {
        // Waits at most 20 ms, so steps, program exit and deadline are still looked at while the
        // program is silent.
        pollfd wait{master, POLLIN, 0};
        ::poll(&wait, 1, 20);
        drain();
        // Several steps can run in one pass: one without a text follows its predecessor at once. A
        // text is looked for on the screen as it stands, so one left from earlier also counts.
        while (!exited && run.stepsDone < steps.size()) {
            const PtyStep& step = steps[run.stepsDone];
            if (!step.waitFor.empty() && !terminal.shows(step.waitFor))
                break;
            typeAll(master, step.keys);
            if (step.signal != 0)
                ::kill(child, step.signal);
            ++run.stepsDone;
        }
        // WNOHANG keeps this from blocking while the program still runs.
        if (!exited && ::waitpid(child, &status, WNOHANG) == child)
            exited = true;
        if (exited) {
            // What the program wrote may still be on its way to this side; a
            // mark written behind it on the same terminal comes after it.
            typeAll(slave, kEndMark);
            while (run.output.find(kEndMark) == std::string::npos &&
                   std::chrono::steady_clock::now() < deadline) {
                pollfd more{master, POLLIN, 0};
                ::poll(&more, 1, 20);
                drain();
            }
            // The mark is the harness's own, so it is cut from the record; the - 1 leaves out the
            // terminating null.
            if (const std::size_t at = run.output.find(kEndMark); at != std::string::npos)
                run.output.erase(at, sizeof kEndMark - 1);
            break;
        }
        // SIGKILL cannot be caught, so the blocking wait after it ends. The exit status stays -1.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            drain();
            run.timedOut = true;
            break;
        }
    }
    // A program ended by SIGTERM, signal 15, gives 143.
    if (!run.timedOut)
        run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Works after the program has gone because this side kept the slave open.
    termios after{};
    ::tcgetattr(slave, &after);
    run.modesRestored = sameModes(before, after);
    terminal.fill(run);
    ::close(slave);
    ::close(master);
    return run;
}

} // namespace mvx::test
