// A built program in a child process by fork and exec, and a stat of every entry of a folder.
#include "program_run.h"
#include "child_start.h"
#include "temp_folder.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mvx::test {
namespace {

// An unnamed file for a stream: runs in parallel, in any folder and as any
// user, never meet each other's, and nothing is left behind.
int unnamedFile() {
    std::FILE* file = std::tmpfile();
    if (file == nullptr)
        return -1;
    // Kept from the program but for the copies made its standard streams.
    const int fd = ::fcntl(::fileno(file), F_DUPFD_CLOEXEC, 0);
    std::fclose(file);
    return fd;
}

std::string readBack(int fd) {
    std::string text;
    if (fd < 0 || ::lseek(fd, 0, SEEK_SET) != 0)
        return text;
    char buffer[65536];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

void writeAll(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0)
            return;
        done += static_cast<std::size_t>(wrote);
    }
}

// The child's streams from the plan (a stream that cannot be given ends it
// with status 122), then the program.
[[noreturn]] void startPlanned(const std::string& folder, const std::vector<std::string>& argv,
                               const RunPlan& plan, int in, int out, int err) {
    if (!plan.outputTo.empty())
        out = ::open(plan.outputTo.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (int ends[2]; plan.outputReaderGone) {
        out = ::pipe(ends) == 0 ? ends[1] : -1;
        if (out >= 0)
            ::close(ends[0]);
    }
    if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(plan.mergeError ? 1 : err, 2) < 0)
        ::_exit(122);
    if (plan.closeInput)
        ::close(0);
    if (plan.closeOutput)
        ::close(1);
    if (plan.closeError)
        ::close(2);
    execProgram(folder, argv, plan.environment, false, plan.asUser);
}

// Waits for child until the time limit, past which it is killed. Where the
// kernel has no process descriptors the wait has no limit.
int awaitEnd(pid_t child, int seconds, bool& timedOut) {
    const int handle = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    if (handle >= 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        pollfd ended{handle, POLLIN, 0};
        int ready = -1;
        while (ready < 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            ready = ::poll(&ended, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
            if (ready < 0 && errno != EINTR)
                break;
        }
        ::close(handle);
        if (ready == 0) {
            ::kill(child, SIGKILL);
            timedOut = true;
        }
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Read without moving the access time, so that looking twice sees the same.
std::string readUntouched(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOATIME | O_CLOEXEC);
    if (fd < 0)
        return "<unreadable>";
    std::string text;
    char buffer[65536];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    return text;
}

// A folder's access time is left out: walking the tree to look moves it; so is
// a link's, which reading where it points moves.
std::string stampOf(const struct stat& info) {
    std::string stamp =
        std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + " " +
        std::to_string(info.st_ctim.tv_sec) + "." + std::to_string(info.st_ctim.tv_nsec);
    if (!S_ISDIR(info.st_mode) && !S_ISLNK(info.st_mode))
        stamp +=
            " " + std::to_string(info.st_atim.tv_sec) + "." + std::to_string(info.st_atim.tv_nsec);
    return stamp;
}

// A program run as another user starts from a copy that user can reach: the build folder may
// sit below a folder only its owner may enter (a clone made with mktemp -d, say).
class ReachableCopy {
public:
    ReachableCopy(const std::vector<std::string>& argv, int asUser) : argv_(argv) {
        namespace fs = std::filesystem;
        if (asUser < 0 || argv.empty() || argv[0].find('/') == std::string::npos)
            return;
        std::string pattern = (fs::temp_directory_path() / "morvalux-program.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            return;
        folder_ = pattern;
        std::error_code failed;
        const fs::path copy = fs::path(folder_) / fs::path(argv[0]).filename();
        fs::copy_file(argv[0], copy, failed);
        fs::permissions(folder_, fs::perms(0755), failed);
        fs::permissions(copy, fs::perms(0755), failed);
        if (!failed)
            argv_[0] = copy.string();
    }
    ~ReachableCopy() {
        if (!folder_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }
    ReachableCopy(const ReachableCopy&) = delete;
    ReachableCopy& operator=(const ReachableCopy&) = delete;

    const std::vector<std::string>& argv() const { return argv_; }

private:
    std::vector<std::string> argv_;
    std::string folder_;
};

} // namespace

void execProgram(const std::string& folder, const std::vector<std::string>& argv,
                 const std::vector<std::string>& environment, bool fromEmpty, int asUser) {
    if (!folder.empty() && ::chdir(folder.c_str()) != 0)
        ::_exit(120);
    if (asUser >= 0 && (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(asUser)) != 0 ||
                        ::setuid(static_cast<uid_t>(asUser)) != 0))
        ::_exit(121);
    for (const int signal : {SIGINT, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU})
        ::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (fromEmpty)
        ::clearenv();
    for (const std::string& change : environment) {
        const std::size_t equals = change.find('=');
        if (equals == std::string::npos)
            unsetEnvironment(change.c_str());
        else
            setEnvironment(change.substr(0, equals).c_str(), change.substr(equals + 1).c_str());
    }
    std::vector<char*> words;
    for (const std::string& word : argv)
        words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);
    ::execvp(words[0], words.data());
    ::_exit(127);
}

ProgramRun runProgram(const std::string& folder, const std::vector<std::string>& argv,
                      const RunPlan& plan) {
    ProgramRun run;
    int terminal = -1;
    int in = -1;
    if (plan.inputTerminal) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(plan.terminalColumns);
        size.ws_row = static_cast<unsigned short>(plan.terminalRows);
        if (::openpty(&terminal, &in, nullptr, nullptr, &size) != 0)
            return run;
        ::fcntl(terminal, F_SETFD, FD_CLOEXEC);
        ::fcntl(in, F_SETFD, FD_CLOEXEC);
    } else if (!plan.inputFrom.empty()) {
        in = ::open(plan.inputFrom.c_str(), O_RDONLY | O_CLOEXEC);
    } else if ((in = unnamedFile()) >= 0) {
        writeAll(in, plan.input);
        ::lseek(in, 0, SEEK_SET);
    }
    const int out = unnamedFile();
    const int err = unnamedFile();
    const ReachableCopy program(argv, plan.asUser);
    const pid_t child = ::fork();
    if (child == 0)
        startPlanned(folder, program.argv(), plan, in, out, err);
    if (in >= 0)
        ::close(in);
    if (child > 0) {
        // Typed ahead, as keys wait in a terminal's buffer for the program to read them.
        if (plan.inputTerminal)
            writeAll(terminal, plan.input);
        const int status = awaitEnd(child, plan.timeLimitSeconds, run.timedOut);
        run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + run.signal;
        run.out = readBack(out);
        run.err = readBack(err);
    }
    for (const int fd : {terminal, out, err})
        if (fd >= 0)
            ::close(fd);
    return run;
}

