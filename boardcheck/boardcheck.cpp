// The order of the checks, and the program around them: options, the folder, text or JSON.
#include "boardcheck.h"

#include "board_checks.h"
#include "board_file_names.h"
#include "board_files.h"
#include "board_folder.h"
#include "board_lock.h"
#include "board_report.h"
#include "command_line.h"
#include "common_lines.h"
#include "config_file.h"
#include "config_record.h"
#include "dos_error.h"
#include "exit_status.h"
#include "folder_names.h"
#include "host_console.h"
#include "io_status.h"
#include "json_report.h"
#include "json_writer.h"
#include "report_text.h"
#include "system_calls.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

namespace mvx::boardcheck {
namespace {

constexpr const char* kProgram = "boardcheck";

constexpr const char* kHelp =
    "Usage: boardcheck [OPTION]... [FOLDER]...\n"
    "       boardcheck [OPTION]... report [FOLDER]\n"
    "       boardcheck [OPTION]... diff BEFORE AFTER\n"
    "Check Morvalux board folders (the current one by default) as TOLLSET,\n"
    "SLIMROLL and ZEROMARK would find them, and say what would go wrong. Nothing\n"
    "is changed: every file is opened for reading only, nothing is created,\n"
    "renamed or removed. A share of the board's locks is held while it reads, as\n"
    "a preview holds it: a board a run holds is not checked (status 75).\n"
    "\n"
    "It reads CONFIG.BBS, USERS, USERINDX, EMAIL (in the configured e-mail\n"
    "folder), AREADIR.1 to AREADIR.5 (in the configured area-list folder), the\n"
    "file lists Area<k>.<n>, and what an interrupted SLIMROLL left (SLIMROLL.JNL,\n"
    "USERS.TMP, USERINDX.TMP, EMAIL.TMP). Each finding is one line,\n"
    "'severity file record: what' (severity error, warning or note; record - for\n"
    "the whole file), led by 'FOLDER: ' when several folders are checked.\n"
    "\n"
    "Commands:\n"
    "  report [FOLDER]     describe the board's data files\n"
    "  diff BEFORE AFTER   what changed between two copies: users dropped, mail\n"
    "                      renumbered, costs changed\n"
    "\n"
    "Options:\n"
    "  -C, --board=DIR     work in the folder DIR, as if started there\n"
    "  -j, --json          write the findings, the report or the diff as one JSON\n"
    "                      document (UTF-8 whatever the locale)\n"
    "      --severity=LEVEL\n"
    "                      leave out the findings below LEVEL: note (all of them,\n"
    "                      the default), warning (no notes) or error\n"
    "  -q, --quiet         the same as --severity=warning\n"
    "  -h, --help          show this help and exit\n"
    "  -V, --version       show the version and exit\n"
    "      --              end of options: the words after it are folders, even\n"
    "                      one named report or diff, or starting with -\n"
    "\n"
    "Exit status:\n";

constexpr program::ExitStatus kExitStatuses[] = {
    {0, "no warning and no error shown (notes allowed); report and diff done"},
    {1, "warnings or errors were found (with --severity=error, errors)"},
    {2, "a board cannot be checked (no such folder, unreadable), or a wrong\n"
        "command line"},
    {75, "a run of a tool holds a board's lock: its files were not checked; try\n"
         "again once it has ended"},
};

constexpr const char* kHelpEnd =
    "\n"
    "Environment: MORVALUX_DRIVE_X names the host folder of DOS drive X:.\n"
    "See boardcheck(1).\n";

// Where the output goes, and how its text is shown there.
struct Output {
    std::ostream& out;
    std::ostream& err;
    std::ostream& json; // UTF-8 whatever the locale
    bool utf8 = true;   // otherwise every character beyond ASCII in the lines shows as '?'

