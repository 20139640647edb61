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
    "SLIMROLL and ZEROMARK would find them when run by this user, and say what\n"
    "would go wrong. Nothing is changed: every file is opened for reading only,\n"
    "nothing is created, renamed or removed. A share of the board's locks is held\n"
    "while it reads, as a preview holds it: a board a run holds is not checked\n"
    "(status 75).\n"
    "\n"
    "It reads CONFIG.BBS, USERS, USERINDX, EMAIL (in the configured e-mail\n"
    "folder), AREADIR.1 to AREADIR.5 (in the configured area-list folder), the\n"
    "file lists Area<k>.<n>, and what an interrupted SLIMROLL left (SLIMROLL.JNL,\n"
    "USERS.TMP, USERINDX.TMP, EMAIL.TMP). A lock a tool could not take or a file\n"
    "it could not open for writing, for the user checked for, is an error that\n"
    "names the tool and the status it would end with ('ZEROMARK ends 2: ...').\n"
    "Each finding is one line, 'severity file record: what' (severity error,\n"
    "warning or note; record - for the whole file), led by 'FOLDER: ' when\n"
    "several folders are checked. Errors and warnings are shown, then one\n"
    "verdict line: 'healthy', 'warnings found', 'errors found' (or 'no errors',\n"
    "with --severity=error), with the count of each severity.\n"
    "\n"
    "Commands:\n"
    "  report [FOLDER]     describe the board's data files\n"
    "  diff BEFORE AFTER   what changed between two copies: users dropped, mail\n"
    "                      renumbered, costs changed; and whether AFTER is what\n"
    "                      a sound run of the tools makes of BEFORE\n"
    "\n"
    "Options:\n"
    "  -C, --board=DIR     work in the folder DIR, as if started there\n"
    "  -j, --json          write the findings, the report or the diff as one JSON\n"
    "                      document (UTF-8 whatever the locale; every finding,\n"
    "                      notes included, unless --severity or -q says less)\n"
    "      --severity=LEVEL\n"
    "                      show the findings of LEVEL and above: note (all of\n"
    "                      them), warning (the default) or error\n"
    "  -v, --verbose       show the notes too, as --severity=note\n"
    "  -q, --quiet         show the verdict line alone\n"
    "  -u, --as=USER       check for USER (a name or a number): root only; anyone\n"
    "                      may name themselves\n"
    "  -h, --help          show this help and exit\n"
    "  -V, --version       show the version and exit\n"
    "      --              end of options: the words after it are folders, even\n"
    "                      one named report or diff, or starting with -\n"
    "\n"
    "Exit status:\n";

constexpr program::ExitStatus kExitStatuses[] = {
    {0, "no warning and no error shown (notes allowed); a report done; a diff\n"
        "whose AFTER is what a sound run makes of BEFORE"},
    {1, "warnings or errors were found (with --severity=error, errors); a diff\n"
        "whose AFTER is not what a sound run makes of BEFORE"},
    {2, "a board cannot be checked (no such folder, unreadable), or a wrong\n"
        "command line"},
    {66, "no board here: the folder holds neither CONFIG.BBS nor USERS"},
    {71, "the system ran out of memory: one line says so; nothing was changed"},
    {75, "a run of a tool holds a board's lock: its files were not checked; try\n"
         "again once it has ended"},
};

constexpr const char* kHelpEnd =
    "\n"
    "Environment: MORVALUX_DRIVE_X names the host folder of DOS drive X:.\n";

// Where the output goes, and how its text is shown there.
struct Output {
    // References only: the streams must outlive this object. runBoardcheck points json at its
    // separate JSON stream when it gets one, else at out. The JSON documents go to json directly,
    // never through line(), so they are not reduced to ASCII.
    std::ostream& out;
    std::ostream& err;
    std::ostream& json; // UTF-8 whatever the locale
    bool utf8 = true;   // otherwise every character beyond ASCII in the lines shows as '?'

    // Text stays UTF-8 until this point and is reduced only as it is written. One call may hold an
    // inner newline, as refuse() does; only the last newline is added here.
    void line(std::ostream& stream, const std::string& text) const {
        stream << (utf8 ? text : asciiText(text)) << '\n';
    }
};

// Reports a wrong command line on err and yields the exit status, so a caller can return the
// result directly. No JSON document is written on this path, even with --json.
int refuse(const Output& output, const std::string& problem) {
    output.line(output.err, std::string(kProgram) + ": " + problem + "\nTry '" + kProgram +
                                " --help' for more information.");
    return kCannotCheck;
}

