// Lost output is a failure: every program whose standard output is a full device or was closed
// at start ends as its run would have, then with 74 (ZEROMARK, whose screen is checked, with the
// write's code before it resets anyone, unless no screen is drawn), saying on standard error
// whether the board changed; a reader that went away ends no run and wants no line.
#include "program_run.h"
#include "temp_folder.h"
#include "test_board.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace mvx {
namespace {

constexpr const char* kChanged = "Standard output could not be written in full; the board was "
                                 "changed.\n";
constexpr const char* kUnchanged = "Standard output could not be written in full; nothing was "
                                   "changed.\n";

board::BoardPlan smallBoard() {
    board::BoardPlan plan;
    plan.users = 6;
    plan.mails = 6;
    plan.sections = 1;
    plan.areasPerSection = 2;
    plan.filesPerArea = 3;
    return plan;
}

std::string program(const char* name) {
    return std::string(MORVALUX_BIN_DIR) + "/" + name;
}

TEST(LostOutput, EndsWith74AndSaysWhetherTheBoardChanged) {
    struct Case {
        const char* name;
        std::vector<std::string> argv;
        test::RunPlan plan;
        int status;
        std::string err;   // the end of standard error
        bool boardChanges; // the run still does its work
    };
    test::RunPlan full;
    full.outputTo = "/dev/full";
    test::RunPlan closed;
    closed.closeInput = true;
    closed.closeOutput = true;
    const std::vector<Case> cases = {
        {"tollset --yes, output full", {"tollset", "--yes"}, full, 74, kChanged, true},
        {"slimroll --yes, output full", {"slimroll", "--yes"}, full, 74, kChanged, true},
        {"tollset --dry-run, output full", {"tollset", "--dry-run"}, full, 74, kUnchanged, false},
        {"zeromark --dry-run, output full", {"zeromark", "--dry-run"}, full, 74, kUnchanged, false},
        {"slimroll --dry-run, output full", {"slimroll", "--dry-run"}, full, 74, kUnchanged, false},
        {"tollset --help, output full", {"tollset", "--help"}, full, 74, "", false},
        {"tollset --yes, input and output closed",
         {"tollset", "--yes"},
         closed,
         74,
         kChanged,
         true},
        // ZEROMARK's screen is checked as its files are: the dialogue is
        // delivered before the pass, so a full disk stops it before anyone is reset.
        {"zeromark --yes, output full",
         {"zeromark", "--yes"},
         full,
         101,
         "zeromark: The run stops with runtime error 101 (disk full).\nzeromark: " +
             std::string(kUnchanged),
         false},
        {"zeromark --yes, output closed",
         {"zeromark", "--yes"},
         closed,
         6,
         "zeromark: The run stops with runtime error 6 (invalid handle).\nzeromark: " +
             std::string(kUnchanged),
         false},
        // With -q or --json no screen is drawn: nothing of it can fail, the run
        // resets every user, and only its summary or its document is lost.
        {"zeromark --yes --quiet, output full",
         {"zeromark", "--yes", "-q"},
         full,
         74,
         kChanged,
         true},
        {"zeromark --yes --json, output full",
         {"zeromark", "-y", "--json"},
         full,
         74,
         kChanged,
         true},
        {"tollset --dry-run --json, output full",
         {"tollset", "-n", "--json"},
         full,
         74,
         kUnchanged,
         false},
        {"boardcheck, output full", {"boardcheck", "."}, full, 74, "", false},
        {"boardcheck report --json, output full",
         {"boardcheck", "--json", "report"},
         full,
         74,
         "",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TempFolder scratch;
        const std::string board = scratch.pathOf("board");
        ASSERT_TRUE(test::makeTestBoard(smallBoard(), board));
        const auto before = test::folderState(board);
        std::vector<std::string> argv = c.argv;
        argv[0] = program(argv[0].c_str());
        const test::ProgramRun run = test::runProgram(board, argv, "", c.plan);
        EXPECT_EQ(run.exitStatus, c.status) << run.err;
        EXPECT_TRUE(run.err.ends_with(c.err)) << run.err;
        const bool changed = test::folderState(board) != before;
        EXPECT_EQ(changed, c.boardChanges);
    }
}

// The board's files and their bytes, times left out: two runs on two copies compared.
std::map<std::string, std::string> contentsOf(const std::string& folder) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        contents[std::filesystem::relative(entry.path(), folder).string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return contents;
}

TEST(LostOutput, AReaderGoneEndsNoRunAndEndsWith74) {
    struct Case {
        std::vector<std::string> argv;
        std::string input;
    };
    const std::vector<Case> cases = {
        {{"tollset", "-y"}, ""},
        {{"tollset", "-yv"}, ""},
        {{"tollset", "-n", "-v"}, ""},
        {{"tollset"}, "y\r"},
        {{"slimroll", "-y"}, ""},
        {{"slimroll", "-n"}, ""},
        {{"slimroll"}, "y"},
        {{"zeromark", "-y"}, ""},
        {{"zeromark", "-yq"}, ""},
        {{"zeromark", "-y", "--json"}, ""},
        {{"zeromark"}, "y\r"},
        {{"boardcheck", "."}, ""},
        {{"boardcheck", "report"}, ""},
        {{"tollset", "--help"}, ""},
    };
    test::RunPlan gone;
    gone.outputReaderGone = true;
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& word : c.argv)
            name += word + " ";
        SCOPED_TRACE(name);
        const test::TempFolder scratch;
        ASSERT_TRUE(test::makeTestBoard(smallBoard(), scratch.pathOf("read")));
        ASSERT_TRUE(test::makeTestBoard(smallBoard(), scratch.pathOf("lost")));
        ASSERT_EQ(contentsOf(scratch.pathOf("read")), contentsOf(scratch.pathOf("lost")));
        std::vector<std::string> argv = c.argv;
        argv[0] = program(argv[0].c_str());
        const test::ProgramRun read = test::runProgram(scratch.pathOf("read"), argv, c.input);
        const test::ProgramRun lost = test::runProgram(scratch.pathOf("lost"), argv, c.input, gone);
        ASSERT_FALSE(read.out.empty()) << "the run has output to lose";
        EXPECT_NE(read.exitStatus, 74) << read.err;
        EXPECT_EQ(lost.exitStatus, 74) << lost.err;
        EXPECT_EQ(lost.signal, 0);
        EXPECT_EQ(lost.err.find("could not be written"), std::string::npos) << lost.err;
        EXPECT_EQ(contentsOf(scratch.pathOf("lost")), contentsOf(scratch.pathOf("read")))
            << "the run did what it would have done with a reader";
    }
}

} // namespace
} // namespace mvx