namespace {

bool later(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

} // namespace

void letTheFileClockPass(const std::string& folder) {
    namespace fs = std::filesystem;
    timespec latest{};
    struct stat info {};
    if (::lstat(folder.c_str(), &info) == 0)
        latest = info.st_ctim;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error))
        if (::lstat(entry.path().c_str(), &info) == 0 && later(info.st_ctim, latest))
            latest = info.st_ctim;
    std::string probe = folder;
    while (probe.size() > 1 && probe.back() == '/')
        probe.pop_back();
    probe += ".clock";
    const int fd = ::open(probe.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    mode_t mode = 0600;
    while (::fstat(fd, &info) == 0 && !later(info.st_ctim, latest)) {
        mode ^= 0040;
        if (::fchmod(fd, mode) != 0)
            break;
    }
    ::close(fd);
    ::unlink(probe.c_str());
}

std::map<std::string, std::string> folderState(const std::string& folder) {
    namespace fs = std::filesystem;
    letTheFileClockPass(folder);
    std::map<std::string, std::string> state;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // The entry's own name: a link is not followed to where it points.
        const std::string name = entry.path().lexically_relative(folder).string();
        struct stat info {};
        if (::lstat(entry.path().c_str(), &info) != 0)
            continue;
        if (S_ISREG(info.st_mode) && info.st_size == 0 && name.ends_with(".LCK"))
            continue;
        std::string value = stampOf(info) + " ";
        if (S_ISLNK(info.st_mode))
            value += "-> " + fs::read_symlink(entry.path()).string();
        else if (S_ISREG(info.st_mode))
            value += readUntouched(entry.path().string());
        state[name] = value;
    }
    return state;
}

std::string modificationTime(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return {};
    return std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
}

} // namespace mvx::test
