// The seam's gate on Windows: held before the chosen call on the test's named pipe, released when
// the test closes its end.
#include "system_calls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include <windows.h>

namespace mvx {
namespace {

TEST(WindowsGate, HoldsBeforeTheChosenCallUntilTheTestClosesItsPipe) {
    const struct {
        const char* name;
        sys::GatePlan plan;
        int madeBefore; // the calls made when the gate held; 4: never held
    } cases[] = {
        {"the 3rd stat", {{3}, true, sys::Call::PathFacts, {}}, 2},
        {"the 1st call of any kind", {{1}, false, sys::Call::Open, {}}, 0},
        {"a 5th stat never made", {{5}, true, sys::Call::PathFacts, {}}, 4},
    };
    char base[MAX_PATH];
    ASSERT_GT(GetTempPathA(MAX_PATH, base), 0u);
    int pipes = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pipe = "\\\\.\\pipe\\morvalux-gate-" +
                                 std::to_string(GetCurrentProcessId()) + "-" +
                                 std::to_string(++pipes);
        const HANDLE server = CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_OUTBOUND,
                                               PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 0, 0, nullptr);
        ASSERT_NE(server, INVALID_HANDLE_VALUE);
        std::atomic<int> calls{0};
        std::atomic<int> callsWhenHeld{-1};
        std::thread side([&] {
            if (ConnectNamedPipe(server, nullptr) != 0 || GetLastError() == ERROR_PIPE_CONNECTED)
                callsWhenHeld = calls.load();
            CloseHandle(server);
        });
        sys::GatePlan plan = c.plan;
        plan.path = pipe;
        sys::resetCallCounts();
        sys::armGate(plan);
        for (int i = 0; i < 4; ++i) {
            sys::PathFacts facts;
            EXPECT_EQ(sys::pathFacts(base, facts), 0);
            ++calls;
        }
        // A gate that never held leaves the test's side waiting: this client lets it go.
        const HANDLE client =
            CreateFileA(pipe.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        side.join();
        if (client != INVALID_HANDLE_VALUE)
            CloseHandle(client);
        sys::disarmGate();
        EXPECT_EQ(callsWhenHeld, c.madeBefore);
    }
}

} // namespace
} // namespace mvx
