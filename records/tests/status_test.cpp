// The program-wide status, the descriptions of DOS codes, and the stop report of checkIoStatus.
#include "check_io_status.h"
#include "console.h"
#include "dos_error.h"
#include "io_status.h"
#include "program_end.h"
#include "record_file.h"
#include "screen_run.h"
#include "temp_folder.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <regex>
#include <string>
#include <unistd.h>

namespace mvx {
namespace {

using test::runOnScreen;
using test::ScreenRun;

// The status is one for the whole program, so the first take throws away any code left by what ran
// before; only then must the next take give 0. Two codes latched in a row leave the later one, not
// a queue.
TEST(IoStatus, TakeReturnsTheLatestCodeOnceAndSuccessNeverClears) {
    takeIoStatus();
    EXPECT_EQ(takeIoStatus(), 0);
    latchIoStatus(dos::kFileNotFound);
    latchIoStatus(dos::kShortRead);
    // Reading IoStatus directly leaves the code in place, which is why the take after it still
    // gets it; the take is what sets it back to 0.
    EXPECT_EQ(IoStatus, dos::kShortRead);
    EXPECT_EQ(takeIoStatus(), dos::kShortRead);
    EXPECT_EQ(takeIoStatus(), 0);
    EXPECT_EQ(IoStatus, 0);
}

TEST(DosError, CodesHaveDescriptionsForTheOperator) {
    EXPECT_STREQ(dos::describeCode(2), "file not found");
    EXPECT_STREQ(dos::describeCode(101), "disk full");
    EXPECT_STREQ(dos::describeCode(162), "general failure");
}

TEST(StopReport, PlaceIsTwoGroupsOfFourHexDigitsStablePerCallSite) {
    // A default argument is evaluated where the call is written, so each written here() passes its
    // own source position and not the lambda's.
    const auto here = [](std::source_location where = std::source_location::current()) {
        return placeOf(where);
    };
    const std::string first = here();
    const std::string second = here();
    std::string inLoop[2];
    // One written call run twice: both rounds must give the same place, while first and second
    // come from two lines and must differ.
    for (std::string& place : inLoop)
        place = here();
    EXPECT_TRUE(std::regex_match(first, std::regex("[0-9A-F]{4}:[0-9A-F]{4}"))) << first;
    EXPECT_NE(first, second);
    EXPECT_EQ(inLoop[0], inLoop[1]);
    EXPECT_EQ(stopReport(2, "1A2B:00FF"), "Runtime error 002 at 1A2B:00FF.");
    EXPECT_EQ(stopReport(162, "0000:0001"), "Runtime error 162 at 0000:0001.");
}

// A check made from one place in the program, for the runs below.
void checkFromOnePlace() {
    // Both runs of the next test check through this one line, so the places in their reports can
    // be compared.
    checkIoStatus();
}

// Group 1 is the code in three digits, group 2 the place. It is used with regex_match, so text
// before or after the report fails the match.
const std::regex kReport("Runtime error (\\d{3}) at ([0-9A-F]{4}:[0-9A-F]{4})\\.");

TEST(CheckIoStatus, ShortReadEndsTheProgramWith100AfterPendingOutputAndTheReport) {
    test::TempFolder folder;
    // 30 bytes in records of 20 make one whole record and a rest of 10: the first read succeeds,
    // the second comes short.
    folder.write("USERS", test::patternBytes(30, 1));
    const auto body = [](Console& console) {
        RecordFile file;
        // The file was written as USERS; lower case and a bare final dot must still find it.
        file.setName("users.");
        file.openExisting(20);
        checkFromOnePlace(); // nothing latched: goes on
        console.write("Working on user: 1");
        std::vector<std::uint8_t> buffer(20);
        file.readRecord(buffer);
        checkFromOnePlace();
        file.readRecord(buffer); // short
        checkFromOnePlace();
        console.write("never shown");
        return 0;
    };
    const ScreenRun run = runOnScreen("", body);
    EXPECT_EQ(run.exitStatus, 100);
    std::smatch match;
    const std::string& row = run.row(1);
    ASSERT_TRUE(row.starts_with("Working on user: 1")) << row;
    // The match keeps iterators into this string, so it has to be a named one that outlives the
    // comparison of match[2] below.
    const std::string report = row.substr(std::string("Working on user: 1").size());
    ASSERT_TRUE(std::regex_match(report, match, kReport)) << report;
    EXPECT_EQ(match[1], "100");
    // The whole transcript is compared: the pending text comes first, the report follows on the
    // same row, and nothing written after the failing check appears.
    EXPECT_EQ(run.transcript, "Working on user: 1" + report + "\n");

    // Another code through the same check: the same place, its own digits.
    const ScreenRun again = runOnScreen("", [](Console&) {
        // The code is latched by hand, with no file involved. Nothing is written before it, so the
        // report is all of row 1, and its line end leaves the cursor at row 2, column 1.
        latchIoStatus(dos::kFileNotFound);
        checkFromOnePlace();
        return 0;
    });
    EXPECT_EQ(again.exitStatus, 2);
    std::smatch second;
    ASSERT_TRUE(std::regex_match(again.row(1), second, kReport)) << again.row(1);
    EXPECT_EQ(second[1], "002");
    EXPECT_EQ(second[2], match[2]);
    EXPECT_EQ(again.cursorRow, 2);
    EXPECT_EQ(again.cursorColumn, 1);
}

TEST(CheckIoStatus, NothingLatchedGoesOn) {
    const ScreenRun run = runOnScreen("", [](Console& console) {
        checkFromOnePlace();
        console.write("still here");
        return 7;
    });
    EXPECT_EQ(run.exitStatus, 7);
    EXPECT_EQ(run.transcript, "still here");
}

TEST(CheckIoStatus, WithoutAConsoleTheReportGoesToStandardOutput) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Standard output is kept under a second descriptor so that it can be put back. No assertion
    // stands between the redirection and the restoring, as its message would go into the pipe.
    const int standardOutput = ::dup(1);
    ASSERT_GE(standardOutput, 0);
    ::dup2(fds[1], 1);
    ::close(fds[1]);
    latchIoStatus(dos::kGeneralFailure);
    const int status = statusOf([] {
        checkFromOnePlace();
        return 0;
    });
    takeIoStatus();
    ::dup2(standardOutput, 1);
    ::close(standardOutput);
    std::string out;
    char buffer[256];
    // The read loop ends only when no write end is open: fds[1] was closed after the dup2, and
    // restoring descriptor 1 closed the other. With one left open the last read would wait
    // forever.
    for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(got));
    ::close(fds[0]);
    EXPECT_EQ(status, 162);
    ASSERT_TRUE(out.ends_with(".\r\n")) << out;
    // The two characters cut off are the CR and LF checked above, which kReport does not allow
    // for.
    EXPECT_TRUE(std::regex_match(out.substr(0, out.size() - 2), kReport)) << out;
}

} // namespace
} // namespace mvx
