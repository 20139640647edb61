// A child process for a built program, and a stat of every entry of a folder.
#include "program_run.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mvx::test {
namespace {

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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

// A folder's access time is left out: walking the tree to look moves it.
std::string stampOf(const struct stat& info) {
    std::string stamp =
        std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + " " +
        std::to_string(info.st_ctim.tv_sec) + "." + std::to_string(info.st_ctim.tv_nsec);
    if (!S_ISDIR(info.st_mode))
        stamp +=
            " " + std::to_string(info.st_atim.tv_sec) + "." + std::to_string(info.st_atim.tv_nsec);
    return stamp;
}

} // namespace

ProgramRun runProgram(const std::string& folder, const std::vector<std::string>& argv,
                      const std::string& input) {
    return runProgram(folder, argv, input, StreamPlan{});
}

ProgramRun runProgram(const std::string& folder, const std::vector<std::string>& argv,
                      const std::string& input, const StreamPlan& streams) {
    // Beside the folder, under its own unique name: runs in parallel never share them.
    const std::string in = folder + ".program.in";
    const std::string out = folder + ".program.out";
    const std::string err = folder + ".program.err";
    std::ofstream(in) << input;
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(folder.c_str()) != 0)
            ::_exit(120);
        ::dup2(::open(in.c_str(), O_RDONLY), 0);
        const std::string& outPath = streams.outputTo.empty() ? out : streams.outputTo;
        ::dup2(::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        if (streams.closeOutput)
            ::close(1);
        if (streams.closeError)
            ::close(2);
        for (const char* name : {"MORVALUX_FAULT", "MORVALUX_CALL_COUNT", "TERM"})
            ::unsetenv(name);
        ::alarm(60);
        std::vector<char*> args;
        for (const std::string& word : argv)
            args.push_back(const_cast<char*>(word.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ProgramRun run{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), readText(out),
                   readText(err)};
    for (const std::string& file : {in, out, err})
        std::remove(file.c_str());
    return run;
}

std::map<std::string, std::string> folderState(const std::string& folder) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> state;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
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

} // namespace mvx::test
