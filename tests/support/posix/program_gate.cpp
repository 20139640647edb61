// The test's side of a program's gate: a FIFO in a folder of its own, opened for writing while
// held.
#include "program_gate.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace mvx::test {

ProgramGate::ProgramGate(std::uint64_t atCall, const std::string& kind)
    : ProgramGate(std::vector<std::uint64_t>{atCall}, kind) {}

ProgramGate::ProgramGate(std::vector<std::uint64_t> atCalls, const std::string& kind)
    : atCalls_(std::move(atCalls)), kind_(kind) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/morvalux-gate-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("no folder for a gate could be made");
    folder_ = pattern;
    path_ = folder_ + "/gate";
    // Reachable by a program run as another user too.
    if (::chmod(folder_.c_str(), 0755) != 0 || ::mkfifo(path_.c_str(), 0666) != 0 ||
        ::chmod(path_.c_str(), 0666) != 0)
        throw std::runtime_error("no gate could be made in " + folder_);
}

ProgramGate::~ProgramGate() {
    finish();
    std::remove(path_.c_str());
    ::rmdir(folder_.c_str());
}

void ProgramGate::whileHeld(std::function<void()> act) {
    helper_ = std::thread([this, act = std::move(act)] {
        int fd = -1;
        while ((fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC)) < 0 && errno == EINTR) {
        }
        if (fd < 0)
            return;
        if (!abandoned_) {
            held_ = true;
            act();
        }
        ::close(fd);
    });
}

bool ProgramGate::finish() {
    if (helper_.joinable()) {
        abandoned_ = true;
        // A helper still waiting for the program to come is let go by this reader instead.
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        helper_.join();
        if (fd >= 0)
            ::close(fd);
    }
    return held_;
}

} // namespace mvx::test
