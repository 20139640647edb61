// The Windows programs under wine against the Linux ones, on a terminal as an operator sees them:
// the same dialogue typed into each on copies of one board must leave the same screen, cell by
// cell with its colours, the same cursor and exit status, and the same bytes in every file.
// From a script, the same lines on standard output and error and the same statuses: the Windows
// programs write them to a file or a pipe in the OEM code page (437 in wine's default locale)
// with CR LF line ends, the Linux ones in UTF-8 with LF, so each side is decoded first. Answers
// piped in, late ones too, and the break key while such an answer is awaited, end alike. Runs
// when MORVALUX_WINDOWS_BIN names the cross build's bin folder (the Windows leg sets it).
#include "cp437.h"
#include "program_run.h"
#include "pty_run.h"
#include "temp_folder.h"
#include "test_board.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace mvx::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kWine = "/usr/bin/wine";

std::string environment(const char* name, const char* otherwise = "") {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string(otherwise) : std::string(value);
}

// Every file of the folder, by name, with its bytes.
std::map<std::string, std::string> filesOf(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

// The board copies in scratch's linux/ and windows/ hold the same files, byte for byte.
void expectSameFiles(const TempFolder& scratch) {
    const std::map<std::string, std::string> onWindows = filesOf(scratch.pathOf("windows"));
    const std::map<std::string, std::string> onLinux = filesOf(scratch.pathOf("linux"));
    EXPECT_EQ(onWindows.size(), onLinux.size());
    for (const auto& [name, bytes] : onLinux) {
        const auto found = onWindows.find(name);
        EXPECT_TRUE(found != onWindows.end() && found->second == bytes) << name;
    }
}

// The characters of a row, one per cell (UTF-8 decoded to code points).
std::u32string cellsOf(const std::string& row) {
    std::u32string cells;
    for (std::size_t i = 0; i < row.size();) {
        const auto lead = static_cast<unsigned char>(row[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t point = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (std::size_t k = 1; k < length && i + k < row.size(); ++k)
            point = (point << 6) | (static_cast<unsigned char>(row[i + k]) & 0x3F);
        cells.push_back(point);
        i += length;
    }
    return cells;
}

// Wine on a terminal: quiet, in the prefix of the Windows leg, with no display.
std::vector<std::string> wineOnPty() {
    return {"WINEDEBUG=-all", "WINEPREFIX=" + environment("WINEPREFIX"),
            "HOME=" + environment("HOME", "/root"), "DISPLAY", "WAYLAND_DISPLAY"};
}

// Skipped unless the cross build's programs and wine are there.
class SameOnWindows : public ::testing::Test {
protected:
    void SetUp() override {
        if (bin_.empty() || !fs::exists(kWine))
            GTEST_SKIP() << "MORVALUX_WINDOWS_BIN is not set, or wine is not installed";
    }
    std::string windowsProgram(const std::string& tool) const { return bin_ + "/" + tool + ".exe"; }

private:
    std::string bin_ = environment("MORVALUX_WINDOWS_BIN");
};

struct Dialogue {
    const char* name;
    const char* tool;
    std::vector<PtyStep> steps;
};

TEST_F(SameOnWindows, EveryToolShowsTheSameScreenAndLeavesTheSameBytes) {
    const std::vector<Dialogue> dialogues = {
        {"zeromark, yes", "zeromark", {PtyStep::type("Proceed? (y/N): ", "y\r")}},
        {"zeromark, break at the prompt", "zeromark", {PtyStep::type("Proceed? (y/N): ", "y\x03")}},
        {"slimroll, yes", "slimroll", {PtyStep::type("(y/N)", "y\r")}},
        {"slimroll, no", "slimroll", {PtyStep::type("(y/N)", "n\r")}},
        {"tollset, yes", "tollset", {PtyStep::type("Proceed? (y/N): ", "y\r")}},
    };
    board::BoardPlan plan;
    plan.users = 120;
    plan.sections = 3;
    plan.areasPerSection = 4;
    plan.filesPerArea = 30;
    PtyOptions options;
    options.timeoutMs = 60000; // wine's start is slow on a busy machine
    const std::vector<std::string> wineEnv = wineOnPty();
    for (const Dialogue& d : dialogues) {
        SCOPED_TRACE(d.name);
        TempFolder scratch;
        for (const char* host : {"linux", "windows"})
            ASSERT_TRUE(test::makeTestBoard(plan, scratch.pathOf(host)));
        const PtyRun onLinux =
            runOnPty(builtProgram(d.tool), {}, scratch.pathOf("linux"), {}, d.steps, options);
        const PtyRun onWindows = runOnPty(kWine, {windowsProgram(d.tool)},
                                          scratch.pathOf("windows"), wineEnv, d.steps, options);
        ASSERT_FALSE(onLinux.timedOut) << onLinux.screen();
        ASSERT_FALSE(onWindows.timedOut) << onWindows.screen();
        EXPECT_EQ(onWindows.exitStatus, onLinux.exitStatus);
        for (int row = 1; row <= static_cast<int>(onLinux.rows.size()); ++row) {
            EXPECT_EQ(onWindows.row(row), onLinux.row(row)) << "row " << row;
            // A blank cell's colour is not seen (a console clears its rows in
            // the pen it has then).
            const std::u32string cells = cellsOf(onLinux.row(row));
            for (int column = 1; column <= static_cast<int>(cells.size()); ++column)
                if (cells[static_cast<std::size_t>(column - 1)] != U' ' &&
                    onWindows.colourAt(column, row) != onLinux.colourAt(column, row)) {
                    ADD_FAILURE() << "colour at column " << column << ", row " << row;
                    break;
                }
        }
        EXPECT_EQ(onWindows.cursorColumn, onLinux.cursorColumn);
        EXPECT_EQ(onWindows.cursorRow, onLinux.cursorRow);
        EXPECT_TRUE(onWindows.modesRestored);
        expectSameFiles(scratch);
    }
}

// What a Windows program wrote to a file, as the Linux one writes it: code page 437 decoded to
// UTF-8, CR LF as LF.
std::string asOnLinux(const std::string& oem) {
    std::string text;
    for (std::size_t i = 0; i < oem.size(); ++i) {
        const auto byte = static_cast<unsigned char>(oem[i]);
        if (byte == '\r' && i + 1 < oem.size() && oem[i + 1] == '\n')
            continue;
        if (byte < 0x80)
            text += static_cast<char>(byte);
        else
            cp437::appendUtf8(text, cp437::toUnicode(byte));
    }
    return text;
}

// A board of three areas in two sections, the first section named in code page 437 beyond ASCII.
board::BoardPlan smallBoard() {
    board::BoardPlan plan;
    plan.users = 50;
    plan.sections = 2;
    plan.areasPerSection = 3;
    plan.filesPerArea = 10;
    plan.sectionNames[0] = "\x9A"
                           "ber Caf\x82 \xC9\xCD\xBB"; // "Über Café ╔═╗"
    return plan;
}

// Wine's own notes and a display would add to what the program says; the Linux programs write
// the board's characters in UTF-8 only in a UTF-8 locale.
void quietWineAndUtf8() {
    setEnvironment("WINEDEBUG", "-all");
    setEnvironment("LANG", "C.UTF-8");
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "LC_ALL", "LC_CTYPE"})
        unsetEnvironment(name);
}

TEST_F(SameOnWindows, ScriptsGetTheSameLinesStatusesAndBytes) {
    quietWineAndUtf8();
    enum class Board { Sample, NoUsers, ShortConfig };
    struct Script {
        const char* tool;
        std::vector<std::string> args;
        std::string input;
        Board board;
    };
    const std::vector<Script> scripts = {
        {"zeromark", {"--yes"}, "", Board::Sample},
        {"zeromark", {}, "y\n", Board::Sample},
        {"zeromark", {}, "", Board::Sample},
        {"zeromark", {"--dry-run"}, "", Board::Sample},
        {"zeromark", {"--yes"}, "", Board::NoUsers},
        {"slimroll", {"--yes"}, "", Board::Sample},
        {"slimroll", {"--dry-run"}, "", Board::Sample},
        {"slimroll", {"--yes"}, "", Board::NoUsers},
        {"tollset", {"--yes"}, "", Board::Sample},
        {"tollset", {"--dry-run"}, "", Board::Sample},
        {"tollset", {"--yes"}, "", Board::ShortConfig},
        {"tollset", {"--bogus"}, "", Board::Sample},
        {"slimroll", {"--version"}, "", Board::Sample},
        {"tollset", {"-?"}, "", Board::Sample},
        {"zeromark", {"--", "-?"}, "y\n", Board::Sample},
    };
    for (const Script& script : scripts) {
        std::string name = script.tool;
        for (const std::string& arg : script.args)
            name += " " + arg;
        SCOPED_TRACE(name + " <<" + script.input + "> on board " +
                     std::to_string(static_cast<int>(script.board)));
        board::BoardPlan plan = smallBoard();
        if (script.board == Board::ShortConfig)
            plan.configBytes = 100;
        TempFolder scratch;
        for (const char* host : {"linux", "windows"}) {
            ASSERT_TRUE(test::makeTestBoard(plan, scratch.pathOf(host)));
            if (script.board == Board::NoUsers)
                fs::remove(fs::path(scratch.pathOf(host)) / "USERS");
        }
        std::vector<std::string> linuxArgs = {builtProgram(script.tool)};
        std::vector<std::string> windowsArgs = {kWine, windowsProgram(script.tool)};
        for (const std::string& arg : script.args) {
            linuxArgs.push_back(arg);
            windowsArgs.push_back(arg);
        }
        const ProgramRun onLinux = runProgram(scratch.pathOf("linux"), linuxArgs, script.input);
        const ProgramRun onWindows =
            runProgram(scratch.pathOf("windows"), windowsArgs, script.input);
        EXPECT_EQ(onWindows.exitStatus, onLinux.exitStatus);
        EXPECT_EQ(asOnLinux(onWindows.out), onLinux.out);
        EXPECT_EQ(asOnLinux(onWindows.err), onLinux.err);
        expectSameFiles(scratch);
    }
}

// "/?" asks the Windows programs for help, before anything is opened or shown.
TEST_F(SameOnWindows, SlashQuestionMarkIsHelpOnWindows) {
    quietWineAndUtf8();
    TempFolder scratch;
    ASSERT_TRUE(test::makeTestBoard(smallBoard(), scratch.pathOf("windows")));
    ASSERT_TRUE(test::makeTestBoard(smallBoard(), scratch.pathOf("linux")));
    for (const char* tool : {"tollset", "zeromark", "slimroll", "boardcheck"}) {
        SCOPED_TRACE(tool);
        const ProgramRun help = runProgram(scratch.pathOf("linux"), {builtProgram(tool), "-?"}, "");
        const ProgramRun onWindows =
            runProgram(scratch.pathOf("windows"), {kWine, windowsProgram(tool), "/?"}, "y\n");
        // The one line that differs sends the operator to the page as each host ships it.
        std::string expected = help.out;
        const std::string manLine = std::string("See ") + tool + "(1).\n";
        if (const std::size_t at = expected.find(manLine); at != std::string::npos)
            expected.replace(at, manLine.size(),
                             std::string("See ") + tool + ".txt in the manual folder.\n");
        EXPECT_EQ(onWindows.exitStatus, 0);
        EXPECT_EQ(asOnLinux(onWindows.out), expected);
        EXPECT_TRUE(help.out.starts_with("Usage: ")) << help.out;
        EXPECT_EQ(onWindows.err, "");
    }
    expectSameFiles(scratch);
    EXPECT_FALSE(fs::exists(fs::path(scratch.pathOf("windows")) / "AREAS.LCK"));
}

// An answer piped in goes ahead on both hosts, whether it is there at the start, ends in CR LF,
// or comes only after the prompt.
TEST_F(SameOnWindows, PipedAnswersGoAheadEvenWhenTheyComeLate) {
    quietWineAndUtf8();
    const std::vector<std::string> feeds = {"printf 'y\\r\\n'", "(sleep 1; echo y)"};
    for (const std::string& feed : feeds) {
        SCOPED_TRACE(feed);
        TempFolder scratch;
        for (const char* host : {"linux", "windows"})
            ASSERT_TRUE(test::makeTestBoard(smallBoard(), scratch.pathOf(host)));
        const std::string pipeline = feed + " | \"$0\" \"$@\"";
        const ProgramRun onLinux = runProgram(
            scratch.pathOf("linux"), {"/bin/sh", "-c", pipeline, builtProgram("zeromark")}, "");
        const ProgramRun onWindows =
            runProgram(scratch.pathOf("windows"),
                       {"/bin/sh", "-c", pipeline, kWine, windowsProgram("zeromark")}, "");
        EXPECT_EQ(onLinux.exitStatus, 0);
        EXPECT_EQ(onWindows.exitStatus, 0);
        EXPECT_EQ(asOnLinux(onWindows.out), onLinux.out);
        EXPECT_NE(onLinux.out.find("Working on user: "), std::string::npos) << onLinux.out;
        expectSameFiles(scratch);
    }
}

// Waiting for a piped answer that does not come, the break key still ends the run with 255 and
// changes nothing.
TEST_F(SameOnWindows, TheBreakKeyEndsTheWaitForAPipedAnswer) {
    PtyOptions options;
    options.timeoutMs = 60000;
    const std::vector<std::string> wineEnv = wineOnPty();
    const std::vector<PtyStep> steps = {PtyStep::type("Proceed? (y/N): ", "\x03")};
    TempFolder scratch;
    for (const char* host : {"linux", "windows"})
        ASSERT_TRUE(test::makeTestBoard(smallBoard(), scratch.pathOf(host)));
    // Standard input is a pipe that stays open and silent for as long as the run takes, its
    // writer deaf to the break (the terminal's hang-up ends it), so that the break alone ends
    // the wait; the terminal is the screen.
    const std::string silentPipe = "exec \"$0\" \"$@\" < <(trap '' INT; exec sleep infinity)";
    const PtyRun onLinux = runOnPty("/bin/bash", {"-c", silentPipe, builtProgram("zeromark")},
                                    scratch.pathOf("linux"), {}, steps, options);
    const PtyRun onWindows =
        runOnPty("/bin/bash", {"-c", silentPipe, kWine, windowsProgram("zeromark")},
                 scratch.pathOf("windows"), wineEnv, steps, options);
    ASSERT_FALSE(onLinux.timedOut) << onLinux.screen();
    ASSERT_FALSE(onWindows.timedOut) << onWindows.screen();
    EXPECT_EQ(onLinux.exitStatus, 255);
    EXPECT_EQ(onWindows.exitStatus, 255);
    expectSameFiles(scratch);
}

} // namespace
} // namespace mvx::test
