// The real programs on a board with a snapshot made of hard links (as by cp -al), and on a folder
// typed after the command from inside another board: no board is changed but the one named, and
// every refusal is one line before anything is written.
#include "program_run.h"
#include "temp_folder.h"
#include "test_board.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace mvx {
namespace {

namespace fs = std::filesystem;

std::string program(const char* name) {
    return std::string(MORVALUX_BIN_DIR) + "/" + name;
}

// A sample board in folder live of the current scratch folder.
void makeLive() {
    board::BoardPlan plan;
    plan.users = 12;
    plan.sections = 2;
    plan.areasPerSection = 3;
    plan.filesPerArea = 4;
    ASSERT_TRUE(test::makeTestBoard(plan, "live"));
}

// A copy of folder as cp -a makes it, or a snapshot as cp -al: each file a second name of the
// board's own.
void copyBoard(const std::string& from, const std::string& to, bool linked) {
    fs::create_directory(to);
    for (const auto& entry : fs::recursive_directory_iterator(from)) {
        const fs::path target = fs::path(to) / fs::relative(entry.path(), from);
        if (entry.is_directory())
            fs::create_directory(target);
        else if (linked)
            fs::create_hard_link(entry.path(), target);
        else
            fs::copy_file(entry.path(), target);
    }
}

// Every file under folder with its bytes and its modification time, the tools' lock files left
// out. Access times are not kept: a run that reads a file of a snapshot moves them.
std::map<std::string, std::string> bytesOf(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().extension() == ".LCK")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[fs::relative(entry.path(), folder).string()] =
            std::to_string(entry.last_write_time().time_since_epoch().count()) + " " +
            std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

test::ProgramRun run(const std::string& folder, const std::vector<std::string>& argv,
                     const std::string& input) {
    test::RunPlan plan;
    plan.timeLimitSeconds = 30;
    return test::runProgram(folder, argv, input, plan);
}

// The lines of standard error that carry the given words.
std::vector<std::string> linesWith(const std::string& text, const std::string& words) {
    std::vector<std::string> found;
    for (const std::string& line : test::linesOf(text))
        if (line.find(words) != std::string::npos)
            found.push_back(line);
    return found;
}

struct Invocation {
    const char* name;
    std::vector<std::string> argv; // the program's name first, as built
    std::string input;             // typed at the prompt; empty for a script
};

// After cp -al, ZEROMARK and TOLLSET, which write in place, refuse the board
// in one line naming the file and its number of names, at the prompt, for a
// script and in their previews alike (the preview's line is the run's): the
// snapshot and the board keep every byte and every modification time.
TEST(HardLinkedSnapshot, ToolsThatWriteInPlaceRefuseAndBothCopiesStayAsTheyWere) {
    const std::vector<Invocation> invocations = {
        {"zeromark -yq", {program("zeromark"), "-C", "live", "-yq"}, ""},
        {"zeromark -n", {program("zeromark"), "-C", "live", "-n"}, ""},
        {"zeromark at the prompt", {program("zeromark"), "-C", "live"}, "y\n"},
        {"tollset -yq", {program("tollset"), "-C", "live", "-yq"}, ""},
        {"tollset -n", {program("tollset"), "-C", "live", "-n"}, ""},
        {"tollset at the prompt", {program("tollset"), "-C", "live"}, "y\n"},
    };
    std::map<std::string, std::string> scriptLines; // by program
    for (const Invocation& invocation : invocations) {
        SCOPED_TRACE(invocation.name);
        test::TempFolder scratch;
        makeLive();
        copyBoard("live", "snap", true);
        const auto snapshot = bytesOf("snap");
        const auto board = bytesOf("live");
        const test::ProgramRun ran = run(".", invocation.argv, invocation.input);
        EXPECT_EQ(ran.exitStatus, 2) << ran.out << ran.err;
        const std::string said = invocation.input.empty() ? ran.err : ran.out;
        const auto lines = linesWith(said, " has 2 names");
        ASSERT_EQ(lines.size(), 1u) << said;
        if (invocation.input.empty()) {
            EXPECT_EQ(test::linesOf(ran.err).size(), 1u) << ran.err;
            const std::string tool = fs::path(invocation.argv[0]).filename().string();
            const auto [known, fresh] = scriptLines.emplace(tool, lines[0]);
            EXPECT_EQ(known->second, lines[0]) << "the preview ends as the run";
        }
        EXPECT_TRUE(bytesOf("snap") == snapshot);
        EXPECT_TRUE(bytesOf("live") == board);
    }
}

// SLIMROLL replaces the board's files by renames: the snapshot keeps the old
// files, the board is packed, and its USERS, a file of its own now, is reset
// by ZEROMARK without touching the snapshot's.
TEST(HardLinkedSnapshot, SlimrollPacksTheBoardAndKeepsTheSnapshot) {
    test::TempFolder scratch;
    makeLive();
    copyBoard("live", "snap", true);
    const auto snapshot = bytesOf("snap");
    const test::ProgramRun packed = run(".", {program("slimroll"), "-C", "live", "-yq"}, "");
    EXPECT_EQ(packed.exitStatus, 0) << packed.out << packed.err;
    EXPECT_TRUE(bytesOf("snap") == snapshot);
    EXPECT_LT(fs::file_size("live/USERS"), fs::file_size("snap/USERS")) << "deleted users gone";
    const test::ProgramRun reset = run(".", {program("zeromark"), "-C", "live", "-yq"}, "");
    EXPECT_EQ(reset.exitStatus, 0) << reset.out << reset.err;
    EXPECT_TRUE(bytesOf("snap") == snapshot);
}

// boardcheck warns of the files a snapshot by cp -al shares; a copy by cp -a shares none.
TEST(HardLinkedSnapshot, BoardcheckWarnsOfSharedFilesAndNotOfACopy) {
    test::TempFolder scratch;
    makeLive();
    copyBoard("live", "snap", true);
    copyBoard("live", "copy", false);
    const test::ProgramRun linked = run(".", {program("boardcheck"), "snap"}, "");
    EXPECT_EQ(linked.exitStatus, 1);
    EXPECT_EQ(linesWith(linked.out, "warning USERS -: has 2 names").size(), 1u) << linked.out;
    EXPECT_EQ(linesWith(linked.out, ".1 -: has 2 names").size(), 3u) << linked.out;
    const test::ProgramRun copied = run(".", {program("boardcheck"), "copy"}, "");
    EXPECT_TRUE(linesWith(copied.out, "names (hard links").empty()) << copied.out;
}

// From inside a backup copy, a folder typed after the command names the live
// board: SLIMROLL refuses a folder with a CONFIG.BBS of its own, TOLLSET and
// ZEROMARK any folder, each in one line pointing at -C, before anything is
// written; neither board changes.
TEST(FolderAfterTheCommand, FromInsideACopyNeitherBoardChanges) {
    test::TempFolder scratch;
    makeLive();
    copyBoard("live", "copy", false);
    const std::string live = fs::absolute("live").string();
    const std::vector<Invocation> invocations = {
        {"slimroll -y -q", {program("slimroll"), "-y", "-q", live}, ""},
        {"slimroll -n", {program("slimroll"), "-n", live}, ""},
        {"slimroll at the prompt", {program("slimroll"), live}, "y"},
        {"tollset -y", {program("tollset"), "-y", live}, ""},
        {"tollset -n", {program("tollset"), "-n", live}, ""},
        {"zeromark -y", {program("zeromark"), "-y", live}, ""},
        {"zeromark -n", {program("zeromark"), "-n", live}, ""},
        {"zeromark at the prompt", {program("zeromark"), live}, "y\n"},
    };
    for (const Invocation& invocation : invocations) {
        SCOPED_TRACE(invocation.name);
        const auto liveBefore = bytesOf("live");
        const auto copyBefore = bytesOf("copy");
        const test::ProgramRun ran = run("copy", invocation.argv, invocation.input);
        EXPECT_EQ(ran.exitStatus, 2) << ran.out << ran.err;
        // The screen wraps a long line at its 80 columns: read as the operator reads it.
        std::string said = ran.err;
        if (!invocation.input.empty()) {
            said.clear();
            for (const std::string& row : test::linesOf(ran.out))
                said += row;
        }
        const auto lines = linesWith(said, " -C " + live + ")");
        ASSERT_EQ(lines.size(), 1u) << said;
        EXPECT_NE(lines[0].find("\"" + live + "\""), std::string::npos) << lines[0];
        if (invocation.input.empty()) {
            EXPECT_EQ(test::linesOf(ran.err).size(), 1u) << ran.err;
        }
        EXPECT_TRUE(bytesOf("live") == liveBefore);
        EXPECT_TRUE(bytesOf("copy") == copyBefore);
    }
}

// Any other argument stays ignored (TOLLSET, ZEROMARK) or names the user
// folder (SLIMROLL, the current folder under another name): the run does its work.
TEST(FolderAfterTheCommand, OtherArgumentsLeaveTheRunsAsTheyWere) {
    const std::vector<Invocation> invocations = {
        {"tollset and a word", {program("tollset"), "-yq", "word"}, ""},
        {"zeromark and a file", {program("zeromark"), "-yq", "USERS"}, ""},
        {"slimroll and its own folder", {program("slimroll"), "-yq", "."}, ""},
        {"slimroll and its own full path", {program("slimroll"), "-yq", "$PWD"}, ""},
    };
    for (const Invocation& invocation : invocations) {
        SCOPED_TRACE(invocation.name);
        test::TempFolder scratch;
        makeLive();
        std::vector<std::string> argv = invocation.argv;
        if (argv.back() == "$PWD")
            argv.back() = fs::absolute("live").string();
        const auto before = bytesOf("live");
        const test::ProgramRun ran = run("live", argv, "");
        EXPECT_EQ(ran.exitStatus, 0) << ran.out << ran.err;
        EXPECT_FALSE(bytesOf("live") == before) << "the run did its work";
    }
}

} // namespace
} // namespace mvx
