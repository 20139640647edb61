// The packing preview against the real run on copies of random boards: what it says it would
// change is what the run changes, and the preview itself changes nothing.
#include "console.h"
#include "program_run.h"
#include "run.h"
#include "screen_run.h"
#include "slimroll.h"
#include "slimroll_run.h"
#include "temp_folder.h"
#include "test_board.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace mvx::slimroll {
namespace {

using test::Board;
using test::Bytes;
using test::TempFolder;

// Collects the record numbers the preview lists as dropped. The prefix "drop: user " is 11
// characters long, so the number starts at offset 11, and stol stops at the first character after
// its digits. Being a set, the result hides a user listed twice.
std::set<long> droppedIn(const program::RunReport& preview) {
    std::set<long> numbers;
    for (const std::string& line : preview.lines)
        if (line.rfind("drop: user ", 0) == 0)
            numbers.insert(std::stol(line.substr(11)));
    return numbers;
}

// A count of the summary's, by its name for --json.
std::int64_t countIn(const program::RunReport& report, const std::string& name) {
    // A missing count fails the test here but lets it go on; the -1 cannot pass for a real count.
    if (report.counts)
        for (const JsonMember& member : *report.counts)
            if (member.name == name)
                return std::get<std::int64_t>(member.value);
    ADD_FAILURE() << "no count " << name;
    return -1;
}

// Compares the two files in 84-byte steps and counts each record that differs in any byte, once
// however many bytes differ. An incomplete tail is ignored and an empty before gives 0. The after
// bytes must be at least as long as before, since std::equal does not check their end.
std::int64_t changedMailRecords(const Bytes& before, const Bytes& after) {
    std::int64_t changed = 0;
    for (std::size_t r = 0; r + 84 <= before.size(); r += 84)
        changed += !std::equal(before.begin() + static_cast<std::ptrdiff_t>(r),
                               before.begin() + static_cast<std::ptrdiff_t>(r + 84),
                               after.begin() + static_cast<std::ptrdiff_t>(r));
    return changed;
}

TEST(SlimrollPreview, SaysExactlyWhatTheRunThenDoesAndChangesNothing) {
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        TempFolder folder;
        // Sizes grow with the seed: seed 1 asks for 12 and 8, seed 12 for 89 and 63.
        Board board = test::randomBoard(seed, 5 + seed * 7, 3 + seed * 5);
        // Seeds 3, 6, 9 and 12 cover a board without EMAIL, where the mail counts must be 0.
        if (seed % 3 == 0)
            board.withEmail = false;
        test::writeBoard(folder, board);
        // Without this wait, a rewrite of USERS by the preview could leave the same modification
        // time and go unnoticed.
        test::letTheFileClockPass(folder.path());
        const std::string usersBefore = test::modificationTime(folder.pathOf("USERS"));
        const std::vector<std::string> entriesBefore = folder.entries();
        program::ToolOptions options;
        options.dryRun = true;
        program::RunReport preview;
        const test::ScreenRun previewed = test::runOnScreen("", [&](Console& console) {
            return test::runSlimrollWith(console, options, &preview);
        });
        EXPECT_EQ(previewed.exitStatus, slimroll::kDone);
        ASSERT_TRUE(preview.counts) << preview.summary;
        EXPECT_EQ(test::modificationTime(folder.pathOf("USERS")), usersBefore);
        EXPECT_EQ(test::readBoard(folder, board), test::originalFiles(board));
        EXPECT_EQ(folder.entries(), entriesBefore);

        // A zero first byte marks a deleted user. Record 0 is left out here and in the user counts
        // below.
        std::set<long> deleted;
        for (std::size_t k = 1; k < board.users.size(); ++k)
            if (board.users[k][0] == 0)
                deleted.insert(static_cast<long>(k));
        EXPECT_EQ(droppedIn(preview), deleted);

        // Must be read before the real run, which renumbers the mail in place of these bytes.
        const Bytes emailBefore = board.withEmail ? folder.read("EMAIL") : Bytes{};
        const test::ScreenRun run = test::runOnScreen("y", [](Console& console) {
            return test::runSlimrollWith(console, test::slimrollOptions());
        });
        ASSERT_EQ(run.exitStatus, slimroll::kDone) << run.transcript;
        const test::BoardFiles packed = test::readBoard(folder, board);
        EXPECT_EQ(packed, test::packedFiles(board));
        EXPECT_EQ(countIn(preview, "usersRead"), static_cast<std::int64_t>(board.users.size() - 1));
        // USERS records are 2273 bytes: a packed file of 11365 bytes holds 5 records, so 4 users
        // kept besides record 0.
        EXPECT_EQ(countIn(preview, "usersKept"),
                  static_cast<std::int64_t>(packed.users.size() / 2273 - 1));
        // The two counts must not overlap, and mail whose bytes stay the same belongs in neither.
        EXPECT_EQ(countIn(preview, "mailRenumbered") + countIn(preview, "mailGivenToNoUser"),
                  changedMailRecords(emailBefore, packed.email));
        EXPECT_EQ(countIn(preview, "mailRecords"),
                  static_cast<std::int64_t>(emailBefore.size() / 84));
    }
}

} // namespace
} // namespace mvx::slimroll
