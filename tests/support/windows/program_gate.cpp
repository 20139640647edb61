// The test's side of a program's gate on Windows: a named pipe, accepted while held.
#include "program_gate.h"

#include <windows.h>

#include <atomic>
#include <stdexcept>
#include <utility>

namespace mvx::test {

namespace {

std::atomic<int> gatesMade{0};

} // namespace

ProgramGate::ProgramGate(std::uint64_t atCall, const std::string& kind)
    : ProgramGate(std::vector<std::uint64_t>{atCall}, kind) {}

// Made here, before any program starts, so that the program's open never comes before it.
ProgramGate::ProgramGate(std::vector<std::uint64_t> atCalls, const std::string& kind)
    : atCalls_(std::move(atCalls)), kind_(kind) {
    path_ = "\\\\.\\pipe\\morvalux-gate-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(++gatesMade);
    const HANDLE pipe = CreateNamedPipeA(path_.c_str(), PIPE_ACCESS_OUTBOUND,
                                         PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 0, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE)
        throw std::runtime_error("no gate could be made at " + path_);
    pipe_ = pipe;
}

ProgramGate::~ProgramGate() {
    finish();
    if (pipe_ != nullptr)
        CloseHandle(static_cast<HANDLE>(pipe_));
}

void ProgramGate::whileHeld(std::function<void()> act) {
    helper_ = std::thread([this, act = std::move(act)] {
        const HANDLE pipe = static_cast<HANDLE>(pipe_);
        const bool connected =
            ConnectNamedPipe(pipe, nullptr) != 0 || GetLastError() == ERROR_PIPE_CONNECTED;
        if (connected && !abandoned_) {
            held_ = true;
            act();
        }
        // The program's read ends with the pipe: it goes on.
        CloseHandle(pipe);
        pipe_ = nullptr;
    });
}

bool ProgramGate::finish() {
    if (helper_.joinable()) {
        abandoned_ = true;
        // A helper still waiting for the program to come is let go by this client instead.
        const HANDLE client =
            CreateFileA(path_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        helper_.join();
        if (client != INVALID_HANDLE_VALUE)
            CloseHandle(client);
    }
    return held_;
}

} // namespace mvx::test
