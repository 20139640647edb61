// fork and exec with three pipes, read until both outputs close; the lines of what they gave.
#include "program_run.h"
#include "temp_folder.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace mvx::test {

ProgramRun runProgram(const std::vector<std::string>& argv, const std::string& folder,
                      const std::string& input, const std::vector<std::string>& unset,
                      const std::vector<std::string>& set) {
    // A program that ends without reading its input must not end the test.
    ::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        // The copies on 0, 1 and 2 are the ones to keep. If the child held on to in[1], a program
        // that reads its input to the end would wait for ever.
        for (const int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            ::close(fd);
        if (::chdir(folder.c_str()) != 0)
            ::_exit(120);
        for (const char* name :
             {"MORVALUX_FAULT", "MORVALUX_CALL_COUNT", "TERM", "LC_ALL", "LC_CTYPE"})
            test::unsetEnvironment(name);
        test::setEnvironment("LANG", "C.UTF-8");
        // Comes after the defaults and before set, so an entry of set has the last word: LC_ALL=C
        // outranks the LANG put in above.
        for (const std::string& name : unset)
            test::unsetEnvironment(name.c_str());
        for (const std::string& entry : set) {
            const std::size_t equals = entry.find('=');
            test::setEnvironment(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str());
        }
        // A program that hangs ends the test instead of stopping it.
        ::alarm(60);
        std::vector<char*> words;
        for (const std::string& word : argv)
            words.push_back(const_cast<char*>(word.c_str()));
        words.push_back(nullptr);
        ::execv(words[0], words.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // The inputs are a few bytes, well within a pipe's buffer.
    const ssize_t written = ::write(in[1], input.data(), input.size());
    static_cast<void>(written);
    ::close(in[1]);
    ProgramRun run;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    // Both outputs are read as they come. Draining one first could leave the program stuck on a
    // full pipe of the other.
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[65536];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
                continue;
            }
            ::close(fds[i].fd);
            // poll passes over a negative descriptor and clears its revents, so a closed output is
            // left out while the other runs on.
            fds[i].fd = -1;
            --open;
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A run stopped by the alarm gives 142 on Linux: 128 and signal 14. A folder that cannot be
    // entered gives 120, a failed exec 127.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // Empty lines are kept, and so is a last line without a line end: "a\n\nb" gives three lines,
    // an empty text none.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace mvx::test
