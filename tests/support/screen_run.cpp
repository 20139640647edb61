// The in-memory screen run, in this process or in a forked child.
#include "screen_run.h"

#include "break_key.h"
#include "console.h"
#include "io_status.h"
#include "memory_screen.h"
#include "program_end.h"
#include "system_calls.h"

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace mvx::test {
namespace {

namespace fs = std::filesystem;

// The descriptors open in this process; Windows has no such list, and there a run's
// leftover handles stay open until the process ends.
std::set<int> openDescriptors() {
    std::set<int> fds;
#ifndef _WIN32
    // Each entry is named by its descriptor's number, and the iterator leaves out "." and "..", so
    // atoi is given digits only.
    for (const auto& entry : fs::directory_iterator("/proc/self/fd"))
        fds.insert(std::atoi(entry.path().filename().c_str()));
#endif
    return fds;
}

// What a run may change in the process, taken before it and put back after.
class ProcessState {
public:
    ProcessState()
        : directory_(fs::current_path()), calls_(sys::table()), status_(IoStatus),
          descriptors_(openDescriptors()) {}

    // Runs once the Console is gone. The alarm is cancelled first, so that one left pending by the
    // run cannot go off during the steps below or in a later test.
    void restore() const {
#ifndef _WIN32
        ::alarm(0);
#endif
        sys::disarmFault();
        sys::table() = calls_;
        IoStatus = status_;
        clearBreak();
        // A tool leaves to the system what it did not close; here that is this process.
#ifndef _WIN32
        for (int fd : openDescriptors())
            if (descriptors_.count(fd) == 0)
                ::close(fd);
#endif
        // The run may have removed the starting folder; with an error code the process then stays
        // where it is instead of throwing.
        std::error_code ignored;
        fs::current_path(directory_, ignored);
    }

private:
    fs::path directory_;
    // A copy of the whole table, so entries replaced during the run do not reach it.
    sys::SystemCalls calls_;
    std::uint16_t status_;
    std::set<int> descriptors_;
};

// The screen counts from 1 and the vectors from 0: cell(1, 1) ends in colours[0][0]. Rows are
// appended, so run must come in with none.
void fillFrom(MemoryScreen& screen, ScreenRun& run) {
    for (int r = 1; r <= MemoryScreen::kRows; ++r) {
        std::vector<int> colours;
        for (int c = 1; c <= MemoryScreen::kColumns; ++c)
            colours.push_back(screen.cell(c, r).colour);
        run.rows.push_back(screen.rowText(r));
        run.colours.push_back(std::move(colours));
    }
    run.cursorColumn = screen.cursorColumn();
    run.cursorRow = screen.cursorRow();
    run.transcript = screen.transcript();
}

#ifndef _WIN32
// A pipe may take fewer bytes than offered, so the loop goes on from done. On an error it gives up
// silently, and the reader sees a shorter text.
void writeAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t put = ::write(fd, data.data() + done, data.size() - done);
        if (put <= 0)
            return;
        done += static_cast<std::size_t>(put);
    }
}

constexpr auto kRows = static_cast<std::size_t>(MemoryScreen::kRows);
constexpr auto kColumns = static_cast<std::size_t>(MemoryScreen::kColumns);

// Each row as its characters then its colours, the cursor on a line, then the transcript.
std::string encode(const ScreenRun& run) {
    // Padding gives each row a fixed size, 80 characters and 80 colours, so 25 rows take 4000
    // bytes and decode can find any cell by its offset.
    std::string out;
    for (std::size_t r = 0; r < kRows; ++r) {
        std::string text = run.rows[r];
        text.resize(kColumns, ' ');
        out += text;
        // One byte for each colour: 7 is sent as 'H', and decode takes 'A' away to get 7 again.
        for (int colour : run.colours[r])
            out.push_back(static_cast<char>('A' + colour));
    }
    // The cursor's numbers vary in length, so a line end closes them. The transcript comes last
    // because it may hold line ends itself.
    out += std::to_string(run.cursorColumn) + " " + std::to_string(run.cursorRow) + "\n";
    return out + run.transcript;
}

void decode(const std::string& data, ScreenRun& run) {
    constexpr std::size_t kCells = kRows * kColumns * 2;
    // Less than the full cells means the child ended before it had sent its screen. rows and
    // colours then stay empty, so row() and colourAt() must not be used on such a run.
    if (data.size() < kCells)
        return;
    for (std::size_t r = 0; r < kRows; ++r) {
        const std::size_t row = r * kColumns * 2;
        std::string text = data.substr(row, kColumns);
        // Takes off the padding that encode added.
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        run.rows.push_back(text);
        std::vector<int> colours;
        for (std::size_t c = 0; c < kColumns; ++c)
            colours.push_back(data[row + kColumns + c] - 'A');
        run.colours.push_back(colours);
    }
    // The first line end after the cells closes the cursor. From "12 5", stoi stops at the space
    // and gives column 12, and the text after the space gives row 5.
    const std::size_t newline = data.find('\n', kCells);
    const std::string cursor = data.substr(kCells, newline - kCells);
    run.cursorColumn = std::stoi(cursor);
    run.cursorRow = std::stoi(cursor.substr(cursor.find(' ') + 1));
    run.transcript = data.substr(newline + 1);
}

#endif

} // namespace

ScreenRun runOnScreen(const std::string& keys, const std::function<int(Console&)>& body) {
    // Taken before anything of the run exists. The inner block ends the Console before the state
    // is put back, while the screen outlives both so that it can still be read.
    const ProcessState saved;
    ScreenRun run;
    MemoryScreen screen(keys);
    {
        Console console(screen);
        run.exitStatus = statusOf([&] { return body(console); });
    }
    saved.restore();
    fillFrom(screen, run);
    return run;
}

// A child process by fork: POSIX hosts only.
#ifndef _WIN32
ScreenRun runInChild(const std::string& keys, const std::function<int(Console&)>& body) {
    int fds[2];
    ScreenRun run;
    // Without a pipe nothing is run, and exitStatus keeps its -1.
    if (::pipe(fds) != 0)
        return run;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        // The child has its own copy of memory, so its result must travel through the pipe. It
        // leaves by _exit, which skips exit handlers and does not write out again what the parent
        // had buffered.
        const ScreenRun inChild = runOnScreen(keys, body);
        writeAll(fds[1], encode(inChild));
        ::close(fds[1]);
        ::_exit(inChild.exitStatus);
    }
    ::close(fds[1]);
    // The parent has closed its writing end, or read would never report the end. It reads
    // everything before waiting, since a child blocked on a full pipe would never exit.
    std::string data;
    char buffer[65536];
    while (true) {
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        data.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by SIGKILL gives 128 + 9 = 137.
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    decode(data, run);
    return run;
}
#endif

} // namespace mvx::test
