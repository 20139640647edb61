// The programs started as Windows starts them, with a command line and an environment in UTF-16:
// folders in any script found wherever they are named, and words in that host's switch style
// refused before anything is opened.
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

#include <windows.h>

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using mvx::test::ProgramRun;
using mvx::test::RunPlan;
using mvx::test::TempFolder;

std::string programPath(const std::string& name) {
    return std::string(MORVALUX_BIN_DIR) + "/" + name + ".exe";
}

// A UTF-8 host path as Windows writes it, with backslashes, as an operator types it.
std::string windowsPath(std::string path) {
    for (char& c : path)
        c = c == '/' ? '\\' : c;
    return path;
}

// A path from UTF-8, whatever the ANSI code page.
fs::path hostPath(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

// A small board: two sections of two areas, six users, eight mails.
mvx::board::BoardPlan smallPlan() {
    mvx::board::BoardPlan plan;
    plan.seed = 11;
    plan.users = 6;
    plan.deletedFraction = 0.34;
    plan.mails = 8;
    plan.sections = 2;
    plan.areasPerSection = 2;
    plan.filesPerArea = 3;
    plan.uploadFactor = 3;
    return plan;
}

void makeBoard(const mvx::board::BoardPlan& plan, const std::string& folder) {
    ASSERT_TRUE(mvx::test::makeTestBoard(plan, folder));
}

// The board maker names its files in the ANSI code page, as a narrow program does: what it makes
// under an ASCII name is given the name wanted through UTF-16 (UTF-8 names, both).
void renameFolder(const std::string& from, const std::string& to) {
    std::error_code error;
    fs::rename(hostPath(from), hostPath(to), error);
    ASSERT_FALSE(error) << error.message();
    ASSERT_TRUE(fs::is_directory(hostPath(to)));
}

// Every file under folder with its bytes, lock files included: what a run that never began
// leaves as it found it.
std::map<std::string, std::string> filesUnder(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(hostPath(folder))) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().generic_string()] = {std::istreambuf_iterator<char>(in), {}};
    }
    return files;
}

// Folder names an operator may give that the ANSI code page cannot all spell.
struct Name {
    const char* what;
    std::string folder; // UTF-8
};
const std::vector<Name>& namesBeyondAscii() {
    static const std::vector<Name> kNames = {
        {"an acute accent", "Caf\u00E9"},
        {"an umlaut", "\u00DCber Mail"},
        {"Cyrillic", "\u0414\u043E\u0441\u043A\u0430"},
        {"CJK", "\u63B2\u793A\u677F"},
    };
    return kNames;
}

// A name as the programs' lines show it in a file: in the OEM code page, "?" for what it lacks.
std::string shownInOemCodePage(const std::string& utf8) {
    const int wideSize =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wideSize), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                        wideSize);
    const UINT codePage = GetOEMCP();
    const int size = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), wideSize,
                                         nullptr, 0, "?", nullptr);
    std::string shown(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), wideSize, shown.data(), size,
                        "?", nullptr);
    return shown;
}

std::string replacedAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); !from.empty() && at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Each run is made on a board in a folder of that name and on the same board in a folder named
// in ASCII, which the ANSI command line always carried: the program must not tell them apart,
// but for the folder's name where its lines show it.
struct Twins {
    ProgramRun named;
    ProgramRun plain;
    std::string namedFolder; // the names that tell them apart, in UTF-8; empty: none
    std::string plainFolder;
};

void expectAlike(const Twins& runs, int status) {
    EXPECT_EQ(runs.plain.exitStatus, status) << runs.plain.out << runs.plain.err;
    EXPECT_EQ(runs.named.exitStatus, runs.plain.exitStatus) << runs.named.out << runs.named.err;
    const std::string shown = shownInOemCodePage(runs.namedFolder);
    EXPECT_EQ(replacedAll(runs.named.out, shown, runs.plainFolder), runs.plain.out);
    EXPECT_EQ(replacedAll(runs.named.err, shown, runs.plainFolder), runs.plain.err);
}

// FOLDER in args stands for the board's folder, given whole.
Args withFolder(const Args& args, const std::string& folder) {
    Args given;
    for (const std::string& arg : args)
        given.push_back(arg == "FOLDER" ? windowsPath(folder) : arg);
    return given;
}

TEST(WideCommandLine, FoldersNamedWithMoreThanTheAnsiCodePageAreFound) {
    struct Case {
        const char* what;
        Args args; // the program first
        int status;
    };
    const std::vector<Case> kCases = {
        {"tollset -C", {"tollset", "-C", "FOLDER", "-n", "-q"}, 0},
        {"zeromark -C", {"zeromark", "-C", "FOLDER", "-n", "-q"}, 0},
        {"slimroll -C", {"slimroll", "-C", "FOLDER", "-n", "-q"}, 0},
        {"boardcheck's folder", {"boardcheck", "-q", "FOLDER"}, 0},
        {"boardcheck -C", {"boardcheck", "-q", "-C", "FOLDER"}, 0},
        {"boardcheck report", {"boardcheck", "report", "FOLDER"}, 0},
    };
    const TempFolder scratch;
    int made = 0;
    for (const Name& name : namesBeyondAscii()) {
        SCOPED_TRACE(name.what);
        const std::string named = scratch.pathOf(name.folder);
        const std::string plainFolder = "plain" + std::to_string(++made);
        const std::string plain = scratch.pathOf(plainFolder);
        makeBoard(smallPlan(), plain + "-made");
        renameFolder(plain + "-made", named);
        makeBoard(smallPlan(), plain);
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.what);
            Args named_args = withFolder(c.args, named);
            Args plain_args = withFolder(c.args, plain);
            named_args[0] = plain_args[0] = programPath(c.args[0]);
            expectAlike({mvx::test::runProgram(scratch.path(), named_args),
                         mvx::test::runProgram(scratch.path(), plain_args), name.folder,
                         plainFolder},
                        c.status);
        }
    }
}

