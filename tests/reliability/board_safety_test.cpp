// Boards as operators' disks hold them: shared by two runs, copied, moved, misconfigured, used
// after a cut, with planted journals and links. Each case ends with the board whole and nothing
// outside it touched.
#include "byte_fields.h"
#include "config_record.h"
#include "console.h"
#include "fnv_hash.h"
#include "program_run.h"
#include "screen_run.h"
#include "slimroll.h"
#include "system_calls.h"
#include "temp_folder.h"
#include "test_board.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace mvx {
namespace {

namespace fs = std::filesystem;
using test::Board;
using test::BoardFiles;
using test::Bytes;
using test::ScreenRun;
using test::TempFolder;

ScreenRun runSlimrollHere(const std::string& keys) {
    return test::runOnScreen(keys,
                             [](Console& console) { return slimroll::runSlimroll(console, {}); });
}

bool says(const ScreenRun& run, const std::string& text) {
    return run.transcript.find(text) != std::string::npos;
}

Board mailBoard() {
    Board board;
    for (int i = 0; i <= 6; ++i)
        board.users.push_back(test::userRecord(i == 2 || i == 4 ? 0 : static_cast<std::uint8_t>(5),
                                               40 + static_cast<std::uint32_t>(i)));
    board.mailNumbers = {3, 5, 6, 1, 2, 9, 6};
    board.mailFolder = "MAIL";
    return board;
}

void setEmailDir(const TempFolder& folder, const std::string& text) {
    Bytes config = folder.read("CONFIG.BBS");
    writeCountedString(config, ConfigRecord::kEmailDirOffset, 100, text);
    folder.write("CONFIG.BBS", config);
}

// Every file under a folder, by relative name, with its bytes; links by target.
std::map<std::string, std::string> treeOf(const std::string& root) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        if (name.ends_with(".LCK"))
            continue;
        if (entry.is_symlink()) {
            tree[name] = "-> " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            tree[name] = std::string((std::istreambuf_iterator<char>(in)), {});
        } else {
            tree[name] = "<folder>";
        }
    }
    return tree;
}

TEST(BoardSafety, MailThatCannotFollowTheUsersStopsTheRunBeforeAnythingChanges) {
    struct Case {
        const char* name;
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
    EXPECT_FALSE(folder.exists("MAIL/EMAIL"));
}

// The second program, started while the first run is held at its first write.
const char* secondProgram = nullptr;
const char* secondInput = nullptr;
int secondStatus = -1;
sys::HostError writeAfterSecondRun(sys::FileHandle handle, const void* buffer, std::size_t count,
                                   sys::FileOffset offset, std::size_t& put) {
    if (secondStatus == -1) {
        const test::ProgramRun second =
            test::runProgram(fs::current_path().string(), {secondProgram}, secondInput);
        secondStatus = second.exitStatus;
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
            secondStatus = -1;
            sys::table().writeAt = writeAfterSecondRun;
            return slimroll::runSlimroll(console, {});
        });
        std::ifstream report(folder.pathOf("../second.status"));
        int status = -1;
        report >> status;
        const std::string output((std::istreambuf_iterator<char>(report)), {});
        EXPECT_EQ(status, 75) << output;
        EXPECT_NE(output.find("Another run holds this board"), std::string::npos) << output;
        EXPECT_EQ(first.exitStatus, slimroll::kDone) << first.transcript;
        EXPECT_EQ(test::readBoard(folder, board), test::packedFiles(board));
        EXPECT_TRUE(test::presentLeftovers(folder, board).empty());
    }
}

TEST(BoardSafety, ACopiedBoardCutDuringItsReplacementSettlesOnlyItself) {
    const Board board = mailBoard();
    TempFolder original;
    test::writeHalfReplaced(original, board);
    const auto originalBefore = treeOf(original.path());
    TempFolder copy; // the current folder from here on
    fs::copy(original.path(), copy.path(), fs::copy_options::recursive);
    const ScreenRun run = runSlimrollHere("n");
    EXPECT_EQ(run.exitStatus, slimroll::kDeclined) << run.transcript;
    EXPECT_TRUE(says(run, "Finished replacing")) << run.transcript;
    EXPECT_EQ(test::readBoard(copy, board), test::packedFiles(board));
    EXPECT_TRUE(test::presentLeftovers(copy, board).empty());
    EXPECT_EQ(treeOf(original.path()), originalBefore);
}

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
            EXPECT_FALSE(says(run, "Proceed")) << run.transcript;
            EXPECT_EQ(treeOf(folder.path()), before);
        }
    }
}

// A journal as an earlier version wrote them: two absolute paths per rename.
Bytes pathJournal(const std::string& from, const std::string& to) {
    Bytes bytes{'M', 'V', 'X', 'S', 'L', 'J', 'N', 'L', 1, 0, 1, 0};
    for (const std::string& path : {from, to}) {
        appendLittleEndian(bytes, path.size(), 2);
        bytes.insert(bytes.end(), path.begin(), path.end());
    }
    appendLittleEndian(bytes, fnv1a32(bytes), 4);
    return bytes;
}

