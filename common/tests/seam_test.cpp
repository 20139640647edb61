// The system-call seam: counting, failing the Nth call once or onward, faults from the environment.
#include "system_calls.h"
#include "temp_folder.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mvx {
namespace {

using sys::Call;

// Checks the counting and fault injection that other tests rely on, by making a few known calls
// through sys and comparing counts, errors or the way a child process ended. Counts and the armed
// plan last beyond a single call, so the tests reset or disarm between steps, and the destructor
// removes the variables that plans are read from.
class SeamTest : public test::DataLayerTest {
protected:
    ~SeamTest() override {
        ::unsetenv("MORVALUX_FAULT");
        ::unsetenv("MORVALUX_CALL_COUNT");
    }

    // Five stats of a file that is there; which of them failed, and with what.
    static std::vector<int> fiveStats() {
        std::vector<int> errors;
        for (int i = 0; i < 5; ++i) {
            struct stat info {};
            // errno is read only after a failure, since a successful call need not clear it.
            errors.push_back(sys::stat(".", &info) == 0 ? 0 : errno);
        }
        return errors;
    }
};

TEST_F(SeamTest, CallsAreCountedInAllAndByKind) {
    folder.write("F", test::Bytes(8, 1));
    const int fd = sys::open("F", O_RDWR);
    ASSERT_GE(fd, 0);
    char byte = 0;
    EXPECT_EQ(sys::pread(fd, &byte, 1, 0), 1);
    EXPECT_EQ(sys::pread(fd, &byte, 1, 1), 1);
    off_t size = 0;
    EXPECT_EQ(sys::fileSize(fd, &size), 0);
    EXPECT_EQ(size, 8);
    EXPECT_EQ(sys::close(fd), 0);
    // The five are the open, two preads, fileSize and close; the write made by the folder helper
    // is not among them.
    EXPECT_EQ(sys::callCount(), 5u);
    EXPECT_EQ(sys::callCount(Call::Open), 1u);
    EXPECT_EQ(sys::callCount(Call::Read), 2u);
    EXPECT_EQ(sys::callCount(Call::FileStat), 1u);
    EXPECT_EQ(sys::callCount(Call::Close), 1u);
    EXPECT_EQ(sys::callCount(Call::Write), 0u);
    sys::resetCallCounts();
    EXPECT_EQ(sys::callCount(), 0u);
    EXPECT_EQ(sys::callCount(Call::Read), 0u);
}

TEST_F(SeamTest, TheNthCallFailsOnceOrFromThenOn) {
    sys::armFault({sys::FaultMode::FailOnce, 2, ENOSPC});
    EXPECT_EQ(fiveStats(), (std::vector<int>{0, ENOSPC, 0, 0, 0}));
    // Counting restarts here, so the 3 below means the third stat of the next five and not one
    // already made.
    sys::resetCallCounts();
    sys::armFault({sys::FaultMode::FailOnward, 3, EIO});
    EXPECT_EQ(fiveStats(), (std::vector<int>{0, 0, EIO, EIO, EIO}));
    sys::disarmFault();
    EXPECT_EQ(fiveStats(), (std::vector<int>(5, 0)));
}

TEST_F(SeamTest, FaultsComeFromTheEnvironment) {
    ::setenv("MORVALUX_FAULT", "4:EACCES:once", 1);
    sys::installFaultsFromEnvironment();
    // The plan reads as call number, error name and mode: only the fourth call gets EACCES.
    EXPECT_EQ(fiveStats(), (std::vector<int>{0, 0, 0, EACCES, 0}));
    sys::resetCallCounts();
    ::setenv("MORVALUX_FAULT", "2:EDQUOT:onward", 1);
    sys::installFaultsFromEnvironment();
    EXPECT_EQ(fiveStats(), (std::vector<int>{0, EDQUOT, EDQUOT, EDQUOT, EDQUOT}));
    // The last plan must be gone first, or its faults would hide that an unreadable one arms
    // nothing.
    sys::disarmFault();
    sys::resetCallCounts();
    // A plan that cannot be read arms nothing.
    for (const char* bad : {"0:EIO:once", "x:EIO", "3:ENOTANERROR:once", "3"}) {
        SCOPED_TRACE(bad);
        ::setenv("MORVALUX_FAULT", bad, 1);
        sys::installFaultsFromEnvironment();
        EXPECT_EQ(fiveStats(), (std::vector<int>(5, 0)));
        sys::resetCallCounts();
    }
}

TEST_F(SeamTest, ACrashKillsTheProcessRightBeforeTheArmedCall) {
    folder.write("F", {});
    // The kill has to strike a child, as it would otherwise end the test run itself.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("MORVALUX_FAULT", "2:crash", 1);
        // The child inherits the parent's counts; from zero, the open is call 1 and the pwrite
        // call 2.
        sys::resetCallCounts();
        sys::installFaultsFromEnvironment();
        const int fd = sys::open("F", O_RDWR);
        [[maybe_unused]] const ssize_t put = sys::pwrite(fd, "x", 1, 0); // never made
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Had the pwrite returned, the child would have left through _exit(0) and not by a signal.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    // The file is still empty, so the kill came before the write and not after it.
    EXPECT_TRUE(folder.read("F").empty());
}

TEST_F(SeamTest, ErrnoNamesOfFaultPlans) {
    EXPECT_EQ(sys::errnoFromName("EIO"), EIO);
    EXPECT_EQ(sys::errnoFromName("ENOSPC"), ENOSPC);
    EXPECT_EQ(sys::errnoFromName("EROFS"), EROFS);
    // Names match by exact case, and an unknown one gives 0.
    EXPECT_EQ(sys::errnoFromName("eio"), 0);
    EXPECT_EQ(sys::errnoFromName(""), 0);
}

} // namespace
} // namespace mvx
