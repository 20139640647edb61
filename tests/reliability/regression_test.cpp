// Faults the sweeps found, each kept as a case of its own.
#include "board_check.h"
#include "file_cost.h"
#include "io_status.h"
#include "sample_board.h"
#include "screen_run.h"
#include "system_calls.h"
#include "temp_folder.h"
#include "tollset.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace mvx::reliability {
namespace {

int seeksToStart = 0;
int failingSeek = 0;

// Fails the failingSeek-th move to the start of a file.
off_t seekFailingOnce(int fd, off_t offset, int whence) {
    if (whence == SEEK_SET && offset == 0 && ++seeksToStart == failingSeek) {
        errno = EIO;
        return -1;
    }
    return ::lseek(fd, offset, whence);
}

// The seek back before the write of record 0 failed, and the pass wrote
// record 0's bytes over record 1.
TEST(Regression, TollsetWritesNoRecordWhereItWasNotRead) {
    for (int seek : {1, 2}) {
        SCOPED_TRACE("failing seek " + std::to_string(seek));
        const test::TempFolder folder;
        restoreSnapshot(folder.path(), sampleBoard());
        const Snapshot before = takeSnapshot(folder.path());
        seeksToStart = 0;
        failingSeek = seek;
        sys::table().lseek = seekFailingOnce;
        recostArea("AREA1.1", uploadFactorOf(before));
        sys::restoreRealTable();
        EXPECT_NE(takeIoStatus(), 0) << "the failure stays latched";
        EXPECT_GE(seeksToStart, seek);
        const Verdict verdict = checkTollset(before, takeSnapshot(folder.path()), {0, "", 0});
        EXPECT_TRUE(verdict.ok()) << verdict.text();
    }
}

int (*realOpen)(const char*, int, mode_t) = nullptr;

// From the open of the first file list on, every call fails.
int openThenFailOnward(const char* path, int flags, mode_t mode) {
    const int fd = realOpen(path, flags, mode);
    if (std::strstr(path, "AREA1.1") != nullptr)
        sys::armFault({sys::FaultMode::FailOnward, sys::callCount() + 1, EIO});
    return fd;
}

// A disk that failed from some call on kept the end test answering "not at
// the end" and the pass going forever.
TEST(Regression, TollsetEndsWhenTheDiskFailsForGood) {
    const test::TempFolder folder;
    restoreSnapshot(folder.path(), sampleBoard());
    const Snapshot before = takeSnapshot(folder.path());
    const test::ScreenRun run = test::runOnScreen("y", [](Console& console) {
        ::alarm(10);
        realOpen = sys::table().open;
        sys::table().open = openThenFailOnward;
        return runTollset(console, {});
    });
    EXPECT_EQ(run.exitStatus, 0) << "128 + 14 is the alarm of a hung run";
    const Verdict verdict =
        checkTollset(before, takeSnapshot(folder.path()), {run.exitStatus, "", 0});
    EXPECT_TRUE(verdict.ok()) << verdict.text();
}

} // namespace
} // namespace mvx::reliability