// Why the folder cannot be checked, or empty.
std::string unusableFolder(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status facts = fs::status(filesystemPath(folder), error);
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
    const std::filesystem::path resolved =
        std::filesystem::canonical(filesystemPath(folder), error);
    return error ? folder : hostPathOf(resolved);
}

// One folder's check, its findings at the chosen severity and above.
struct FolderCheck {
    std::string folder;
    int status = kClean;
    Findings findings;
    std::string cannotCheck;   // why the folder could not be checked; empty when it was
    std::string runInProgress; // the lock file a run holds, its files left unchecked
    bool checked = false;      // its files were checked
    bool noBoard = false;      // neither CONFIG.BBS nor USERS is there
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

constexpr const char* kNoBoardLine = "no board here: neither CONFIG.BBS nor USERS";

std::string runInProgressLine(const std::string& lockName) {
    return "a run is in progress (" + shownText(lockName) +
           " is locked): none of its files was checked; check again once it has ended";
}

// Relies on Severity being ordered from Note up to Error. With Note as the least, everything is
// kept.
Findings atLeast(const Findings& all, Severity least) {
    Findings kept;
    for (const Finding& finding : all.all())
        if (finding.severity >= least)
            kept.add(finding.severity, finding.file, finding.record, finding.what);
    return kept;
}

FolderCheck checkFolder(const std::string& folder, Severity least, const sys::UserIdentity* as,
                        const Output& output, Findings& all) {
    FolderCheck check{folder, kCannotCheck, {}, unusableFolder(folder), {}, false, false};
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
    if (!board::holdsBoard(".")) {
        output.line(output.err, std::string(kProgram) + ": " + folder + ": " + kNoBoardLine);
        check.noBoard = true;
    } else {
        BoardShares shares;
        if (const std::string held = shares.take(); !held.empty()) {
            check.runInProgress = held;
            output.line(output.err,
                        std::string(kProgram) + ": " + folder + ": " + runInProgressLine(held));
        } else {
            all = checkBoard(as);
            check.findings = atLeast(all, least);
            check.checked = true;
        }
    }
    // The seam takes UTF-8, whatever the host's own code page is.
    const std::u8string originName = origin.u8string();
    if (sys::changeFolder(std::string(originName.begin(), originName.end()).c_str()) != 0)
        output.line(output.err,
                    std::string(kProgram) + ": cannot return to the folder it was started in");
    check.folder = absolute(folder);
    check.status = !check.runInProgress.empty()      ? exit_status::kBoardBusy
                   : check.noBoard                   ? kNoBoard
                   : check.findings.needsAttention() ? kFindings
                                                     : kClean;
    return check;
}

// The words of the verdict line, kept together so that they read alike.
constexpr const char* kHealthy = "healthy";
constexpr const char* kNoErrors = "no errors";
constexpr const char* kErrorsFound = "errors found";
constexpr const char* kWarningsFound = "warnings found";
constexpr const char* kHiddenHint = ", -v shows them";

std::string counted(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The check's last line: what the board needs, and how many findings of each severity there
// were, those left out named apart with the option that shows them.
std::string verdictLine(const Findings& all, Severity least, bool quiet) {
    const std::size_t errors = all.count(Severity::Error);
    const std::size_t warnings = all.count(Severity::Warning);
    const std::size_t notes = all.count(Severity::Note);
    const bool warningsCount = least <= Severity::Warning;
    const char* word = errors != 0                      ? kErrorsFound
                       : warnings != 0 && warningsCount ? kWarningsFound
                       : warnings != 0                  ? kNoErrors
                                                        : kHealthy;
    std::vector<std::string> shown{counted(errors, "error", "errors")};
    std::vector<std::string> hidden;
    (warningsCount ? shown : hidden).push_back(counted(warnings, "warning", "warnings"));
    (least == Severity::Note ? shown : hidden).push_back(counted(notes, "note", "notes"));
    const auto joined = [](const std::vector<std::string>& parts, const char* between) {
        std::string text;
        for (const std::string& part : parts)
            text += (text.empty() ? "" : between) + part;
        return text;
    };
    if (quiet) {
        shown.insert(shown.end(), hidden.begin(), hidden.end());
        return std::string(word) + ": " + joined(shown, ", ");
    }
    std::string line = std::string(word) + ": " + joined(shown, ", ");
    if (!hidden.empty())
        line += "; " + joined(hidden, " and ") + kHiddenHint;
    return line;
}

// How the check shows what it found: the least severity shown (and counted in the status), and
// whether only the verdict line is written.
struct Showing {
    Severity least = Severity::Warning;
    bool quiet = false;
    const sys::UserIdentity* as = nullptr; // the user checked for, when not the running one
};

int check(const std::vector<std::string>& folders, bool json, Showing showing,
          const Output& output) {
    const Severity least = showing.least;
    std::vector<FolderCheck> checks;
    int status = kClean;
    for (const std::string& folder : folders) {
        Findings all;
        checks.push_back(checkFolder(folder, least, showing.as, output, all));
        status = std::max(status, checks.back().status);
        if (json)
            continue;
        // Several folders: each line is led by its folder, as grep leads its lines.
        const std::string lead = folders.size() > 1 ? folder + ": " : std::string();
        if (!showing.quiet)
            for (const Finding& finding : checks.back().findings.all())
                output.line(output.out, lead + findingLine(finding));
        if (checks.back().checked)
            output.line(output.out, lead + verdictLine(all, least, showing.quiet));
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
        if (checked.noBoard)
            report.reasons.push_back(checked.folder + ": " + kNoBoardLine);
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
    // A folder that cannot be described ends the command with its one line, and a script that
    // asked for a document gets one, which says why it is empty.
    const auto giveUp = [&](const std::string& folder, const std::string& reason, int status) {
        output.line(output.err, std::string(kProgram) + ": " + reason);
        if (json)
            output.json << program::jsonReportText({kProgram,
                                                    report ? "report" : "diff",
                                                    status,
                                                    {reason},
                                                    {},
                                                    {},
                                                    program::absoluteFolder({folder})});
        return status;
    };
    for (const std::string& folder : folders)
        if (const std::string why = unusableFolder(folder); !why.empty())
            return giveUp(folder, "cannot read " + folder + ": " + why, kCannotCheck);
    for (const std::string& folder : folders)
        if (!board::holdsBoard(folder))
            return giveUp(folder, folder + ": " + kNoBoardLine, kNoBoard);
    // A diff ends as diff(1) does: 1 when the copies differ in a way no sound run makes.
    bool sound = true;
    if (json) {
        output.json << (report ? board::reportBoardJson(folders[0])
                               : board::diffBoardsJson(folders[0], folders[1], sound));
        return sound ? kClean : kFindings;
    }
    const std::string text =
        report ? board::reportBoard(folders[0]) : board::diffBoards(folders[0], folders[1], sound);
    output.out << (output.utf8 ? text : asciiText(text));
    return sound ? kClean : kFindings;
}

// --severity's value: the least severity shown.
std::optional<Severity> severityNamed(const std::string& name) {
    // Compares with the names severityName() gives, so the match is exact: an abbreviation such as
    // "warn" yields nullopt, which the caller refuses.
    for (const Severity severity : {Severity::Note, Severity::Warning, Severity::Error})
        if (name == severityName(severity))
            return severity;
    return std::nullopt;
}

} // namespace

std::span<const program::ExitStatus> exitStatuses() {
    return kExitStatuses;
}

Findings checkBoard(const sys::UserIdentity* as) {
    forgetFolderNames(); // a check lists the folders it looks in afresh, as a tool's run does
    BoardLook look;
    look.as = as;
    Findings findings;
    checkConfig(look, findings);
    checkToolAccess(look, findings); // before the checks that tell what SLIMROLL stops at later
    checkUsers(look, findings);
    checkEmail(look, findings);
    checkReplacements(look, findings);
    checkAreas(look, findings);
    checkInterruptedPack(look, findings);
    checkSpellings(look, findings);
    checkHolders(look, findings);
    checkSharedNames(look, findings);
    return findings;
}

namespace {

// report and diff: a command is the first word, and only when it came before "--". Empty when
// the line names no command (the check is then asked for); otherwise the command's status.
std::optional<int> runCommand(const program::OptionLine& line, bool asJson, bool leavesOut,
                              const Output& output) {
    const std::vector<std::string>& operands = line.operands;
    if (operands.empty() || line.operandsBeforeDashes == 0 ||
        (operands[0] != "report" && operands[0] != "diff"))
        return std::nullopt;
    const bool report = operands[0] == "report";
    std::vector<std::string> folders(operands.begin() + 1, operands.end());
    if (report && folders.empty())
        folders.push_back(".");
    if (report && folders.size() > 1)
        return refuse(output, "report takes one folder at most, got " + quotedName(folders[1]));
    if (!report && folders.size() != 2)
        return refuse(output, "diff takes two folders, BEFORE and AFTER");
    if (!line.valuesOf('u').empty())
        return refuse(output, "--as is for the check, not for " + operands[0]);
    if (leavesOut)
        return refuse(output, "--severity, --quiet and --verbose are for the check, not for " +
                                  operands[0]);
    return describe(folders, report, asJson, output);
}

// --as: root may check for any user; anyone else for themselves, which is the plain check. as is
// left null for the user running the check, or points at other; a refusal gives its status.
std::optional<int> takeUserToCheckFor(const std::vector<std::string>& users, const Output& output,
                                      sys::UserIdentity& other, const sys::UserIdentity*& as) {
    if (users.empty())
        return std::nullopt;
    sys::UserIdentity running;
    if (const sys::HostError error = sys::userIdentity(nullptr, running);
        sys::kindOf(error) == sys::ErrorKind::Unsupported) {
        output.line(output.err, std::string(kProgram) +
                                    ": --as: this system cannot tell another user's access; the "
                                    "check is made for the user running it");
    } else if (const sys::HostError missing = sys::userIdentity(users.back().c_str(), other);
               missing != 0) {
        return refuse(output, "--as: " + (sys::kindOf(missing) == sys::ErrorKind::NotFound
                                              ? "no user " + quotedName(users.back())
                                              : quotedName(users.back()) + ": " +
                                                    dos::describeCode(sys::dosCodeOf(missing))));
    } else if (other.user != running.user) {
        if (running.user != 0)
            return refuse(output, "--as: only root may check for another user than itself");
        as = &other;
    }
    return std::nullopt;
}

} // namespace

int runBoardcheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  std::ostream* json) {
    constexpr std::array<program::OptionName, 8> kOptions{{
        program::kBoardOption,
        {"help", 'h'},
        {"version", 'V'},
        {"json", 'j'},
        {"severity", 's', true},
        {"quiet", 'q'},
        {"verbose", 'v'},
        {"as", 'u', true},
    }};
    const Output output{out, err, json != nullptr ? *json : out, hostTextIsUtf8()};
    const program::OptionLine line = program::readOptions(kOptions, args);
    // From left to right, the first of --help, --version and a fault decides.
    bool asJson = false;
    bool quiet = false;
    bool verbose = false;
    std::optional<Severity> named;
    std::size_t severities = 0;
    for (const char option : line.taken) {
        if (option == 'h') {
            out << kHelp << program::exitStatusText(kExitStatuses) << kHelpEnd << "See "
                << lines::manualPage(kProgram) << ".\n"
                << program::bugReportText();
            return kClean;
        }
        if (option == 'V') {
            out << program::versionText(kProgram);
            return kClean;
        }
        if (option == 'j')
            asJson = true;
        if (option == 'q')
            quiet = true;
        if (option == 'v')
            verbose = true;
        if (option == 's') {
            const std::string name = line.valuesOf('s')[severities++];
            named = severityNamed(name);
            if (!named)
                return refuse(output, "invalid argument " + quotedName(name) +
                                          " for '--severity'; valid arguments are 'note', "
                                          "'warning' and 'error'");
        }
    }
    const bool leavesOut = named || quiet || verbose;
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
    if (const auto ended = runCommand(line, asJson, leavesOut, output))
        return *ended;
    sys::UserIdentity other;
    const sys::UserIdentity* as = nullptr;
    if (const auto refused = takeUserToCheckFor(line.valuesOf('u'), output, other, as))
        return *refused;
    // The lines show warnings and errors unless asked otherwise; the document keeps every
    // finding unless asked otherwise, as it always has.
    Showing showing;
    showing.quiet = quiet && !asJson;
    showing.as = as;
    showing.least = named     ? *named
                    : verbose ? Severity::Note
                    : asJson  ? (quiet ? Severity::Warning : Severity::Note)
                              : Severity::Warning;
    return check(operands.empty() ? std::vector<std::string>{"."} : operands, asJson, showing,
                 output);
}

} // namespace mvx::boardcheck
