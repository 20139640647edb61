// A program for the runner's own tests: does what its arguments say, one after the other.
//
//   out:TEXT  err:TEXT  TEXT and a line end on standard output or error
//   input     standard input copied to standard output
//   env:NAME  the variable's value, or "unset", on standard output
//   cwd       the current folder on standard output
//   hold      waits until it is killed
//   exit:N    ends with status N
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        const std::size_t colon = word.find(':');
        const std::string what = word.substr(0, colon);
        const std::string value = colon == std::string::npos ? "" : word.substr(colon + 1);
        if (what == "out" || what == "err") {
            std::FILE* stream = what == "out" ? stdout : stderr;
            std::fputs((value + "\n").c_str(), stream);
            std::fflush(stream);
        } else if (what == "input") {
            for (int c; (c = std::getchar()) != EOF;)
                std::putchar(c);
            std::fflush(stdout);
        } else if (what == "env") {
            const char* set = std::getenv(value.c_str());
            std::printf("%s\n", set != nullptr ? set : "unset");
            std::fflush(stdout);
        } else if (what == "cwd") {
            std::printf("%s\n", std::filesystem::current_path().string().c_str());
            std::fflush(stdout);
        } else if (what == "hold") {
            // Nothing ever wakes it: a program hung for good, whatever the time limit.
            std::mutex never;
            std::condition_variable woken;
            std::unique_lock<std::mutex> held(never);
            woken.wait(held, [] { return false; });
        } else if (what == "exit") {
            return std::atoi(value.c_str());
        } else {
            std::fprintf(stderr, "run_probe: what is %s?\n", word.c_str());
            return 99;
        }
    }
    return 0;
}