TEST(BoardSafety, APlantedJournalRenamesNothing) {
    TempFolder outside;
    outside.write("victim", Bytes{1, 2, 3});
    outside.write("planted", Bytes{9, 9});
    const auto outsideBefore = treeOf(outside.path());
    struct Case {
        const char* name;
        std::function<void(const TempFolder&)> plant;
    };
    const std::string victim = outside.pathOf("victim");
    const std::string planted = outside.pathOf("planted");
    const std::vector<Case> cases = {
        {"a well-formed journal naming two paths",
         [&](const TempFolder& folder) {
             folder.write("SLIMROLL.JNL", pathJournal(planted, victim));
         }},
        {"a link to another board's journal",
         [&](const TempFolder& folder) {
             outside.write("SLIMROLL.JNL", encodeJournal(test::boardJournal(mailBoard())));
             fs::create_symlink(outside.pathOf("SLIMROLL.JNL"), folder.pathOf("SLIMROLL.JNL"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const Board board = mailBoard();
        test::writeBoard(folder, board);
        c.plant(folder);
        const auto before = treeOf(folder.path());
        const auto outsideNow = treeOf(outside.path());
        const ScreenRun run = runSlimrollHere("n");
        EXPECT_EQ(run.exitStatus, slimroll::kUnfinished) << run.transcript;
        EXPECT_TRUE(says(run, "is not a journal this SLIMROLL wrote")) << run.transcript;
        EXPECT_EQ(treeOf(folder.path()), before);
        EXPECT_EQ(treeOf(outside.path()), outsideNow);
    }
    for (const char* name : {"victim", "planted"})
        EXPECT_EQ(treeOf(outside.path()).at(name), outsideBefore.at(name));
}

TEST(BoardSafety, PlantedLinksAreRemovedAsEntriesAndNeverFollowed) {
    for (const char* name : {"USERS.TMP", "USERINDX.TMP", "MAIL/EMAIL.TMP"}) {
        for (const bool dangling : {true, false}) {
            SCOPED_TRACE(std::string(name) + (dangling ? " dangling" : " to a file"));
            TempFolder outside;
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
            for (const char* file : {"USERS", "USERINDX", "MAIL/EMAIL"})
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder.pathOf(file)))) << file;
        }
    }
}

TEST(BoardSafety, ABoardFileThatCannotBeReplacedIsFoundBeforeAnythingChanges) {
    struct Case {
        const char* name;
        std::function<void(const TempFolder&, const TempFolder&)> arrange;
        const char* line;
    };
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
        {"USERINDX a folder",
         [](const TempFolder& folder, const TempFolder&) {
             fs::remove(folder.pathOf("USERINDX"));
             folder.makeFolder("USERINDX");
         },
         "USERINDX (USERINDX) is a folder"},
        {"USERINDX marked read-only",
         [](const TempFolder& folder, const TempFolder&) { folder.makeReadOnly("USERINDX"); },
         "USERINDX (USERINDX) is marked read-only"},
        {"EMAIL a link",
         [](const TempFolder& folder, const TempFolder& outside) {
             fs::rename(folder.pathOf("MAIL/EMAIL"), outside.pathOf("EMAIL"));
             fs::create_symlink(outside.pathOf("EMAIL"), folder.pathOf("MAIL/EMAIL"));
         },
         "is a symbolic link, not a plain file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder outside;
        TempFolder folder;
        const Board board = mailBoard();
        test::writeBoard(folder, board);
        c.arrange(folder, outside);
        const auto before = treeOf(folder.path());
        const auto outsideBefore = treeOf(outside.path());
        const ScreenRun run = runSlimrollHere("y");
        EXPECT_EQ(run.exitStatus, slimroll::kRefused) << run.transcript;
        EXPECT_TRUE(says(run, c.line)) << run.transcript;
        EXPECT_TRUE(says(run, "Nothing was changed.")) << run.transcript;
        EXPECT_EQ(treeOf(folder.path()), before);
        EXPECT_EQ(treeOf(outside.path()), outsideBefore);
    }
}

TEST(BoardSafety, TheLeftoverEmailTmpGoesAtTheNextStartWhenCONFIGBBSCanBeRead) {
    for (const bool configReadable : {true, false}) {
        SCOPED_TRACE(configReadable ? "CONFIG.BBS readable" : "CONFIG.BBS missing");
        TempFolder folder;
        const Board board = mailBoard();
        test::writeBoard(folder, board);
        folder.write("MAIL/EMAIL.TMP", Bytes(84, 1));
        if (!configReadable)
            fs::remove(folder.pathOf("CONFIG.BBS"));
        const ScreenRun run = runSlimrollHere("n");
        EXPECT_EQ(run.exitStatus, slimroll::kDeclined);
        EXPECT_EQ(folder.exists("MAIL/EMAIL.TMP"), !configReadable);
        EXPECT_EQ(test::readBoard(folder, board), test::originalFiles(board));
    }
}

} // namespace
} // namespace mvx
