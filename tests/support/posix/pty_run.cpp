// The pseudo-terminal run: fork onto a pty, feed libvterm, type at the awaited texts.
#include "pty_run.h"
#include "child_start.h"

#include "cp437.h"

#include <algorithm>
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

// The default foreground is told apart first, since it stands for no particular colour. An index
// below 16 goes through the table (4 gives 1, 1 gives 4); higher indexes and RGB colours become
// kOtherColour.
int pcColourOf(const VTermColor& colour) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&colour))
        return kTerminalColour;
    if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16)
        return kPcFromAnsi[colour.indexed.idx];
    return kOtherColour;
}

// Owns one libvterm terminal: feed() interprets the program's bytes, and the other methods read
// the screen they produced. Rows count from 0, except in startsRow(), which counts from 1. Copying
// is ruled out because the destructor frees vt_.
class Terminal {
public:
    Terminal(int rows, int columns) : rows_(rows), columns_(columns) {
        vt_ = vterm_new(rows, columns);
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    ~Terminal() { vterm_free(vt_); }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    void feed(const char* bytes, std::size_t count) { vterm_input_write(vt_, bytes, count); }

    // Untrimmed, so that an awaited prompt's trailing space is found.
    std::string rowText(int row, bool trim = true) const {
        std::string text;
        for (int column = 0; column < columns_; ++column) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
            // A cell never written to holds no character; a space in its place keeps the text
            // after it in its column.
            if (cell.chars[0] == 0) {
                text.push_back(' ');
                continue;
            }
            // One cell can hold a base character followed by combining marks, ended by a 0 unless
            // the array is full.
            for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
                cp437::appendUtf8(text, static_cast<char32_t>(cell.chars[i]));
            // A character two columns wide also takes the next cell: width 2 adds 1 here, and the
            // loop's own step adds the other.
            if (cell.width > 1)
                column += cell.width - 1;
        }
        while (trim && !text.empty() && text.back() == ' ')
            text.pop_back();
        return text;
    }

    std::vector<int> rowColours(int row) const {
        std::vector<int> colours;
        for (int column = 0; column < columns_; ++column) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
            colours.push_back(pcColourOf(cell.fg));
        }
        return colours;
    }

    // Searching backwards from position 0 can match only at 0, so the text must begin in the first
    // column of the row.
    bool startsRow(int row, const std::string& text) const {
        return rowText(row - 1, false).rfind(text, 0) == 0;
    }

    // Rows are searched one by one, so a text that wraps from one row into the next is not found.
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
        // libvterm counts the cursor's position from 0, the run from 1.
        run.cursorColumn = cursor.col + 1;
        run.cursorRow = cursor.row + 1;
        VTermValue pen{};
        // The pen is the colour the next character would get, so this tells what the program left
        // set, whatever colours the cells show.
        vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &pen);
        run.colourRestored = VTERM_COLOR_IS_DEFAULT_FG(&pen.color);
    }

private:
    int rows_;
    int columns_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
};

// The child gets this short list and not the test's own environment, so results do not hang on who
// runs the test; only the sanitizers' options are handed on.
std::vector<std::string> childEnvironment(const std::vector<std::string>& changes) {
    std::vector<std::string> env = {"TERM=xterm", "LANG=C.UTF-8", "PATH=/usr/bin:/bin"};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* value = std::getenv(name))
            env.push_back(std::string(name) + "=" + value);
    for (const std::string& change : changes) {
        // "TERM=linux" gives the name TERM, drops "TERM=xterm" and is added in its place. A bare
        // "LANG" has no '=', so the whole word is the name and the entry is only removed.
        const std::string name = change.substr(0, change.find('='));
        std::erase_if(env, [&](const std::string& e) {
            // The '=' is part of the comparison, so that LANG does not also remove LANGUAGE.
            return e.compare(0, name.size() + 1, name + "=") == 0;
        });
        if (change.find('=') != std::string::npos)
            env.push_back(change);
    }
    return env;
}

