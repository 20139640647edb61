// The seam's cases that only POSIX can show: a crash plan's SIGKILL seen from a forked parent, a
// gate's hold and release through its FIFO, and the errno values the plans' error names stand for.
#include "program_gate.h"
#include "system_calls.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace mvx {
namespace {

TEST(PosixSeam, ACrashKillsTheProcessRightBeforeTheArmedCall) {
    const test::TempFolder folder;
    folder.write("F", {});
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        test::setEnvironment("MORVALUX_FAULT", "2:crash");
        sys::resetCallCounts();
        sys::installFaultsFromEnvironment();
        sys::FileHandle handle = sys::kNoHandle;
        sys::open("F", sys::OpenMode::ReadWrite, handle);
        std::size_t put = 0;
        sys::writeAt(handle, "x", 1, 0, put); // never made
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_TRUE(folder.read("F").empty());
}

std::atomic<int> deliveries{0};
void noteDelivery() {
    ++deliveries;
}

// Held right before the chosen call: the calls made before it have returned, the delivery
// before the hold has been made, and the call itself is made once the test lets go.
TEST(PosixSeam, AGateHoldsBeforeTheChosenCallUntilReleased) {
    const test::TempFolder folder;
    folder.write("F", {});
    // The calls in order: stat, open, stat, close, stat.
    const struct {
        const char* name;
        std::uint64_t at;
        const char* kind;
        int madeBefore; // -1: never held
    } cases[] = {
        {"any kind, the 3rd", 3, "", 2},          {"any kind, the 1st", 1, "", 0},
        {"the 2nd stat", 2, "stat", 2},           {"the 3rd stat", 3, "stat", 4},
        {"the 1st close", 1, "close", 3},         {"past the last call", 6, "", -1},
        {"a 4th stat never made", 4, "stat", -1},
    };
    sys::setBeforeGate(noteDelivery);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ProgramGate gate(c.at, c.kind);
        const std::string setting = gate.setting();
        test::setEnvironment("MORVALUX_GATE", setting.substr(setting.find('=') + 1).c_str());
        sys::installFaultsFromEnvironment();
        deliveries = 0;
        std::atomic<int> made{0};
        int madeWhenHeld = -1;
        int deliveriesWhenHeld = -1;
        gate.whileHeld([&] {
            madeWhenHeld = made;
            deliveriesWhenHeld = deliveries;
        });
        sys::PathFacts facts;
        sys::FileHandle handle = sys::kNoHandle;
        EXPECT_EQ(sys::pathFacts("F", facts), 0);
        ++made;
        EXPECT_EQ(sys::open("F", sys::OpenMode::ReadOnly, handle), 0);
        ++made;
        EXPECT_EQ(sys::pathFacts("F", facts), 0);
        ++made;
        EXPECT_EQ(sys::close(handle), 0);
        ++made;
        EXPECT_EQ(sys::pathFacts("F", facts), 0);
        ++made;
        EXPECT_EQ(gate.finish(), c.madeBefore >= 0);
        EXPECT_EQ(madeWhenHeld, c.madeBefore);
        EXPECT_EQ(deliveriesWhenHeld, c.madeBefore >= 0 ? 1 : -1);
        EXPECT_EQ(sys::callCount(), 5u) << "the gate's own wait is no counted call";
        sys::disarmGate();
    }
    sys::setBeforeGate(nullptr);
    test::unsetEnvironment("MORVALUX_GATE");
}

// A gate at two calls holds at each in turn: the second hold waits for a release of its own.
TEST(PosixSeam, AGateAtTwoCallsHoldsAtEach) {
    const test::TempFolder folder;
    folder.write("F", {});
    const test::ProgramGate gate({2, 4}, "stat");
    const std::string setting = gate.setting();
    test::setEnvironment("MORVALUX_GATE", setting.substr(setting.find('=') + 1).c_str());
    sys::installFaultsFromEnvironment();
    std::mutex lock;
    std::condition_variable changed;
    int made = 0;
    std::vector<int> madeWhenHeld;
    // The test's side: each release once the run has gone past the hold before it.
    std::thread side([&] {
        for (int hold = 0; hold < 2; ++hold) {
            const int fd = ::open(gate.path().c_str(), O_WRONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            std::unique_lock<std::mutex> held(lock);
            madeWhenHeld.push_back(made);
            ::close(fd);
            const int before = made;
            changed.wait(held, [&] { return made > before; });
        }
    });
    for (int i = 0; i < 5; ++i) {
        sys::PathFacts facts;
        EXPECT_EQ(sys::pathFacts("F", facts), 0);
        const std::lock_guard<std::mutex> held(lock);
        ++made;
        changed.notify_all();
    }
    side.join();
    sys::disarmGate();
    test::unsetEnvironment("MORVALUX_GATE");
    EXPECT_EQ(madeWhenHeld, (std::vector<int>{1, 3}));
}

// A setting that cannot be read arms no gate: the calls go on as if there were none.
TEST(PosixSeam, AGateSettingThatCannotBeReadArmsNothing) {
    const test::TempFolder folder;
    folder.write("F", {});
    test::ProgramGate gate(1);
    for (const std::string& bad :
         {std::string("0:") + gate.path(), "x:" + gate.path(), "1,1:" + gate.path(),
          "2,1:" + gate.path(), "1,:" + gate.path(), std::string("1:"), std::string("1")}) {
        SCOPED_TRACE(bad);
        test::setEnvironment("MORVALUX_GATE", bad.c_str());
        sys::installFaultsFromEnvironment();
        sys::PathFacts facts;
        // Were the first call held, nothing would release it and the test would hang here.
        EXPECT_EQ(sys::pathFacts("F", facts), 0);
        EXPECT_EQ(sys::pathFacts("F", facts), 0);
        sys::disarmGate();
    }
    test::unsetEnvironment("MORVALUX_GATE");
    EXPECT_FALSE(gate.finish());
}

TEST(PosixSeam, ErrorNamesOfFaultPlansAreTheErrnoValues) {
    EXPECT_EQ(sys::errorFromName("EIO"), EIO);
    EXPECT_EQ(sys::errorFromName("ENOSPC"), ENOSPC);
    EXPECT_EQ(sys::errorFromName("EROFS"), EROFS);
    EXPECT_EQ(sys::errorFromName("EWOULDBLOCK"), EWOULDBLOCK);
}

} // namespace
} // namespace mvx
