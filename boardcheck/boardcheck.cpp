// The order of the checks, and the program around them: options, the folder, text or JSON.
#include "boardcheck.h"

#include "board_checks.h"
#include "board_report.h"
#include "command_line.h"
#include "folder_names.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifndef MORVALUX_VERSION
#define MORVALUX_VERSION "unknown"
#endif

namespace mvx::boardcheck {
namespace {

constexpr const char* kProgram = "boardcheck";

constexpr const char* kHelp =
    "Usage: boardcheck [--json] [FOLDER]\n"
    "       boardcheck report FOLDER\n"
    "       boardcheck diff BEFORE AFTER\n"
    "Check a Morvalux board folder (the current one by default) as TOLLSET, SLIMROLL and\n"
    "ZEROMARK would find it, and say what would go wrong. Nothing is changed: every file\n"
    "is opened for reading only, nothing is created, renamed, removed or locked.\n"
    "\n"
    "It reads CONFIG.BBS, USERS, USERINDX, EMAIL (in the configured e-mail folder),\n"
    "AREADIR.1 to AREADIR.5 (in the configured area-list folder), the file lists\n"
    "Area<k>.<n>, and what an interrupted SLIMROLL left (SLIMROLL.JNL, USERS.TMP,\n"
    "USERINDX.TMP, EMAIL.TMP). Each finding is one line: severity file record: what\n"
    "(severity error, warning or note; record - for the whole file).\n"
    "\n"
    "  report FOLDER       describe the board's data files\n"
    "  diff BEFORE AFTER   what changed between two copies: users dropped, mail\n"
    "                      renumbered, costs changed\n"
    "\n"
    "Options:\n"
    "  -j, --json      write the findings as one JSON document\n"
    "  -h, --help      show this help and exit\n"
    "  -V, --version   show the version and exit\n"
    "  --              end of options (for a folder whose name starts with -)\n"
    "\n"
    "Exit status:\n"
    "  0  no warning and no error (notes allowed); report and diff done\n"
    "  1  warnings or errors were found\n"
    "  2  the board cannot be checked (no such folder, unreadable), or a wrong command line\n"
    "\n"
    "Environment: MORVALUX_DRIVE_X names the host folder of DOS drive X:.\n"
    "See boardcheck(1).\n";

int refuse(std::ostream& err, const std::string& line) {
    err << line << "\nTry '" << kProgram << " --help' for more information.\n";
    return kCannotCheck;
}

// Why the folder cannot be checked, or empty.
std::string unusableFolder(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status facts = fs::status(folder, error);
    if (facts.type() == fs::file_type::not_found)
        return "no such folder";
    if (error)
        return error.message();
    if (facts.type() != fs::file_type::directory)
        return "not a folder";
    fs::directory_iterator listing(folder, error);
    if (error)
        return "cannot be read: " + error.message();
    return {};
}

std::string absolute(const std::string& folder) {
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::canonical(folder, error);
    return error ? folder : resolved.string();
}

int cannotCheck(const std::string& folder, const std::string& why, bool json, std::ostream& out,
                std::ostream& err) {
    err << kProgram << ": cannot check " << folder << ": " << why << "\n";
    if (json)
        out << findingsJson(folder, kCannotCheck, Findings{}, why);
    return kCannotCheck;
}

int check(const std::string& folder, bool json, std::ostream& out, std::ostream& err) {
    if (const std::string why = unusableFolder(folder); !why.empty())
        return cannotCheck(folder, why, json, out, err);
    // The tools find the board's files from the folder they are started in;
    // so does the check, and then it returns to where it was.
    std::error_code error;
    const std::filesystem::path origin = std::filesystem::current_path(error);
    if (!error)
        std::filesystem::current_path(folder, error);
    if (error)
        return cannotCheck(folder, error.message(), json, out, err);
    const Findings findings = checkBoard();
    std::filesystem::current_path(origin, error);
    const bool returned = !error;
    const int status = findings.needsAttention() ? kFindings : kClean;
    if (json) {
        out << findingsJson(absolute(folder), status, findings, {});
    } else {
        for (const Finding& finding : findings.all())
            out << findingLine(finding) << '\n';
    }
    if (!returned)
        err << kProgram << ": cannot return to the folder it was started in\n";
    return status;
}

int describe(const std::vector<std::string>& folders, bool report, std::ostream& out,
             std::ostream& err) {
    for (const std::string& folder : folders)
        if (const std::string why = unusableFolder(folder); !why.empty()) {
            err << kProgram << ": cannot read " << folder << ": " << why << "\n";
            return kCannotCheck;
        }
    out << (report ? board::reportBoard(folders[0]) : board::diffBoards(folders[0], folders[1]));
    return kClean;
}

} // namespace

Findings checkBoard() {
    forgetFolderNames(); // a check lists the folders it looks in afresh, as a tool's run does
    BoardLook look;
    Findings findings;
    checkConfig(look, findings);
    checkUsers(look, findings);
    checkEmail(look, findings);
    checkAreas(look, findings);
    checkInterruptedPack(look, findings);
    checkSpellings(look, findings);
    return findings;
}

int runBoardcheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    constexpr std::array<program::OptionName, 3> kOptions{{
        {"help", 'h'},
        {"version", 'V'},
        {"json", 'j'},
    }};
    const program::OptionLine line = program::readOptions(kOptions, args);
    // From left to right, the first of --help, --version and a fault decides.
    bool json = false;
    for (const char option : line.taken) {
        if (option == 'h') {
            out << kHelp;
            return kClean;
        }
        if (option == 'V') {
            out << kProgram << " (Morvalux) " << MORVALUX_VERSION << "\n";
            return kClean;
        }
        json = true;
    }
    if (!line.problem.empty())
        return refuse(err, std::string(kProgram) + ": " + line.problem);
    const std::vector<std::string>& operands = line.operands;
    if (!operands.empty() && (operands[0] == "report" || operands[0] == "diff")) {
        const bool report = operands[0] == "report";
        const std::size_t wanted = report ? 2 : 3;
        if (operands.size() != wanted)
            return refuse(err, std::string(kProgram) + ": " + operands[0] + " takes " +
                                   (report ? "one folder" : "two folders, BEFORE and AFTER"));
        if (json)
            return refuse(err, std::string(kProgram) + ": --json is for the check, not for " +
                                   operands[0]);
        return describe({operands.begin() + 1, operands.end()}, report, out, err);
    }
    if (operands.size() > 1)
        return refuse(err, std::string(kProgram) + ": one board folder at most, got '" +
                               operands[1] + "'");
    return check(operands.empty() ? "." : operands[0], json, out, err);
}

} // namespace mvx::boardcheck