// Compares the flags and control characters only; the line speeds play no part.
bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The program's side of the terminal: its standard streams, then the start every run has.
[[noreturn]] void execOnTerminal(int slave, const std::string& program,
                                 const std::vector<std::string>& args,
                                 const std::string& workingDir,
                                 const std::vector<std::string>& env) {
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(slave, 2);
    // The copies made above keep the terminal open as streams 0 to 2. The original is closed
    // unless it is one of those three itself.
    if (slave > 2)
        ::close(slave);
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    // The environment is emptied first (true), so env is all the program sees; -1 keeps the user
    // as it is.
    execProgram(workingDir, argv, env, true, -1);
}

// setsid() has to come first: only a session leader without a controlling terminal can take one by
// TIOCSCTTY.
void becomeTerminalSession(int slave) {
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
}

// What the shell of a job run tells the test process, and what it is told.
struct JobReport {
    enum Kind : int { Started, Stopped, Ended };
    int kind = Started;
    int value = 0; // the job's process id, the stopping signal, the wait status
};
constexpr char kForeground = 'f';
constexpr char kBackground = 'b';

// A record this small enters a pipe in one piece, so the reader never gets half of one.
void report(int fd, JobReport::Kind kind, int value) {
    const JobReport news{kind, value};
    [[maybe_unused]] const ssize_t put = ::write(fd, &news, sizeof news);
}

// The shell: the session's leader, the program its job in a process group of
// its own, which is thereby not orphaned and stops as a job does.
[[noreturn]] void runShell(int slave, int reports, int commands, const std::string& program,
                           const std::vector<std::string>& args, const std::string& workingDir,
                           const std::vector<std::string>& env) {
    becomeTerminalSession(slave);
    // The shell moves the terminal between the groups from the background.
    ::signal(SIGTTOU, SIG_IGN);
    const pid_t job = ::fork();
    // Shell and job both set the process group and hand over the terminal, so it is done whichever
    // runs first: before the program starts, and before the shell reports it. The job still
    // ignores SIGTTOU here, inherited through the fork, so its tcsetpgrp() does not stop it;
    // execProgram() then restores the default.
    if (job == 0) {
        ::close(reports);
        ::close(commands);
        ::setpgid(0, 0);
        ::tcsetpgrp(slave, ::getpgrp());
        execOnTerminal(slave, program, args, workingDir, env);
    }
    ::setpgid(job, job);
    ::tcsetpgrp(slave, job);
    report(reports, JobReport::Started, job);
    while (true) {
        int status = 0;
        // WUNTRACED reports stops as well as the end. WNOHANG returns 0 when nothing has changed,
        // which passes both branches below and leaves the loop free to hear commands.
        const pid_t changed = ::waitpid(job, &status, WUNTRACED | WNOHANG);
        if (changed < 0)
            ::_exit(1);
        if (changed == job && WIFSTOPPED(status)) {
            ::tcsetpgrp(slave, ::getpgrp());
            // Reported after the shell has taken the terminal back, so the handover is done by the
            // time the test learns of the stop.
            report(reports, JobReport::Stopped, WSTOPSIG(status));
        } else if (changed == job) {
            report(reports, JobReport::Ended, status);
            ::_exit(0);
        }
        pollfd command{commands, POLLIN, 0};
        // The 5 ms wait sets the pace of the loop: a change in the job is noticed about that soon
        // when no command comes.
        if (::poll(&command, 1, 5) != 1)
            continue;
        char what = 0;
        if (::read(commands, &what, 1) != 1) {
            ::kill(-job, SIGKILL); // the test process has gone
            ::_exit(1);
        }
        // Either command continues the whole group. Only the foreground one gives it the terminal
        // first; in the background a job that reads the terminal is stopped again, by SIGTTIN.
        if (what == kForeground)
            ::tcsetpgrp(slave, job);
        ::kill(-job, SIGCONT);
    }
}

// Only these steps need a shell that stops and continues the program; the others work on a direct
// child as well.
bool isJobStep(const PtyStep& step) {
    return step.job == PtyStep::Job::AwaitStop || step.job == PtyStep::Job::Foreground ||
           step.job == PtyStep::Job::Background;
}

// An operating-system command no terminal acts on: libvterm ignores it.
constexpr char kMark[] = "\x1b]7777;mark\x07";

