// Every tool finds the board's files alike when their names stand in two spellings.
#include "run.h"
#include "sample_board.h"
#include "screen_run.h"
#include "temp_folder.h"
#include "tool_main.h"
#include "user_record.h"

#include <gtest/gtest.h>

namespace mvx::reliability {
namespace {

// With USERS and users both there, every tool that changes the user file
// takes USERS, spelt as they all ask for it, and leaves users alone; with
// Users and users and no USERS, none takes either.
TEST(Spellings, EveryToolTakesTheSameUserFileOrNone) {
    if (!test::foldersTellCaseApart())
        GTEST_SKIP() << "this file system cannot hold two spellings of one name";
    struct Case {
        const char* asked; // the spelling the board's own USERS is given
        const char* other; // a second spelling beside it
        bool takesUsers;
    };
    const Case cases[] = {{"USERS", "users", true}, {"Users", "users", false}};
    for (const Case& c : cases) {
        for (const char* name : {"zeromark", "slimroll"}) {
            const ToolUnderTest& tool = toolUnderTest(name);
            SCOPED_TRACE(std::string(tool.title()) + ", " + c.asked + " and " + c.other);
            const test::TempFolder folder;
            Snapshot board = sampleBoard();
            const Bytes users = board.files.at("USERS");
            Bytes other = users;
            other.back() ^= 0xFF; // told apart from the board's own
            board.files.erase("USERS");
            board.files[c.asked] = users;
            board.files[c.other] = other;
            restoreSnapshot(folder.path(), board);

            const test::ScreenRun run = test::runOnScreen(
                "y\r", [&tool](Console& console) { return runTool(tool, console); });

            const Snapshot after = takeSnapshot(folder.path());
            EXPECT_EQ(after.files.at(c.other), other) << run.transcript;
            if (c.takesUsers) {
                EXPECT_EQ(run.exitStatus, 0) << run.transcript;
                EXPECT_NE(after.files.at(c.asked), users) << "USERS was not the file worked on";
            } else {
                EXPECT_EQ(after, board) << run.transcript;
                EXPECT_EQ(run.exitStatus, 2);
                EXPECT_NE(run.transcript.find("USERS matches both Users and users"),
                          std::string::npos)
                    << run.transcript;
            }
        }
    }
}

// A preview refuses two spellings as its run does: the same status, the same reason.
TEST(Spellings, PreviewRefusesTwoSpellingsAsItsRun) {
    if (!test::foldersTellCaseApart())
        GTEST_SKIP() << "this file system cannot hold two spellings of one name";
    for (const char* name : {"zeromark", "slimroll"}) {
        const ToolUnderTest& tool = toolUnderTest(name);
        SCOPED_TRACE(tool.title());
        const test::TempFolder folder;
        Snapshot board = sampleBoard();
        const Bytes users = board.files.at("USERS");
        board.files.erase("USERS");
        board.files["Users"] = users;
        board.files["users"] = users;
        restoreSnapshot(folder.path(), board);

        program::ToolOptions options;
        options.dryRun = true;
        program::RunReport report;
        const test::ScreenRun run = test::runOnScreen("", [&](Console& console) {
            return program::runTool(*tool.tool, console, options, &report);
        });
        EXPECT_EQ(run.exitStatus, 2);
        ASSERT_EQ(report.reasons.size(), 1u);
        EXPECT_NE(report.reasons[0].find("USERS matches both Users and users"), std::string::npos)
            << report.reasons[0];
        EXPECT_EQ(takeSnapshot(folder.path()), board);
    }
}

} // namespace
} // namespace mvx::reliability
