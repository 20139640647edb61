// Boards as operators' disks hold them: shared by two runs, copied, moved, misconfigured, used
// after a cut, with planted journals. Each case ends with the board whole and nothing outside it
// touched. The planted links are in board_safety_posix_test.cpp.
#include "board_safety.h"
#include "fnv_hash.h"
#include "program_run.h"
#include "system_calls.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace mvx {
namespace {

using namespace safety;

// Every run is answered Y, so the refusal has to come in spite of the operator's consent. The tree
// is recorded after the board has been spoiled, and must be the same after the run.
TEST(BoardSafety, MailThatCannotFollowTheUsersStopsTheRunBeforeAnythingChanges) {
    struct Case {
        const char* name;
        // A std::string and not a char pointer, because one case holds a zero byte. Its length of
        // 5 is given there; built from the bare literal, the text would end after MA.
        std::string emailDir; // as CONFIG.BBS holds it
        std::function<void(const TempFolder&)> arrange;
        const char* line; // part of the one line that names EMAIL and the reason
    };
    const auto none = [](const TempFolder&) {};
    const std::vector<Case> cases = {
        {"a drive with no mapping", "Q:\\BBS\\", none, "drive Q:, which is not mapped"},
        {"EMAIL marked read-only", "MAIL\\",
         [](const TempFolder& folder) { folder.makeReadOnly("MAIL/EMAIL"); }, "read-only"},
        {"a zero byte in the folder text", std::string("MA\0L\\", 5), none, "a zero byte"},
        {"a trailing space", "MAIL\\ ", none, "a trailing space"},
        {"the folder runs into the name", "MAIL", none, "has no trailing backslash"},
        {"a folder that is not there", "NOWHERE\\", none, "cannot be reached"},
        {"EMAIL is a folder", "MAIL\\",
         [](const TempFolder& folder) {
             // The file goes first, since a folder cannot be made under a name that is taken.
             fs::remove(folder.pathOf("MAIL/EMAIL"));
             folder.makeFolder("MAIL/EMAIL");
         },
         "is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const Board board = mailBoard();
        test::writeBoard(folder, board);
        // Has to follow writeBoard, because it reads CONFIG.BBS back, changes the one field and
        // writes the file again.
        setEmailDir(folder, c.emailDir);
        c.arrange(folder);
        const auto before = treeOf(folder.path());
        const ScreenRun run = runSlimrollHere("y");
        EXPECT_EQ(run.exitStatus, slimroll::kRefused) << run.transcript;
        EXPECT_TRUE(says(run, "EMAIL")) << run.transcript;
        EXPECT_TRUE(says(run, c.line)) << run.transcript;
        EXPECT_TRUE(says(run, "Nothing was changed.")) << run.transcript;
        EXPECT_EQ(treeOf(folder.path()), before);
    }
}

TEST(BoardSafety, UsersArePackedWithoutMailOnlyWhenTheMailFolderHoldsNoEmail) {
    TempFolder folder;
    Board board = mailBoard();
    board.withEmail = false;
    test::writeBoard(folder, board);
    const ScreenRun run = runSlimrollHere("y");
    EXPECT_EQ(run.exitStatus, slimroll::kDone) << run.transcript;
    EXPECT_EQ(test::readBoard(folder, board), test::packedFiles(board));
    // The run must not make an EMAIL of its own where the board had none.
    EXPECT_FALSE(folder.exists("MAIL/EMAIL"));
}

// The second program, started while the first run is held at its first write.
const char* secondProgram = nullptr;
const char* secondInput = nullptr;
// -1 means that the second program has not run yet. The hook tests it, so only the first write of
// a run starts the program and later writes go straight through.
int secondStatus = -1;
// Stands in for the table's writeAt. The second program runs to its end inside the first run's
// first write, which fixes the overlap without any timing; then the real write is made and the
// first run goes on.
sys::HostError writeAfterSecondRun(sys::FileHandle handle, const void* buffer, std::size_t count,
                                   sys::FileOffset offset, std::size_t& put) {
    if (secondStatus == -1) {
        const test::ProgramRun second =
            test::runProgram(fs::current_path().string(), {secondProgram}, secondInput);
        secondStatus = second.exitStatus;
        // Written one level above the board, so that the report is not a file of the board. The
        // unnamed stream closes at the end of the statement, so the report is complete before the
        // first run continues.
        std::ofstream("../second.status") << secondStatus << "\n" << second.out << second.err;
    }
    return sys::realTable().writeAt(handle, buffer, count, offset, put);
}

TEST(BoardSafety, ASecondRunWhileOneIsPackingRefusesAndChangesNothing) {
    struct Case {
        const char* name;
        const char* program;
        const char* input;
    };
    // N and Y must end alike: the second run is turned away because the board is held, whatever
    // its answer would have been.
    const Case cases[] = {
        {"SLIMROLL answered N", SLIMROLL_PROGRAM, "n"},
        {"SLIMROLL answered Y", SLIMROLL_PROGRAM, "y"},
        {"ZEROMARK answered Y", ZEROMARK_PROGRAM, "y\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const Board board = mailBoard();
        test::writeBoard(folder, board);
        secondProgram = c.program;
        secondInput = c.input;
        const ScreenRun first = test::runOnScreen("y", [](Console& console) {
            // The case before may have left its status here, and the hook would then start no
            // second program.
            secondStatus = -1;
            sys::table().writeAt = writeAfterSecondRun;
            return test::slimrollAtPrompt(console);
        });
        std::ifstream report(folder.pathOf("../second.status"));
        // Stays -1 if the report cannot be opened, which fails the check for 75 below.
        int status = -1;
        report >> status;
        // Takes what is left after the number: the second program's output followed by its error
        // text.
        const std::string output((std::istreambuf_iterator<char>(report)), {});
        EXPECT_EQ(status, 75) << output;
        EXPECT_NE(output.find("Another run holds this board"), std::string::npos) << output;
        EXPECT_EQ(first.exitStatus, slimroll::kDone) << first.transcript;
        EXPECT_EQ(test::readBoard(folder, board), test::packedFiles(board));
        EXPECT_TRUE(test::presentLeftovers(folder, board).empty());
    }
}

// The answer is N, yet the packed set must stand afterwards: finishing a cut replacement does not
// wait for consent to a new pack. The original is cut in the same way, so a recovery that reached
// back to it would change its tree.
TEST(BoardSafety, ACopiedBoardCutDuringItsReplacementSettlesOnlyItself) {
    const Board board = mailBoard();
    TempFolder original;
    test::writeHalfReplaced(original, board);
    const auto originalBefore = treeOf(original.path());
    TempFolder copy; // the current folder from here on
    // Entry by entry: mingw's library refuses to copy a folder into one that is there.
    for (const auto& entry : fs::directory_iterator(original.path()))
        fs::copy(entry.path(), fs::path(copy.path()) / entry.path().filename(),
                 fs::copy_options::recursive);
    const ScreenRun run = runSlimrollHere("n");
    EXPECT_EQ(run.exitStatus, slimroll::kDeclined) << run.transcript;
    EXPECT_TRUE(says(run, "Finished replacing")) << run.transcript;
    EXPECT_EQ(test::readBoard(copy, board), test::packedFiles(board));
    EXPECT_TRUE(test::presentLeftovers(copy, board).empty());
    EXPECT_EQ(treeOf(original.path()), originalBefore);
}

// Settling must stop when a file no longer matches what the cut left. Both answers run on the same
// folder, which works because the first run has to leave it exactly as it was.
TEST(BoardSafety, FilesChangedAfterACutAreNeverOverwrittenBySettling) {
    struct Case {
        const char* name;
        const char* file;
        bool append; // else the file is removed
        const char* line;
    };
    const Case cases[] = {
        {"five new mails in EMAIL", "MAIL/EMAIL", true, "MAIL\\EMAIL changed after"},
        {"USERINDX rebuilt by the board", "USERINDX", true, "USERINDX changed after"},
        {"a temporary changed", "USERINDX.TMP", true, "USERINDX.TMP is not the packed copy"},
        {"a temporary gone", "MAIL/EMAIL.TMP", false, "MAIL\\EMAIL.TMP is gone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const Board board = mailBoard();
        test::writeHalfReplaced(folder, board);
        if (c.append) {
            Bytes bytes = folder.read(c.file);
            // Five whole mail records numbered 900 to 904 are added. For EMAIL that is new mail;
            // for the other files it is simply a change of length and bytes.
            for (int i = 0; i < 5; ++i) {
                const Bytes mail = test::mailRecord(3, 900 + static_cast<std::uint32_t>(i));
                bytes.insert(bytes.end(), mail.begin(), mail.end());
            }
            folder.write(c.file, bytes);
        } else {
            fs::remove(folder.pathOf(c.file));
        }
        const auto before = treeOf(folder.path());
        for (const char* keys : {"y", "n"}) {
            const ScreenRun run = runSlimrollHere(keys);
            EXPECT_EQ(run.exitStatus, slimroll::kUnfinished) << run.transcript;
            EXPECT_TRUE(says(run, c.line)) << run.transcript;
            EXPECT_TRUE(says(run, "SLIMROLL.JNL is kept and nothing was renamed"))
                << run.transcript;
            // The question must not appear at all, which is why Y and N give the same result.
            EXPECT_FALSE(says(run, "Proceed")) << run.transcript;
            EXPECT_EQ(treeOf(folder.path()), before);
        }
    }
}

// A journal as an earlier version wrote them: two absolute paths per rename.
Bytes pathJournal(const std::string& from, const std::string& to) {
    Bytes bytes{'M', 'V', 'X', 'S', 'L', 'J', 'N', 'L', 1, 0, 1, 0};
    // Each path is a two-byte length, low byte first, and then its bytes with no terminator: a
    // path of 300 bytes starts with 2C 01.
    for (const std::string& path : {from, to}) {
        appendLittleEndian(bytes, path.size(), 2);
        bytes.insert(bytes.end(), path.begin(), path.end());
    }
    // The hash covers everything before it, so it has to be added last. With paths of 20 and 30
    // bytes the journal is 12 + 22 + 32 + 4 = 70 bytes long.
    appendLittleEndian(bytes, fnv1a32(bytes), 4);
    return bytes;
}

TEST(BoardSafety, APlantedJournalRenamesNothing) {
    TempFolder outside;
    outside.write("victim", Bytes{1, 2, 3});
    outside.write("planted", Bytes{9, 9});
    const auto outsideBefore = treeOf(outside.path());
    const std::string victim = outside.pathOf("victim");
    const std::string planted = outside.pathOf("planted");
    // A well-formed journal naming two paths.
    expectPlantedJournalRefused(outside, [&](const TempFolder& folder) {
        // If this rename were carried out, victim would hold 9, 9 in place of 1, 2, 3 and planted
        // would be gone.
        folder.write("SLIMROLL.JNL", pathJournal(planted, victim));
    });
    // A file that had been renamed away has no entry in the tree, so at() throws and the test
    // fails for that as well.
    for (const char* name : {"victim", "planted"})
        EXPECT_EQ(treeOf(outside.path()).at(name), outsideBefore.at(name));
}

TEST(BoardSafety, ABoardFileThatCannotBeReplacedIsFoundBeforeAnythingChanges) {
    struct Case {
        const char* name;
        Arrange arrange;
        const char* line;
    };
    // Neither case touches the folder outside, but the helper still checks that it stays as it
    // was.
    const std::vector<Case> cases = {
        {"USERINDX a folder",
         [](const TempFolder& folder, const TempFolder&) {
             fs::remove(folder.pathOf("USERINDX"));
             folder.makeFolder("USERINDX");
         },
         "USERINDX (USERINDX) is a folder"},
        {"USERINDX marked read-only",
         [](const TempFolder& folder, const TempFolder&) { folder.makeReadOnly("USERINDX"); },
         "USERINDX (USERINDX) is marked read-only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRefusedBeforeAnyChange(c.arrange, c.line);
    }
}

TEST(BoardSafety, TheLeftoverEmailTmpGoesAtTheNextStartWhenCONFIGBBSCanBeRead) {
    for (const bool configReadable : {true, false}) {
        SCOPED_TRACE(configReadable ? "CONFIG.BBS readable" : "CONFIG.BBS missing");
        TempFolder folder;
        const Board board = mailBoard();
        test::writeBoard(folder, board);
        // No journal is written with it, so this is a lone leftover and not part of a replacement
        // that could be finished.
        folder.write("MAIL/EMAIL.TMP", Bytes(84, 1));
        if (!configReadable)
            fs::remove(folder.pathOf("CONFIG.BBS"));
        const ScreenRun run = runSlimrollHere("n");
        EXPECT_EQ(run.exitStatus, slimroll::kDeclined);
        // EMAIL's folder is named in CONFIG.BBS. With the file readable the leftover must be gone
        // even though the run declined; without it the leftover must still be there.
        EXPECT_EQ(folder.exists("MAIL/EMAIL.TMP"), !configReadable);
        EXPECT_EQ(test::readBoard(folder, board), test::originalFiles(board));
    }
}

} // namespace
} // namespace mvx
