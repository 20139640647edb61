// The seam's cases that only POSIX can show: a crash plan's SIGKILL seen from a forked parent, and
// the errno values the plans' error names stand for.
#include "system_calls.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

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

TEST(PosixSeam, ErrorNamesOfFaultPlansAreTheErrnoValues) {
    EXPECT_EQ(sys::errorFromName("EIO"), EIO);
    EXPECT_EQ(sys::errorFromName("ENOSPC"), ENOSPC);
    EXPECT_EQ(sys::errorFromName("EROFS"), EROFS);
    EXPECT_EQ(sys::errorFromName("EWOULDBLOCK"), EWOULDBLOCK);
}

} // namespace
} // namespace mvx
