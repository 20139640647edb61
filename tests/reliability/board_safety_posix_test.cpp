// Board-safety cases with planted symbolic links: removed as entries, never followed, and a
// board file that is one refused before anything changes. POSIX hosts, where any user may make one.
#include "board_safety.h"
#include "replacement_journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace mvx {
namespace {

using namespace safety;

// Each board meets two runs, N and then Y, so the planted entry is met by a run that declines and,
// if it is still there, by one that packs.
TEST(BoardSafety, PlantedLinksAreRemovedAsEntriesAndNeverFollowed) {
    for (const char* name : {"USERS.TMP", "USERINDX.TMP", "MAIL/EMAIL.TMP"}) {
        for (const bool dangling : {true, false}) {
            SCOPED_TRACE(std::string(name) + (dangling ? " dangling" : " to a file"));
            // Made before the board's folder, because the TempFolder made last is the current one
            // and runSlimrollHere works on the board found there.
            TempFolder outside;
            // Left dangling, the link names a path where nothing exists. The folder outside is
            // then empty, so a write that went through the link would show as a new entry named
            // target.
            if (!dangling)
                outside.write("target", Bytes{7, 7, 7});
            const auto outsideBefore = treeOf(outside.path());
            TempFolder folder;
            const Board board = mailBoard();
            test::writeBoard(folder, board);
            fs::create_symlink(outside.pathOf("target"), folder.pathOf(name));
            for (const char* keys : {"n", "y"}) {
                const ScreenRun run = runSlimrollHere(keys);
                EXPECT_EQ(run.exitStatus, keys[0] == 'y' ? 0 : 1) << run.transcript;
                EXPECT_EQ(treeOf(outside.path()), outsideBefore);
            }
            EXPECT_EQ(test::readBoard(folder, board), test::packedFiles(board));
            EXPECT_TRUE(test::presentLeftovers(folder, board).empty());
            // symlink_status looks at the entry itself. A check on the bare path would follow a
            // link and pass even with a link standing in the board file's place.
            for (const char* file : {"USERS", "USERINDX", "MAIL/EMAIL"})
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder.pathOf(file)))) << file;
        }
    }
}

TEST(BoardSafety, ABoardFileThatIsALinkIsFoundBeforeAnythingChanges) {
    struct Case {
        const char* name;
        Arrange arrange;
        const char* line;
    };
    // Each case moves the real file outside and links back to it, so the link still leads to the
    // whole file and only its being a link is left to cause the refusal.
    const std::vector<Case> cases = {
        {"USERS a link to another disk",
         [](const TempFolder& folder, const TempFolder& outside) {
             fs::rename(folder.pathOf("USERS"), outside.pathOf("USERS"));
             fs::create_symlink(outside.pathOf("USERS"), folder.pathOf("USERS"));
         },
         "USERS is a symbolic link, not a plain file"},
        {"USERINDX a link",
         [](const TempFolder& folder, const TempFolder& outside) {
             fs::rename(folder.pathOf("USERINDX"), outside.pathOf("USERINDX"));
             fs::create_symlink(outside.pathOf("USERINDX"), folder.pathOf("USERINDX"));
         },
         "USERINDX is a symbolic link, not a plain file"},
        {"EMAIL a link",
         [](const TempFolder& folder, const TempFolder& outside) {
             fs::rename(folder.pathOf("MAIL/EMAIL"), outside.pathOf("EMAIL"));
             fs::create_symlink(outside.pathOf("EMAIL"), folder.pathOf("MAIL/EMAIL"));
         },
         "is a symbolic link, not a plain file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRefusedBeforeAnyChange(c.arrange, c.line);
    }
}

TEST(BoardSafety, APlantedLinkToAnotherBoardsJournalRenamesNothing) {
    TempFolder outside;
    // Encoded for the same mailBoard that the helper writes, so the journal's contents belong to a
    // board just like the one it is planted on.
    outside.write("SLIMROLL.JNL", encodeJournal(test::boardJournal(mailBoard())));
    const auto outsideBefore = treeOf(outside.path());
    expectPlantedJournalRefused(outside, [&outside](const TempFolder& folder) {
        fs::create_symlink(outside.pathOf("SLIMROLL.JNL"), folder.pathOf("SLIMROLL.JNL"));
    });
    // The helper looks at the folder outside only after planting the link. This compares with the
    // state before that, so the planting is covered too.
    EXPECT_EQ(treeOf(outside.path()), outsideBefore);
}

} // namespace
} // namespace mvx
