// The board-safety cases' board, run and look at a folder, shared by their portable and POSIX
// files.
#pragma once

#include "byte_fields.h"
#include "config_record.h"
#include "console.h"
#include "screen_run.h"
#include "slimroll.h"
#include "slimroll_run.h"
#include "temp_folder.h"
#include "test_board.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

namespace mvx::safety {

namespace fs = std::filesystem;
using test::Board;
using test::BoardFiles;
using test::Bytes;
using test::ScreenRun;
using test::TempFolder;

inline ScreenRun runSlimrollHere(const std::string& keys) {
    return test::runOnScreen(keys,
                             [](Console& console) { return test::slimrollAtPrompt(console); });
}

inline bool says(const ScreenRun& run, const std::string& text) {
    return run.transcript.find(text) != std::string::npos;
}

inline Board mailBoard() {
    Board board;
    for (int i = 0; i <= 6; ++i)
        board.users.push_back(test::userRecord(i == 2 || i == 4 ? 0 : static_cast<std::uint8_t>(5),
                                               40 + static_cast<std::uint32_t>(i)));
    board.mailNumbers = {3, 5, 6, 1, 2, 9, 6};
    board.mailFolder = "MAIL";
    return board;
}

inline void setEmailDir(const TempFolder& folder, const std::string& text) {
    Bytes config = folder.read("CONFIG.BBS");
    writeCountedString(config, ConfigRecord::kEmailDirOffset, 100, text);
    folder.write("CONFIG.BBS", config);
}

// Every file under a folder, by relative name, with its bytes; links by target.
inline std::map<std::string, std::string> treeOf(const std::string& root) {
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

using Arrange = std::function<void(const TempFolder& folder, const TempFolder& outside)>;

// A board file arranged so that it cannot be replaced: the run refuses with line before it
// changes anything, here or in the folder outside.
inline void expectRefusedBeforeAnyChange(const Arrange& arrange, const char* line) {
    TempFolder outside;
    TempFolder folder;
    const Board board = mailBoard();
    test::writeBoard(folder, board);
    arrange(folder, outside);
    const auto before = treeOf(folder.path());
    const auto outsideBefore = treeOf(outside.path());
    const ScreenRun run = runSlimrollHere("y");
    EXPECT_EQ(run.exitStatus, slimroll::kRefused) << run.transcript;
    EXPECT_TRUE(says(run, line)) << run.transcript;
    EXPECT_TRUE(says(run, "Nothing was changed.")) << run.transcript;
    EXPECT_EQ(treeOf(folder.path()), before);
    EXPECT_EQ(treeOf(outside.path()), outsideBefore);
}

// A journal planted on a board, the run declined: refused as not one this SLIMROLL wrote, and
// nothing renamed on the board or in the folder outside.
inline void expectPlantedJournalRefused(const TempFolder& outside,
                                        const std::function<void(const TempFolder&)>& plant) {
    TempFolder folder;
    const Board board = mailBoard();
    test::writeBoard(folder, board);
    plant(folder);
    const auto before = treeOf(folder.path());
    const auto outsideNow = treeOf(outside.path());
    const ScreenRun run = runSlimrollHere("n");
    EXPECT_EQ(run.exitStatus, slimroll::kUnfinished) << run.transcript;
    EXPECT_TRUE(says(run, "is not a journal this SLIMROLL wrote")) << run.transcript;
    EXPECT_EQ(treeOf(folder.path()), before);
    EXPECT_EQ(treeOf(outside.path()), outsideNow);
}

} // namespace mvx::safety