    void line(std::ostream& stream, const std::string& text) const {
        stream << (utf8 ? text : asciiText(text)) << '\n';
    }
};

int refuse(const Output& output, const std::string& problem) {
    output.line(output.err, std::string(kProgram) + ": " + problem + "\nTry '" + kProgram +
                                " --help' for more information.");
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
    // Opened through the seam and not read: a listing read here would move the folder's access
    // time, which a check keeps as the tools' previews do.
    sys::FolderHandle listing = nullptr;
    if (const sys::HostError failed = sys::openFolder(folder.c_str(), listing))
        return std::string("cannot be read: ") + dos::describeCode(sys::dosCodeOf(failed));
    sys::closeFolder(listing);
    return {};
}

std::string absolute(const std::string& folder) {
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::canonical(folder, error);
    return error ? folder : resolved.string();
}

// One folder's check, its findings at the chosen severity and above.
struct FolderCheck {
    std::string folder;
    int status = kClean;
    Findings findings;
    std::string cannotCheck;   // why the folder could not be checked; empty when it was
    std::string runInProgress; // the lock file a run holds, its files left unchecked
};

// A share of each of the board's locks, held while the check reads, as a preview holds them, so
// that no run starts meanwhile. A run that already holds one is under way: what its files say
// while it works (a USERS.TMP half written) is its own, no finding, until it ends.
class BoardShares {
public:
    // The lock file a run holds, or empty when every share was had (or there is no lock file).
    std::string take() {
        std::vector<std::string> names{kUsersLockName, kAreasLockName};
        ConfigRecord config;
        if (readConfigQuietly(config))
            if (const auto mail = mailNames(emailDir(config)))
                names.push_back(mail->emailLock);
        std::string held;
        for (std::size_t i = 0; i < names.size() && held.empty(); ++i)
            if (shares_[i].acquireShared(names[i]) == LockResult::Busy)
                held = names[i];
        takeIoStatus(); // a lock file that cannot be had is the checks' to tell, not a run
        return held;
    }

private:
    std::array<BoardLock, 3> shares_;
};

std::string runInProgressLine(const std::string& lockName) {
    return "a run is in progress (" + shownText(lockName) +
           " is locked): none of its files was checked; check again once it has ended";
}

Findings atLeast(const Findings& all, Severity least) {
    Findings kept;
    for (const Finding& finding : all.all())
        if (finding.severity >= least)
            kept.add(finding.severity, finding.file, finding.record, finding.what);
    return kept;
}

FolderCheck checkFolder(const std::string& folder, Severity least, const Output& output) {
    FolderCheck check{folder, kCannotCheck, {}, unusableFolder(folder), {}};
    // The tools find the board's files from the folder they are started in;
    // so does the check, and then it returns to where it was.
    std::error_code error;
    const std::filesystem::path origin = std::filesystem::current_path(error);
    if (check.cannotCheck.empty() && error)
        check.cannotCheck = error.message();
    if (check.cannotCheck.empty()) {
        if (const sys::HostError entered = sys::changeFolder(folder.c_str()); entered != 0)
            check.cannotCheck = dos::describeCode(sys::dosCodeOf(entered));
    }
    if (!check.cannotCheck.empty()) {
        output.line(output.err, std::string(kProgram) + ": cannot check " + quotedName(folder) +
                                    ": " + check.cannotCheck);
        return check;
    }
    {
        BoardShares shares;
        if (const std::string held = shares.take(); !held.empty()) {
            check.runInProgress = held;
            output.line(output.err,
                        std::string(kProgram) + ": " + folder + ": " + runInProgressLine(held));
        } else {
            check.findings = atLeast(checkBoard(), least);
        }
    }
    // The seam takes UTF-8, whatever the host's own code page is.
    const std::u8string originName = origin.u8string();
    if (sys::changeFolder(std::string(originName.begin(), originName.end()).c_str()) != 0)
        output.line(output.err,
                    std::string(kProgram) + ": cannot return to the folder it was started in");
    check.folder = absolute(folder);
    check.status = !check.runInProgress.empty()      ? exit_status::kBoardBusy
                   : check.findings.needsAttention() ? kFindings
                                                     : kClean;
    return check;
}

int check(const std::vector<std::string>& folders, bool json, Severity least,
          const Output& output) {
    std::vector<FolderCheck> checks;
    int status = kClean;
    for (const std::string& folder : folders) {
        checks.push_back(checkFolder(folder, least, output));
        status = std::max(status, checks.back().status);
        if (json)
            continue;
        // Several folders: each finding is led by its folder, as grep leads its lines.
        const std::string lead = folders.size() > 1 ? folder + ": " : std::string();
        for (const Finding& finding : checks.back().findings.all())
            output.line(output.out, lead + findingLine(finding));
    }
    if (!json)
        return status;
    // The members every document has, then one folder's members, or each folder's object.
    program::JsonReport report{kProgram, "check", status, {}, {}, {}};
    if (checks.size() == 1)
        report.board = program::absoluteFolder({checks[0].folder});
    Findings all;
    for (const FolderCheck& checked : checks) {
        if (!checked.cannotCheck.empty())
            report.reasons.push_back("cannot check " + checked.folder + ": " + checked.cannotCheck);
        if (!checked.runInProgress.empty())
            report.reasons.push_back(checked.folder + ": " +
                                     runInProgressLine(checked.runInProgress));
        for (const Finding& finding : checked.findings.all())
            all.add(finding.severity, finding.file, finding.record, finding.what);
    }
    report.summary = severityCounts(all);
    output.json << program::jsonReportText(report, [&](JsonWriter& writer) {
        if (checks.size() == 1) {
            writeFindingMembers(writer, checks[0].folder, checks[0].findings,
                                checks[0].cannotCheck);
            return;
        }
        writer.key("boards");
        writer.beginArray();
        for (const FolderCheck& checked : checks)
            writeFindings(writer, checked.folder, checked.status, checked.findings,
                          checked.cannotCheck);
        writer.endArray();
    });
    return status;
}

int describe(const std::vector<std::string>& folders, bool report, bool json,
             const Output& output) {
    for (const std::string& folder : folders)
        if (const std::string why = unusableFolder(folder); !why.empty()) {
            const std::string reason = "cannot read " + folder + ": " + why;
            output.line(output.err, std::string(kProgram) + ": " + reason);
            // A script that asked for a document gets one, which says why it is empty.
            if (json)
                output.json << program::jsonReportText({kProgram,
                                                        report ? "report" : "diff",
                                                        kCannotCheck,
                                                        {reason},
                                                        {},
                                                        {},
                                                        program::absoluteFolder({folder})});
            return kCannotCheck;
        }
    if (json) {
        output.json << (report ? board::reportBoardJson(folders[0])
                               : board::diffBoardsJson(folders[0], folders[1]));
        return kClean;
    }
    const std::string text =
        report ? board::reportBoard(folders[0]) : board::diffBoards(folders[0], folders[1]);
    output.out << (output.utf8 ? text : asciiText(text));
    return kClean;
}

// --severity's value: the least severity shown.
std::optional<Severity> severityNamed(const std::string& name) {
    for (const Severity severity : {Severity::Note, Severity::Warning, Severity::Error})
        if (name == severityName(severity))
            return severity;
    return std::nullopt;
}

} // namespace

std::span<const program::ExitStatus> exitStatuses() {
    return kExitStatuses;
}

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
    checkHolders(look, findings);
    checkSharedNames(look, findings);
    return findings;
}

int runBoardcheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  std::ostream* json) {
    constexpr std::array<program::OptionName, 6> kOptions{{
        program::kBoardOption,
        {"help", 'h'},
        {"version", 'V'},
        {"json", 'j'},
        {"severity", 's', true},
        {"quiet", 'q'},
    }};
    const Output output{out, err, json != nullptr ? *json : out, hostTextIsUtf8()};
    const program::OptionLine line = program::readOptions(kOptions, args);
    // From left to right, the first of --help, --version and a fault decides.
    bool asJson = false;
    bool leavesOut = false; // --severity or --quiet given
    Severity least = Severity::Note;
    std::size_t severities = 0;
    for (const char option : line.taken) {
        if (option == 'h') {
            out << kHelp << program::exitStatusText(kExitStatuses) << kHelpEnd
                << program::bugReportText();
            return kClean;
        }
        if (option == 'V') {
            out << program::versionText(kProgram);
            return kClean;
        }
        if (option == 'j')
            asJson = true;
        if (option == 'q') {
            least = Severity::Warning;
            leavesOut = true;
        }
        if (option == 's') {
            const std::string name = line.valuesOf('s')[severities++];
            const std::optional<Severity> named = severityNamed(name);
            if (!named)
                return refuse(output, "invalid argument " + quotedName(name) +
                                          " for '--severity'; valid arguments are 'note', "
                                          "'warning' and 'error'");
            least = *named;
            leavesOut = true;
        }
    }
    if (!line.problem.empty())
        return refuse(output, line.problem);
    const std::vector<std::string> boardFolders = line.valuesOf(program::kBoardOption.letter);
    const std::string board = program::absoluteFolder(boardFolders);
    if (const std::string problem = program::enterFolders(boardFolders); !problem.empty()) {
        output.line(err, std::string(kProgram) + ": " + problem);
        // A script that asked for a document gets one, which says why nothing was checked.
        if (asJson)
            output.json << program::jsonReportText(
                {kProgram, "check", kCannotCheck, {problem}, {}, {}, board});
        return kCannotCheck;
    }
    const std::vector<std::string>& operands = line.operands;
    // A command is the first word, and only when it came before "--".
    if (!operands.empty() && line.operandsBeforeDashes > 0 &&
        (operands[0] == "report" || operands[0] == "diff")) {
        const bool report = operands[0] == "report";
        std::vector<std::string> folders(operands.begin() + 1, operands.end());
        if (report && folders.empty())
            folders.push_back(".");
        if (report && folders.size() > 1)
            return refuse(output, "report takes one folder at most, got " + quotedName(folders[1]));
        if (!report && folders.size() != 2)
            return refuse(output, "diff takes two folders, BEFORE and AFTER");
        if (leavesOut)
            return refuse(output,
                          "--severity and --quiet are for the check, not for " + operands[0]);
        return describe(folders, report, asJson, output);
    }
    return check(operands.empty() ? std::vector<std::string>{"."} : operands, asJson, least,
                 output);
}

} // namespace mvx::boardcheck
