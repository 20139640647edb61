// The forked in-memory screen run.
#include "screen_run.h"

#include "console.h"
#include "memory_screen.h"
#include "program_end.h"

#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace mvx::test {
namespace {

int resultPipe = -1;
MemoryScreen* childScreen = nullptr;

void writeAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t put = ::write(fd, data.data() + done, data.size() - done);
        if (put <= 0)
            return;
        done += static_cast<std::size_t>(put);
    }
}

// Rows, colours and cursor, one field per line; the transcript last.
void sendScreenAndExit(int status) {
    std::string out;
    for (int r = 1; r <= MemoryScreen::kRows; ++r) {
        for (int c = 1; c <= MemoryScreen::kColumns; ++c)
            out.push_back(static_cast<char>(childScreen->cell(c, r).character));
        for (int c = 1; c <= MemoryScreen::kColumns; ++c)
            out.push_back(static_cast<char>('A' + childScreen->cell(c, r).colour));
    }
    out += std::to_string(childScreen->cursorColumn()) + " " +
           std::to_string(childScreen->cursorRow()) + "\n";
    out += childScreen->transcript();
    writeAll(resultPipe, out);
    ::close(resultPipe);
    ::_exit(status);
}

} // namespace

ScreenRun runOnScreen(const std::string& keys, const std::function<int(Console&)>& body) {
    int fds[2];
    ScreenRun run;
    if (::pipe(fds) != 0)
        return run;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        resultPipe = fds[1];
        MemoryScreen screen(keys);
        childScreen = &screen;
        Console console(screen);
        setFinalExit(sendScreenAndExit);
        endProgram(body(console));
    }
    ::close(fds[1]);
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
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const std::size_t cellBytes = MemoryScreen::kRows * MemoryScreen::kColumns * 2;
    if (data.size() < cellBytes)
        return run;
    for (int r = 0; r < MemoryScreen::kRows; ++r) {
        const std::size_t base = static_cast<std::size_t>(r) * MemoryScreen::kColumns * 2;
        std::string text = data.substr(base, MemoryScreen::kColumns);
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        run.rows.push_back(text);
        std::vector<int> colours;
        for (int c = 0; c < MemoryScreen::kColumns; ++c)
            colours.push_back(data[base + MemoryScreen::kColumns + static_cast<std::size_t>(c)] -
                              'A');
        run.colours.push_back(colours);
    }
    const std::size_t newline = data.find('\n', cellBytes);
    const std::string cursor = data.substr(cellBytes, newline - cellBytes);
    run.cursorColumn = std::stoi(cursor);
    run.cursorRow = std::stoi(cursor.substr(cursor.find(' ') + 1));
    run.transcript = data.substr(newline + 1);
    return run;
}

} // namespace mvx::test
