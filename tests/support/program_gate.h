// ProgramGate: the test's side of a gate of the test build's hooks, where a program run waits.
//
// The program (started with setting() in its environment) stops right before the Nth system
// call of the seam, or the Nth of one kind, with what its screen kept back delivered, and waits
// there until the test releases it. The gate is a FIFO: the program opens it for reading, so
// the test's open for writing returns once the program is held, and the test's close lets it go
// on. Nothing waits for a time: a program held there stays held however fast or slow the
// machine is. On Windows the gate is a named pipe: the program's open returns once the test's
// side accepts it, and it goes on once the test's side closes the pipe.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace mvx::test {

class ProgramGate {
public:
    // Before the atCall-th call of kind, a call's name as the seam names it ("write", "open"),
    // or of any kind when kind is empty; or before each of several, in ascending order.
    explicit ProgramGate(std::uint64_t atCall, const std::string& kind = {});
    ProgramGate(std::vector<std::uint64_t> atCalls, const std::string& kind);
    ~ProgramGate();
    ProgramGate(const ProgramGate&) = delete;
    ProgramGate& operator=(const ProgramGate&) = delete;

    // The environment entry that arms the gate in a run ("MORVALUX_GATE=...").
    std::string setting() const {
        std::string calls;
        for (const std::uint64_t at : atCalls_)
            calls += (calls.empty() ? "" : ",") + std::to_string(at);
        return "MORVALUX_GATE=" + calls + ":" + (kind_.empty() ? "" : kind_ + ":") + path_;
    }
    // The FIFO, for a run on a pseudo-terminal (PtyStep::release).
    const std::string& path() const { return path_; }

    // For a run that blocks this thread: once the program is held (at the first of the calls),
    // act runs on a thread of its own, and the program is released when act returns.
    void whileHeld(std::function<void()> act);
    // After the run: whether the program came to the gate (act ran and it was released). A
    // program that ended without coming there leaves no helper waiting.
    bool finish();

private:
    std::vector<std::uint64_t> atCalls_;
    std::string kind_;
    std::string folder_;
    std::string path_;
    std::thread helper_;
    std::atomic<bool> abandoned_{false};
    std::atomic<bool> held_{false};
    void* pipe_ = nullptr; // Windows: the server end of the gate's pipe
};

} // namespace mvx::test