void typeAll(int master, const std::string& keys) {
    std::size_t done = 0;
    while (done < keys.size()) {
        const ssize_t put = ::write(master, keys.data() + done, keys.size() - done);
        if (put > 0) {
            done += static_cast<std::size_t>(put);
        } else if (put < 0 && (errno == EAGAIN || errno == EINTR)) {
            // The test's side of the terminal does not block, so a full buffer answers EAGAIN;
            // after up to 10 ms for room, writing goes on from done.
            pollfd wait{master, POLLOUT, 0};
            ::poll(&wait, 1, 10);
        } else {
            return;
        }
    }
}

// Releases a program held at the gate: opened without waiting, the FIFO takes a writer only
// while the program is there to read it (else ENXIO, and the step is tried again on the next
// round); the close is the release.
bool releaseGate(const std::string& fifo) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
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

// One loop does the work: it feeds output to the terminal, takes the shell's reports, does the
// steps that are due, then looks for the child's end and the deadline. Steps go strictly in order,
// so one that is not due holds back those after it. A run whose terminal or pipes cannot be made
// returns as it was constructed.
PtyRun runOnPty(const std::string& program, const std::vector<std::string>& args,
                const std::string& workingDir, const std::vector<std::string>& env,
                const std::vector<PtyStep>& steps, const PtyOptions& options) {
    PtyRun run;
    int master = -1;
    int slave = -1;
    winsize size{};
    size.ws_row = static_cast<unsigned short>(options.rows);
    size.ws_col = static_cast<unsigned short>(options.columns);
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0)
        return run;
    // Taken before the program starts: the modes that every later reading is compared with.
    termios before{};
    ::tcgetattr(slave, &before);
    const std::vector<std::string> childEnv = childEnvironment(env);
    // The shell stands between test and program only when a step needs job control; otherwise the
    // program is the child itself.
    const bool asJob = std::any_of(steps.begin(), steps.end(), isJobStep);
    int reports[2] = {-1, -1};
    int commands[2] = {-1, -1};
    if (asJob && (::pipe2(reports, O_CLOEXEC) != 0 || ::pipe2(commands, O_CLOEXEC) != 0))
        return run;

    const pid_t child = ::fork();
    if (child == 0) {
        ::close(master);
        if (asJob) {
            ::close(reports[0]);
            ::close(commands[1]);
            runShell(slave, reports[1], commands[0], program, args, workingDir, childEnv);
        }
        becomeTerminalSession(slave);
        execOnTerminal(slave, program, args, workingDir, childEnv);
    }
    // The program: the child itself, or the shell's job once it has said so.
    pid_t programPid = asJob ? -1 : child;
    std::vector<int> stopSignals;
    int jobStatus = -1;
    if (asJob) {
        ::close(reports[1]);
        ::close(commands[0]);
        ::fcntl(reports[0], F_SETFL, ::fcntl(reports[0], F_GETFL) | O_NONBLOCK);
    }
    const auto readReports = [&] {
        JobReport news;
        // The pipe does not block, so this takes all the reports there are and ends when it is
        // empty or closed.
        while (asJob && ::read(reports[0], &news, sizeof news) == sizeof news) {
            if (news.kind == JobReport::Started)
                programPid = news.value;
            else if (news.kind == JobReport::Stopped)
                stopSignals.push_back(news.value);
            else
                jobStatus = news.value;
        }
    };
    const auto modesNow = [&] {
        termios now{};
        ::tcgetattr(slave, &now);
        // The second value is true only when line editing and echo are both off.
        return PtyModes{sameModes(before, now), (now.c_lflag & (ICANON | ECHO)) == 0};
    };
    // The slave stays open here too, so that the modes can be read after the
    // program has gone and no output is lost when it closes its side.
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

    Terminal terminal(options.rows, options.columns);
    // One limit for the whole run, the waits in settle() included, on a clock that changes to the
    // system time do not move.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeoutMs);
    int status = 0;
    bool exited = false;
    const auto drain = [&] {
        char buffer[8192];
        ssize_t got;
        bool any = false;
        while ((got = ::read(master, buffer, sizeof buffer)) > 0) {
            terminal.feed(buffer, static_cast<std::size_t>(got));
            // The raw bytes are kept beside the screen, because text that is overwritten or
            // scrolled away can no longer be read from the screen.
            run.out.append(buffer, static_cast<std::size_t>(got));
            any = true;
        }
        return any;
    };
    // What the program wrote may still be on its way to this side; a mark
    // written behind it on the same terminal comes after it.
    const auto settle = [&] {
        typeAll(slave, kMark);
        while (run.out.find(kMark) == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd more{master, POLLIN, 0};
            ::poll(&more, 1, 20);
            drain();
        }
        // sizeof counts the closing zero, hence the - 1. Removing the mark leaves only what came
        // from the program, and the next settle() cannot find an old mark.
        if (const std::size_t at = run.out.find(kMark); at != std::string::npos)
            run.out.erase(at, sizeof kMark - 1);
    };
    while (true) {
        // Waits 20 ms at most, since a stop, a gate or the program's end may come without any
        // output to wake the poll.
        pollfd wait{master, POLLIN, 0};
        ::poll(&wait, 1, 20);
        drain();
        readReports();
        // Until the shell has reported its job programPid is -1, which kill() would take as every
        // process it may signal, so no step runs before that. Several steps can run in one round
        // on the same screen: a step whose text is already showing does not wait for it to appear
        // anew.
        while (!exited && programPid > 0 && run.stepsDone < steps.size()) {
            const PtyStep& step = steps[run.stepsDone];
            if (!step.waitFor.empty() && !(step.row > 0 ? terminal.startsRow(step.row, step.waitFor)
                                                        : terminal.shows(step.waitFor)))
                break;
            // run.stops counts the stops earlier steps have used. With one signal reported and one
            // used, 1 <= 1 holds the step until a second stop comes.
            if (step.job == PtyStep::Job::AwaitStop && stopSignals.size() <= run.stops.size())
                break;
            // Tried after the other conditions, because a gate once released cannot be held again
            // if one of them fails.
            if (!step.release.empty() && !releaseGate(step.release))
                break;
            typeAll(master, step.keys);
            if (step.signal != 0)
                ::kill(programPid, step.signal);
            switch (step.job) {
            case PtyStep::Job::None:
                break;
            case PtyStep::Job::AwaitStop:
                // Output written before the stop must all be in run.out first, as its size is
                // noted as the place of the stop.
                settle();
                run.stops.push_back(
                    PtyStop{stopSignals[run.stops.size()], modesNow(), run.out.size()});
                break;
            case PtyStep::Job::Foreground:
            case PtyStep::Job::Background: {
                const char command =
                    step.job == PtyStep::Job::Foreground ? kForeground : kBackground;
                [[maybe_unused]] const ssize_t put = ::write(commands[1], &command, 1);
                break;
            }
            case PtyStep::Job::NoteModes:
                run.notedModes.push_back(modesNow());
                break;
            }
            ++run.stepsDone;
        }
        // In a job run this child is the shell, which ends once it has reported the job's end.
        if (!exited && ::waitpid(child, &status, WNOHANG) == child)
            exited = true;
        if (exited) {
            // The shell writes its last report before it exits, so the report is there to be read
            // now; the job's status then replaces the shell's own.
            readReports();
            if (asJob)
                status = jobStatus;
            // Output can still be on its way after the program has ended; without this its last
            // lines could be missing from the screen.
            settle();
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            // The job has a process group of its own, which killing the shell does not reach; the
            // negative id names that whole group.
            if (asJob && programPid > 0)
                ::kill(-programPid, SIGKILL);
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            // The deadline has passed, so only what is already readable is taken, with no wait for
            // a mark.
            drain();
            run.timedOut = true;
            break;
        }
    }
    for (int fd : {reports[0], commands[1]})
        if (fd >= 0)
            ::close(fd);
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    // An end by signal reads as a shell would give it: SIGKILL, 9, becomes 137.
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + run.signal;
    termios after{};
    ::tcgetattr(slave, &after);
    run.modesRestored = sameModes(before, after);
    // The screen is copied only now, after the last output has been fed to it.
    terminal.fill(run);
    ::close(slave);
    ::close(master);
    return run;
}

} // namespace mvx::test
