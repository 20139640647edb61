// SLIMROLL's folder argument against another board, and a snapshot of the board made of hard links.
#include "console.h"
#include "run.h"
#include "screen_run.h"
#include "slimroll.h"
#include "slimroll_run.h"
#include "system_calls.h"
#include "temp_folder.h"
#include "test_board.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace mvx::slimroll {
namespace {

using test::Board;
using test::Bytes;
using test::ScreenRun;
using test::TempFolder;
using test::userRecord;

// Records 0 to 5, record 3 deleted, so that a pack moves users and their mail.
Board boardWithADeletedUser() {
    Board board;
    for (int i = 0; i <= 5; ++i)
        board.users.push_back(userRecord(i == 3 ? 0 : static_cast<std::uint8_t>(4 + i),
                                         10 + static_cast<std::uint32_t>(i)));
    board.mailNumbers = {4, 5, 3, 1, 9, 4, -2};
    return board;
}

// Every file of the folders named, with its bytes.
std::map<std::string, Bytes> filesOf(const TempFolder& folder,
                                     const std::vector<std::string>& folders) {
    std::map<std::string, Bytes> files;
    for (const std::string& name : folders)
        for (const std::string& entry : folder.entries(name)) {
            const std::string path = name == "." ? entry : name + "/" + entry;
            if (std::filesystem::is_regular_file(path))
                files[path] = folder.read(path);
        }
    return files;
}

struct Mode {
    const char* name;
    program::ToolOptions options;
};
program::ToolOptions optionsFor(bool yes, bool dryRun) {
    program::ToolOptions options;
    options.yes = yes;
    options.dryRun = dryRun;
    return options;
}
const Mode kModes[] = {
    {"at the prompt", {}},
    {"--yes", optionsFor(true, false)},
    {"--dry-run", optionsFor(false, true)},
};

struct Said {
    int status = -1;
    std::string text; // the screen's text for an operator, the reasons for a script
};
Said runIn(const Mode& mode, const std::vector<std::string>& args) {
    program::ToolOptions options = mode.options;
    options.operands = args;
    program::RunReport report;
    const ScreenRun run = test::runOnScreen(
        "y", [&](Console& console) { return test::runSlimrollWith(console, options, &report); });
    Said said{run.exitStatus, run.transcript};
    if (options.yes || options.dryRun) {
        said.text.clear();
        for (const std::string& reason : report.reasons)
            said.text += reason + "\n";
    }
    return said;
}

// From inside one board, a folder argument that holds a CONFIG.BBS of its
// own names another board: its USERS would be packed against this folder's
// CONFIG.BBS and EMAIL, corrupting both. It is refused before anything is
// opened, in one line naming it and pointing at -C, by the run and its
// preview alike. A folder without a CONFIG.BBS is a board's user folder, as
// the argument always meant, and the current folder named again is itself.
TEST(SlimrollFolderArgument, AnotherBoardIsRefusedAndAUserFolderIsPacked) {
    struct Case {
        const char* name;
        std::string argument;
        const char* config; // the name CONFIG.BBS is given in OTHER, or none
        bool refused;
    };
    std::vector<Case> cases = {
        {"another board", "OTHER", "CONFIG.BBS", true},
        {"another board, ending in a backslash", "OTHER\\", "CONFIG.BBS", true},
        {"a user folder", "OTHER", nullptr, false},
        {"the current folder", ".", nullptr, false},
    };
    if (test::foldersTellCaseApart())
        cases.push_back(
            {"another board, its CONFIG.BBS in lower case", "OTHER", "config.bbs", true});
    for (const Mode& mode : kModes)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + mode.name);
            TempFolder folder;
            Board board = boardWithADeletedUser();
            board.userFolder = c.argument == "." ? "" : "OTHER";
            test::writeBoard(folder, board);
            folder.makeFolder("OTHER");
            if (c.config != nullptr)
                folder.write(std::string("OTHER/") + c.config, folder.read("CONFIG.BBS"));
            const auto before = filesOf(folder, {".", "OTHER"});
            sys::resetCallCounts();
            const Said said = runIn(mode, {c.argument});
            const std::uint64_t opens = sys::callCount(sys::Call::Open);
            if (c.refused) {
                EXPECT_EQ(said.status, slimroll::kRefused);
                EXPECT_EQ(opens, 0u) << "refused before anything is opened";
                const std::string named = "\"" + c.argument + "\" holds a CONFIG.BBS";
                const std::size_t at = said.text.find(named);
                EXPECT_NE(at, std::string::npos) << said.text;
                EXPECT_NE(said.text.find("current folder", at), std::string::npos) << said.text;
                EXPECT_NE(said.text.find("(slimroll -C " + c.argument + ")", at), std::string::npos)
                    << said.text;
                EXPECT_EQ(said.text.find('\n', at), said.text.size() - 1) << "one line, last";
                EXPECT_EQ(filesOf(folder, {".", "OTHER"}), before);
                continue;
            }
            EXPECT_EQ(said.status, 0) << said.text;
            if (mode.options.dryRun)
                EXPECT_EQ(filesOf(folder, {".", "OTHER"}), before);
            else
                EXPECT_EQ(test::readBoard(folder, board), test::packedFiles(board));
        }
}

// The current folder under another name (its full path, or a link to it) is
// still the current folder, whose CONFIG.BBS is the one read.
TEST(SlimrollFolderArgument, TheCurrentFolderUnderAnotherNameIsPacked) {
    TempFolder folder;
    const Board board = boardWithADeletedUser();
    test::writeBoard(folder, board);
    std::vector<std::pair<std::string, std::string>> names = {
        {"its full path", std::filesystem::current_path().string()}};
    std::error_code error;
    std::filesystem::create_directory_symlink(std::filesystem::current_path(), "HERE", error);
    if (!error)
        names.emplace_back("a link to it", "HERE");
    for (const auto& [name, argument] : names) {
        SCOPED_TRACE(name);
        test::writeBoard(folder, board);
        const Said said = runIn(kModes[1], {argument});
        EXPECT_EQ(said.status, 0) << said.text;
        EXPECT_EQ(test::readBoard(folder, board), test::packedFiles(board));
    }
}

// A snapshot made with hard links (cp -al) shares every file with the board.
// The pack replaces USERS, USERINDX and EMAIL by renames, so the snapshot's
// names keep the files as they were, while the board is packed.
TEST(SlimrollFolderArgument, AHardLinkedSnapshotKeepsTheBoardAsItWas) {
    TempFolder folder;
    const Board board = boardWithADeletedUser();
    test::writeBoard(folder, board);
    folder.makeFolder("SNAP");
    const auto before = filesOf(folder, {"."});
    for (const auto& [name, bytes] : before)
        std::filesystem::create_hard_link(name, "SNAP/" + name);
    const Said said = runIn(kModes[1], {});
    EXPECT_EQ(said.status, 0) << said.text;
    EXPECT_EQ(test::readBoard(folder, board), test::packedFiles(board));
    ASSERT_FALSE(before.empty());
    for (const auto& [name, bytes] : before) {
        SCOPED_TRACE(name);
        EXPECT_EQ(folder.read("SNAP/" + name), bytes);
    }
}

} // namespace
} // namespace mvx::slimroll
