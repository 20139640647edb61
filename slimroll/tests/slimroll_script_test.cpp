// SLIMROLL run by a script through the real program: --yes endings and statuses, and a
// --dry-run that leaves every byte and time stamp of the board as it was.
#include "program_run.h"
#include "temp_folder.h"
#include "test_board.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace mvx::slimroll {
namespace {

namespace fs = std::filesystem;
using test::Board;
using test::TempFolder;

// The totals both tests expect (12 users kept of 20, 8 dropped, 30 mail records, 6 renumbered)
// rest on these arguments, so a change here needs new totals in both. With the mail folder set,
// EMAIL lies apart from USERS, which is why a case below names MAIL/EMAIL and its message
// MAIL\EMAIL.
Board smallBoard() {
    Board board = test::randomBoard(7, 20, 30);
    board.mailFolder = "MAIL";
    return board;
}

TEST(SlimrollScript, YesEndingsSayWhatHappened) {
    struct Case {
        const char* name;
        // Runs once the whole board is written, so a case only has to remove, cut or lock the one
        // file it is about.
        std::function<void(const TempFolder&)> arrange;
        int status;
        const char* out; // in standard output
        const char* err; // in standard error ("" for nothing)
    };
    const auto none = [](const TempFolder&) {};
    // A missing or read-only USERS and a short CONFIG.BBS end with status 0 at the prompt; with
    // --yes each has a status of its own and a reason, so that a script can tell them from a pack.
    const std::vector<Case> cases = {
        {"a board to pack", none, 0,
         "slimroll: 12 users kept of 20, 8 dropped; 30 mail records, 6 renumbered", ""},
        {"no USERS", [](const TempFolder& f) { fs::remove(f.pathOf("USERS")); }, 66, "",
         "slimroll: USERS is missing."},
        {"USERS read-only", [](const TempFolder& f) { f.makeReadOnly("USERS"); }, 66, "",
         "slimroll: USERS cannot be opened"},
        {"a short CONFIG.BBS",
         [](const TempFolder& f) { fs::resize_file(f.pathOf("CONFIG.BBS"), 4000); }, 78, "",
         "slimroll: CONFIG.BBS is shorter"},
        {"no CONFIG.BBS", [](const TempFolder& f) { fs::remove(f.pathOf("CONFIG.BBS")); }, 5,
         "CONFIG.BBS not found!  Please configure Morvalux", "slimroll: CONFIG.BBS is missing."},
        {"EMAIL that cannot follow", [](const TempFolder& f) { f.makeReadOnly("MAIL/EMAIL"); }, 2,
         "", "slimroll: EMAIL (MAIL\\EMAIL) is marked read-only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        test::writeBoard(folder, smallBoard());
        c.arrange(folder);
        const test::ProgramRun run =
            test::runProgram(folder.path(), {SLIMROLL_PROGRAM, "--yes"}, "");
        EXPECT_EQ(run.exitStatus, c.status) << run.out << run.err;
        EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
        // With position 0, rfind matches only at the very start: the message has to open the
        // output, while its wording after the expected part is left free.
        if (*c.err == '\0')
            EXPECT_EQ(run.err, "");
        else
            EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << run.err;
        // One newline means the reason is a single line, with nothing before or after it.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), *c.err == '\0' ? 0 : 1);
    }
}

TEST(SlimrollScript, DryRunChangesNoByteAndNoTimeStampAndNeedsNoAnswer) {
    TempFolder folder;
    const Board board = smallBoard();
    test::writeBoard(folder, board);
    // An interrupted run's leftovers are only described, not removed.
    folder.write("USERS.TMP", test::Bytes(2273, 1));
    // Taken after USERS.TMP is written, so the leftover is among the files that have to stay
    // unchanged.
    const auto before = test::folderState(folder.path());
    const test::ProgramRun run = test::runProgram(folder.path(), {SLIMROLL_PROGRAM, "-n"}, "");
    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("remove: USERS.TMP"), std::string::npos) << run.out;
    // The same totals as the --yes case above: a dry run has to count what a real pack of this
    // board would do.
    EXPECT_NE(
        run.out.find(
            "slimroll: dry run: 12 users kept of 20, 8 dropped; 30 mail records, 6 renumbered"),
        std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("Proceed"), std::string::npos) << run.out;
    const auto after = test::folderState(folder.path());
    for (const auto& [name, state] : before)
        EXPECT_TRUE(after.count(name) == 1 && after.at(name) == state)
            << name << " changed: " << state.substr(0, 70) << " -> "
            << after.at(name).substr(0, 70);
    // The loop looks only at names that were there before; equal counts then rule out a file added
    // by the run.
    EXPECT_EQ(after.size(), before.size());
    EXPECT_FALSE(folder.exists("USERS.LCK"));
}

} // namespace
} // namespace mvx::slimroll