// SLIMROLL's DIRECTORY, the folder of USERS and USERINDX below the board's main one, is a DOS
// name: a name in code page 437 that the ANSI code page (1252) lacks in part is found too.
TEST(WideCommandLine, SlimrollsDirectoryNamedWithMoreThanTheAnsiCodePageIsFound) {
    const std::vector<Name> kNames = {
        {"an acute accent", "Caf\u00E9"},
        {"an umlaut", "\u00DCBER"},
        {"Greek letters of code page 437", "\u03A3\u03A9DATA"},
    };
    const TempFolder scratch;
    for (const Name& name : kNames) {
        SCOPED_TRACE(name.what);
        Twins runs;
        for (const bool plain : {false, true}) {
            const std::string board = scratch.pathOf(std::string(plain ? "p-" : "n-") + name.what);
            const std::string users = plain ? std::string("USERDIR") : name.folder;
            makeBoard(smallPlan(), board);
            fs::create_directory(hostPath(board + "/" + users));
            for (const char* file : {"USERS", "USERINDX"})
                fs::rename(hostPath(board + "/" + file),
                           hostPath(board + "/" + users + "/" + file));
            (plain ? runs.plain : runs.named) =
                mvx::test::runProgram(board, {programPath("slimroll"), "-n", "-q", users});
        }
        expectAlike(runs, 0);
    }
}

// MORVALUX_DRIVE_Q names the folder of a drive the board's CONFIG.BBS names and this machine
// lacks: set in UTF-16, as Windows keeps every variable.
TEST(WideCommandLine, DriveSettingsNamedWithMoreThanTheAnsiCodePageAreFound) {
    struct Case {
        const char* what;
        Args args;
        int status;
    };
    const std::vector<Case> kCases = {
        {"tollset", {"tollset", "-n", "-q"}, 0},
        {"slimroll", {"slimroll", "-n", "-q"}, 0},
        {"boardcheck", {"boardcheck", "-q"}, 0},
    };
    const TempFolder scratch;
    for (const Name& name : namesBeyondAscii()) {
        SCOPED_TRACE(name.what);
        std::map<bool, std::string> boards;
        std::map<bool, std::string> drives;
        for (const bool plain : {false, true}) {
            const std::string tag = std::string(plain ? "p-" : "n-") + name.what;
            boards[plain] = scratch.pathOf("board " + tag);
            drives[plain] =
                windowsPath(scratch.pathOf((plain ? "drive " + tag : name.folder) + "/Q"));
            mvx::board::BoardPlan plan = smallPlan();
            plan.areaListDir = "Q:\\LISTS\\";
            plan.emailDir = "Q:\\MAIL\\";
            // The board maker puts the drive's files where the setting says.
            const std::string made = scratch.pathOf("made " + tag);
            mvx::test::setEnvironment("MORVALUX_DRIVE_Q", made.c_str());
            makeBoard(plan, boards[plain]);
            mvx::test::unsetEnvironment("MORVALUX_DRIVE_Q");
            fs::create_directories(hostPath(drives[plain]).parent_path());
            renameFolder(made, drives[plain]);
            ASSERT_TRUE(fs::exists(hostPath(drives[plain] + "\\LISTS\\AREADIR.1")));
        }
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.what);
            Twins runs;
            for (const bool plain : {false, true}) {
                RunPlan plan;
                plan.environment.push_back("MORVALUX_DRIVE_Q=" + drives[plain]);
                Args args = c.args;
                args[0] = programPath(args[0]);
                (plain ? runs.plain : runs.named) =
                    mvx::test::runProgram(boards[plain], args, plan);
            }
            expectAlike(runs, c.status);
        }
    }
}

// A word in the host's own switch style is refused before the run begins, on one line that says
// what to type; a run that began would have asked, listed, or left its lock files.
TEST(WindowsSwitches, AreRefusedBeforeAnythingIsOpened) {
    struct Case {
        const char* what;
        Args args;
        std::string word; // the word the line names
    };
    const std::vector<Case> kCases = {
        {"tollset's preview as a switch", {"tollset", "/n"}, "/n"},
        {"zeromark's unknown switch", {"zeromark", "/frob"}, "/frob"},
        {"slimroll's preview as a switch", {"slimroll", "/n"}, "/n"},
        {"after a folder", {"slimroll", "DATA", "/y"}, "/y"},
        {"before help", {"tollset", "/h", "--help"}, "/h"},
        {"a slash alone", {"zeromark", "/"}, "/"},
    };
    const TempFolder scratch;
    const std::string board = scratch.pathOf("board");
    makeBoard(smallPlan(), board);
    const auto before = filesUnder(board);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Args args = c.args;
        args[0] = programPath(args[0]);
        // An answer waits on standard input, as "echo y|" gives one.
        const ProgramRun run = mvx::test::runProgram(board, args, "y\r\n");
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.out, "");
        const std::string tool = c.args[0];
        EXPECT_TRUE(run.err.starts_with(tool + ": unknown switch '" + c.word + "': ")) << run.err;
        EXPECT_TRUE(run.err.ends_with("; see " + tool + " /?\r\n")) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_EQ(filesUnder(board), before);
    }
    // The Windows help request and a slash word after "--" are still what they were.
    const ProgramRun help = mvx::test::runProgram(board, {programPath("tollset"), "/?"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: tollset")) << help.out;
    const ProgramRun operand =
        mvx::test::runProgram(board, {programPath("slimroll"), "-n", "-q", "--", "/nowhere"});
    EXPECT_EQ(operand.err.find("unknown switch"), std::string::npos) << operand.err;
}

} // namespace
