// The real boardcheck's command line, its JSON against its lines, and boards left exactly as they
// were: every byte, every entry and every time stamp.
#include "json_reader.h"
#include "program_run.h"
#include "test_board.h"
#include "test_boards.h"

#include "byte_fields.h"
#include "config_record.h"
#include "user_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace mvx::test {
namespace {

namespace fs = std::filesystem;

// Ends the message for a wrong command line, such as an unknown option or a missing argument. A
// folder that is missing or cannot be entered gets its message without this line, so it also marks
// which kind of failure a row expects.
const std::string kTryHelp = "Try 'boardcheck --help' for more information.\n";

// One row of the command line table. Standard output is matched only by its beginning, because
// what follows can hold counts and the temporary folder's absolute path. Standard error is matched
// whole, so a stray extra message fails the row.
struct CommandCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string outStart; // what standard output begins with
    std::string err;      // standard error, whole
};

// Every row runs the program with the scratch folder as its working folder, so names such as
// "missing" and "plain" resolve there and come back in the messages just as they were typed. The
// rows share one scratch folder, so a row that changed it would disturb those after it.
TEST(CommandLine, OptionsStatusesAndMessages) {
    TempFolder scratch;
    // The board lies in the scratch folder itself, which makes "." and a command with no folder
    // both mean the clean board.
    makeCleanBoard(scratch.path());
    // A folder whose name looks like a bundle of options, reachable by that name only after "--".
    // It stays empty, so checking it ends with status 66.
    scratch.makeFolder("-board");
    // This name is also a command word: "report" first on the line is the command, while after
    // "--" or after the command word it is this empty folder.
    scratch.makeFolder("report");
    // A regular file, for the rows where a folder is expected and something else is found.
    scratch.write("plain", {1, 2, 3});
    // The first literal is made a std::string so that the + signs join texts; two bare literals
    // cannot be added. The version comes from the build's macro, so the rows follow a new version
    // number without an edit.
    const std::string version = std::string("boardcheck (Morvalux maintenance tools) ") +
                                MORVALUX_VERSION +
                                "\nCopyright (C) 2026 The Morvalux maintainers\n";
    // Status 0 is a command carried out with no errors found, 2 a wrong command line or a folder
    // that cannot be reached, 66 a folder that holds no board. With several folders the worst
    // counts: "." gives 0 and "-board" 66, so the run ends with 66. After -C, folders are resolved
    // from the new place: with --board=report, ".." is the board again, while "." is the empty
    // folder.
    const CommandCase cases[] = {
        {"--help", {"--help"}, 0, "Usage: boardcheck [OPTION]... [FOLDER]...\n", ""},
        {"-h after a folder", {"missing", "-h"}, 0, "Usage: boardcheck", ""},
        {"--version", {"--version"}, 0, version, ""},
        {"-V", {"-V"}, 0, version, ""},
        {"an unknown long option",
         {"--colour"},
         2,
         "",
         "boardcheck: unrecognized option '--colour'\n" + kTryHelp},
        {"an unknown short option in a bundle",
         {"-jx"},
         2,
         "",
         "boardcheck: invalid option -- 'x'\n" + kTryHelp},
        {"a value for an option that takes none",
         {"--json=yes"},
         2,
         "",
         "boardcheck: option '--json' doesn't allow an argument\n" + kTryHelp},
        {"the first of an unknown option and --help decides",
         {"--colour", "--help"},
         2,
         "",
         "boardcheck: unrecognized option '--colour'\n" + kTryHelp},
        {"a missing folder",
         {"missing"},
         2,
         "",
         "boardcheck: cannot check 'missing': no such folder\n"},
        {"a file given as the folder",
         {"plain"},
         2,
         "",
         "boardcheck: cannot check 'plain': not a folder\n"},
        {"a missing folder with --json still gives a document",
         {"--json", "missing"},
         2,
         "{\"tool\":\"boardcheck\",\"mode\":\"check\",\"status\":2,\"reasons\":[\"cannot check "
         "missing: no such "
         "folder\"],\"summary\":{\"error\":0,\"warning\":0,\"note\":0},\"changes\":"
         "[],\"board\":\"/",
         "boardcheck: cannot check 'missing': no such folder\n"},
        {"two folders, each finding led by its folder, the worst status",
         {"-v", "--", ".", "-board"},
         66,
         ".: note CONFIG.BBS -: the area lists",
         "boardcheck: -board: no board here: neither CONFIG.BBS nor USERS\n"},
        {"a folder that cannot be checked among others",
         {".", "missing"},
         2,
         ".: healthy: 0 errors, 0 warnings; ",
         "boardcheck: cannot check 'missing': no such folder\n"},
        {"after --, report is a folder, which holds no board",
         {"--", "report"},
         66,
         "",
         "boardcheck: report: no board here: neither CONFIG.BBS nor USERS\n"},
        {"report of the folder report, which holds no board",
         {"report", "--", "report"},
         66,
         "",
         "boardcheck: report: no board here: neither CONFIG.BBS nor USERS\n"},
        {"--json for a report of a folder with no board: the reason in the document too",
         {"-j", "report", "report"},
         66,
         "{\"tool\":\"boardcheck\",\"mode\":\"report\",\"status\":66,\"reasons\":[\"report: no "
         "board here: neither CONFIG.BBS nor USERS\"],",
         "boardcheck: report: no board here: neither CONFIG.BBS nor USERS\n"},
        {"diff of a board and a folder with no board",
         {"diff", ".", "report"},
         66,
         "",
         "boardcheck: report: no board here: neither CONFIG.BBS nor USERS\n"},
        {"report without its folder, the current one", {"report"}, 0, "Board in .\n", ""},
        {"report with two folders",
         {"report", ".", "."},
         2,
         "",
         "boardcheck: report takes one folder at most, got '.'\n" + kTryHelp},
        {"--json for report, the current folder",
         {"report", "--json"},
         0,
         "{\"tool\":\"boardcheck\",\"mode\":\"report\",\"status\":0,\"reasons\":[],",
         ""},
        {"--json for a report of a missing folder: the reason in the document too",
         {"-j", "report", "missing"},
         2,
         "{\"tool\":\"boardcheck\",\"mode\":\"report\",\"status\":2,\"reasons\":[\"cannot "
         "read missing: no such folder\"],\"summary\":null,\"changes\":[],\"board\":\"/",
         "boardcheck: cannot read missing: no such folder\n"},
        {"-q for diff",
         {"-q", "diff", ".", "."},
         2,
         "",
         "boardcheck: --severity, --quiet and --verbose are for the check, not for diff\n" +
             kTryHelp},
        {"-v for report",
         {"report", "-v"},
         2,
         "",
         "boardcheck: --severity, --quiet and --verbose are for the check, not for report\n" +
             kTryHelp},
        {"--as for report",
         {"--as=nobody", "report"},
         2,
         "",
         "boardcheck: --as is for the check, not for report\n" + kTryHelp},
        {"--as a user the system does not know",
         {"--as", "no-such-user-here"},
         2,
         "",
         "boardcheck: --as: no user 'no-such-user-here'\n" + kTryHelp},
        {"a severity that is none",
         {"--severity=notes"},
         2,
         "",
         "boardcheck: invalid argument 'notes' for '--severity'; valid arguments are 'note', "
         "'warning' and 'error'\n" +
             kTryHelp},
        {"a severity not given",
         {"--severity"},
         2,
         "",
         "boardcheck: option '--severity' requires an argument\n" + kTryHelp},
        {"-C, the board from elsewhere",
         {"-C", "report", "--", "."},
         66,
         "",
         "boardcheck: .: no board here: neither CONFIG.BBS nor USERS\n"},
        {"-C, then a report from there",
         {"--board=report", "report", ".."},
         0,
         "Board in ..\n",
         ""},
        {"-C, a folder that cannot be entered",
         {"-C", "plain"},
         2,
         "",
         "boardcheck: Cannot enter the folder 'plain': not a folder.\n"},
        {"-C, a folder that cannot be entered, with --json: a document all the same",
         {"-C", "plain", "--json"},
         2,
         "{\"tool\":\"boardcheck\",\"mode\":\"check\",\"status\":2,\"reasons\":[\"Cannot "
         "enter the folder 'plain': not a folder.\"],\"summary\":null,\"changes\":[],"
         "\"board\":\"/",
         "boardcheck: Cannot enter the folder 'plain': not a folder.\n"},
        {"diff with one folder",
         {"diff", "."},
         2,
         "",
         "boardcheck: diff takes two folders, BEFORE and AFTER\n" + kTryHelp},
        {"report of a missing folder",
         {"report", "missing"},
         2,
         "",
         "boardcheck: cannot read missing: no such folder\n"},
        {"-- makes a name starting with - a folder",
         {"--", "-board"},
         66,
         "",
         "boardcheck: -board: no board here: neither CONFIG.BBS nor USERS\n"},
        {"the current folder by default, its verdict alone",
         {},
         0,
         "healthy: 0 errors, 0 warnings; ",
         ""},
        {"-v shows the notes", {"-v"}, 0, "note CONFIG.BBS -: the area lists", ""},
        {"report", {"report", "."}, 0, "Board in .\nCONFIG.BBS   5633 bytes", ""},
    };
    for (const CommandCase& c : cases) {
        // Many rows expect the same status, so the trace puts the row's name into each failure
        // message.
        SCOPED_TRACE(c.name);
        std::vector<std::string> argv{BOARDCHECK_PROGRAM};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ProgramRun run = runProgram(scratch.path(), argv, plainLocale());
        // EXPECT and not ASSERT, so one failing row does not keep the later ones from running. The
        // program's own output is added because a wrong status says little alone.
        EXPECT_EQ(run.exitStatus, c.status) << run.out << run.err;
        // A prefix test, so an empty outStart accepts any output. The failure message is cut to
        // 300 characters, as a whole JSON document would drown it.
        EXPECT_TRUE(run.out.starts_with(c.outStart)) << run.out.substr(0, 300);
        EXPECT_EQ(run.err, c.err);
    }
}

// A board with findings of every severity: deleted users and mail for them
// (notes and warnings), and a missing file list (an error... or a warning).
void makeBoardWithFindings(const TempFolder& scratch, const std::string& name) {
    scratch.makeFolder(name);
    makeCleanBoard(scratch.pathOf(name));
    // Read back and shortened, not written anew, so the bytes that remain are still those of a
    // real configuration. The report row above expects 5633 bytes for a clean board; cutting to
    // 4000 drops the last 1633.
    Bytes config = scratch.read(name + "/CONFIG.BBS");
    config.resize(4000); // a short CONFIG.BBS is an error
    scratch.write(name + "/CONFIG.BBS", config);
    scratch.write(name + "/USERINDX", {1, 2, 3}); // a partial index: a warning
}

// The findings shown are warnings and errors, all with -v, those at --severity and above; -q
// shows none. Each check ends with its verdict line, which counts every finding, those left
// out apart. Several folders: the lines of each, led by its folder, in the order given; the
// status the worst.
TEST(CommandLine, SeverityVerdictAndSeveralFolders) {
    // No count of findings is written down here. One run with -v supplies the full list, and the
    // lines and verdicts expected of the other runs are derived from it, so the test holds when
    // the checks find more or fewer things.
    TempFolder scratch;
    scratch.makeFolder("clean");
    makeCleanBoard(scratch.pathOf("clean"));
    makeBoardWithFindings(scratch, "faulty");
    // The arguments are taken by value because the program's path is inserted in front. The
    // constant lists in the table below must stay as they are.
    const auto check = [&](std::vector<std::string> args) {
        args.insert(args.begin(), BOARDCHECK_PROGRAM);
        return runProgram(scratch.path(), args, plainLocale());
    };
    // The reference run: what it prints, less its last line, is taken as the complete list of
    // findings in their order.
    const ProgramRun all = check({"-v", "faulty"});
    ASSERT_EQ(all.exitStatus, 1) << all.err;
    std::vector<std::string> findings = linesOf(all.out);
    // Guards the pop_back that follows, which is undefined on an empty vector.
    ASSERT_FALSE(findings.empty());
    findings.pop_back(); // the verdict
    // Groups the lines by their first word, the text before the first space: "note CONFIG.BBS -:
    // ..." goes under "note".
    std::map<std::string, std::vector<std::string>> bySeverity;
    for (const std::string& line : findings)
        bySeverity[line.substr(0, line.find(' '))].push_back(line);
    // Looking up a missing severity with [] adds an empty list, which these assertions then
    // reject. Once all three have passed, the map holds at least those three keys.
    ASSERT_FALSE(bySeverity["note"].empty());
    ASSERT_FALSE(bySeverity["warning"].empty());
    ASSERT_FALSE(bySeverity["error"].empty());
    // A fourth key would mean a line that begins with some other word, which the filtering below
    // would silently leave out.
    ASSERT_EQ(bySeverity.size(), 3u) << all.out;
    // The findings form the outer loop, so the chosen lines keep the order in which the program
    // printed them and are not grouped by severity. The space added after the severity makes the
    // whole first word match.
    const auto kept = [&](std::initializer_list<const char*> severities) {
        std::vector<std::string> lines;
        for (const std::string& line : findings)
            for (const char* severity : severities)
                if (line.starts_with(std::string(severity) + " "))
                    lines.push_back(line);
        return lines;
    };
    // Gives a count as the verdict words it: one finding is "1 error", two are "2 errors", and
    // none would be "0 errors".
    const auto counted = [&](const char* severity) {
        const std::size_t n = bySeverity[severity].size();
        return std::to_string(n) + " " + severity + (n == 1 ? "" : "s");
    };
    const std::string errors = counted("error");
    const std::string warnings = counted("warning");
    const std::string notes = counted("note");
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> lines;
        std::string verdict;
    };
    // Severities that were shown are joined by commas; those left out follow a semicolon with the
    // hint about -v. With 1 error, 2 warnings and 5 notes, the default run ends "errors found: 1
    // error, 2 warnings; 5 notes, -v shows them". With -q there are no lines, yet the verdict
    // counts everything and gives no hint. The third row is used again below by its index.
    const Case cases[] = {
        {{"-v", "faulty"}, findings, "errors found: " + errors + ", " + warnings + ", " + notes},
        {{"--severity=note", "faulty"},
         findings,
         "errors found: " + errors + ", " + warnings + ", " + notes},
        {{"faulty"},
         kept({"warning", "error"}),
         "errors found: " + errors + ", " + warnings + "; " + notes + ", -v shows them"},
        {{"--severity=warning", "faulty"},
         kept({"warning", "error"}),
         "errors found: " + errors + ", " + warnings + "; " + notes + ", -v shows them"},
        {{"--sev", "error", "faulty"},
         kept({"error"}),
         "errors found: " + errors + "; " + warnings + " and " + notes + ", -v shows them"},
        {{"-q", "faulty"}, {}, "errors found: " + errors + ", " + warnings + ", " + notes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const ProgramRun run = check(c.args);
        EXPECT_EQ(run.exitStatus, 1);
        // The row is constant, so its lines are copied before the verdict is added. Comparing
        // whole lists checks the order and the absence of further lines too.
        std::vector<std::string> expected = c.lines;
        expected.push_back(c.verdict);
        EXPECT_EQ(linesOf(run.out), expected);
    }
    // A board with warnings but no errors, checked for errors alone: its verdict says no more.
    scratch.makeFolder("warned");
    makeCleanBoard(scratch.pathOf("warned"));
    // The same partial index as in the faulty board, but beside an intact CONFIG.BBS, so no error
    // joins the warning.
    scratch.write("warned/USERINDX", {1, 2, 3});
    const ProgramRun warned = check({"--severity=error", "warned"});
    // Warnings alone leave the status at 0; only errors raise it to 1.
    EXPECT_EQ(warned.exitStatus, 0) << warned.out;
    // The warning is hidden by the chosen severity, so the verdict is the sole line.
    ASSERT_EQ(linesOf(warned.out).size(), 1u) << warned.out;
    EXPECT_TRUE(warned.out.starts_with("no errors: 0 errors; ")) << warned.out;
    EXPECT_TRUE(check({"warned"}).out.starts_with("warning ")) << "the warning is shown by default";

    const ProgramRun cleanNotes = check({"-v", "clean"});
    const std::vector<std::string> cleanLines = linesOf(cleanNotes.out);
    // The -v output must hold at least one note besides the verdict, otherwise the count derived
    // next would say nothing about notes.
    ASSERT_GT(cleanLines.size(), 1u) << "a clean board has notes";
    const std::string cleanVerdict =
        "healthy: 0 errors, 0 warnings, " + std::to_string(cleanLines.size() - 1) + " notes";
    // All lines but the last are notes, so the verdict must count one fewer than the lines: 4
    // lines would mean 3 notes.
    EXPECT_EQ(cleanLines.back(), cleanVerdict);
    const ProgramRun quietClean = check({"-q", "clean"});
    EXPECT_EQ(quietClean.exitStatus, 0);
    // Compared with the line end included, which proves that the verdict is the whole output. It
    // is the same verdict as with -v, without a hint.
    EXPECT_EQ(quietClean.out, cleanVerdict + "\n");

    // The clean folder is named twice, around the faulty one. This shows that a repeated folder is
    // checked again, that the order given is kept, and that a healthy last folder does not hide
    // the earlier status 1.
    const ProgramRun both = check({"clean", "faulty", "clean"});
    EXPECT_EQ(both.exitStatus, 1);
    const std::string cleanShort = "healthy: 0 errors, 0 warnings; " +
                                   std::to_string(cleanLines.size() - 1) + " notes, -v shows them";
    // Builds the expected output in the order of the arguments, with each folder's name before
    // every one of its lines, the verdict among them.
    std::vector<std::string> led{"clean: " + cleanShort};
    for (const std::string& line : kept({"warning", "error"}))
        led.push_back("faulty: " + line);
    // Index 2 is the row that checks the faulty folder without options, as this run does. A row
    // inserted before it in the table would make this pick another verdict.
    led.push_back("faulty: " + cases[2].verdict);
    led.push_back("clean: " + cleanShort);
    EXPECT_EQ(linesOf(both.out), led);
    // The document of several folders: the members every document has, the
    // summary the findings of all of them, then each folder's object in order.
    const ProgramRun json = check({"--json", "-q", "clean", "faulty"});
    EXPECT_EQ(json.exitStatus, 1);
    const auto document = parseJson(json.out);
    // The document is dereferenced from here on, so a failed parse has to end the test.
    ASSERT_TRUE(document) << json.out;
    EXPECT_EQ((*document)["tool"].asText(), "boardcheck");
    EXPECT_EQ((*document)["mode"].asText(), "check");
    EXPECT_EQ((*document)["status"].asInt(), 1);
    const auto& boards = (*document)["boards"].asArray();
    // Must hold before the entries are indexed below.
    ASSERT_EQ(boards.size(), 2u);
    // Only the end is compared, because the document gives a longer path than the name typed, and
    // the part in front is the temporary folder's.
    EXPECT_TRUE(boards[0]["folder"].asText().ends_with("/clean"));
    EXPECT_EQ(boards[0]["status"].asInt(), 0);
    EXPECT_EQ(boards[1]["status"].asInt(), 1);
    const std::vector<std::string> faultyLines = kept({"warning", "error"});
    EXPECT_EQ(boards[1]["findings"].asArray().size(), faultyLines.size());
    // The clean board contributes no warnings or errors, so the sum over both folders equals the
    // faulty board's own count. The cast keeps the comparison between signed numbers.
    EXPECT_EQ((*document)["summary"]["warning"].asInt() + (*document)["summary"]["error"].asInt(),
              static_cast<std::int64_t>(faultyLines.size()));
}

// Under a locale that is not UTF-8 the lines show every character beyond
// ASCII as '?', as the tools' screens do; JSON is UTF-8 whatever the locale.
TEST(CommandLine, TheLocaleDecidesHowTextIsShown) {
    TempFolder scratch;
    makeCleanBoard(scratch.path());
    // The write below starts at kSize, one record length in, so it changes the second user's
    // handle and leaves the first alone. In code page 437 the byte 0x82 is é and 0x01 a smiling
    // face, which gives one letter and one symbol beyond ASCII.
    Bytes users = scratch.read("USERS");
    // A handle the check names (USERINDX no longer holds it) and a section
    // name the report shows.
    writeCountedString(users, UserRecord::kSize, 35, "Caf\x82 \x01");
    scratch.write("USERS", users);
    Bytes config = scratch.read("CONFIG.BBS");
    // The same text goes into the configuration because the report shows section names. Each of
    // the three commands thus has a place where the text must appear.
    writeCountedString(config, ConfigRecord::kSectionNamesOffset,
                       ConfigRecord::kSectionNameCapacity, "Caf\x82 \x01");
    scratch.write("CONFIG.BBS", config);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-v"}, {"report"}, {"--json"}}) {
        SCOPED_TRACE(args[0]);
        std::vector<std::string> argv{BOARDCHECK_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        const ProgramRun utf8 = runProgram(scratch.path(), argv, plainLocale());
        // LC_ALL outranks LANG and the other locale variables, so this one entry is enough to turn
        // the UTF-8 run into a plain C one.
        const ProgramRun ascii = runProgram(scratch.path(), argv, plainLocale({"LC_ALL=C"}));
        EXPECT_EQ(ascii.exitStatus, utf8.exitStatus);
        // The expected bytes are the UTF-8 forms: C3 A9 for é and E2 98 BA for the smiling face.
        EXPECT_NE(utf8.out.find("Caf\xC3\xA9 \xE2\x98\xBA"), std::string::npos) << utf8.out;
        if (!args.empty() && args[0] == "--json") {
            // Byte for byte the same, as the locale must have no influence on the document. The
            // checks for question marks further down do not apply to it.
            EXPECT_EQ(ascii.out, utf8.out);
            continue;
        }
        // One question mark stands for each character, not for each byte: é takes two bytes in
        // UTF-8 and the face three, yet each becomes a single '?'.
        EXPECT_NE(ascii.out.find("Caf? ?"), std::string::npos) << ascii.out;
        // The cast matters where char is signed: there a byte such as 0xC3 is negative and would
        // pass as smaller than 0x80.
        EXPECT_TRUE(std::all_of(ascii.out.begin(), ascii.out.end(),
                                [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
        // Replacing characters must neither add nor lose a line.
        EXPECT_EQ(linesOf(ascii.out).size(), linesOf(utf8.out).size());
    }
}

// Every entry below the folder, links not followed: its kind and mode,
// size, modification and change times, and its bytes.
struct EntryState {
    mode_t mode = 0;
    off_t size = 0;
    // For a folder this moves when an entry in it is made, renamed or removed, so a subfolder
    // shows even a file that was created and deleted again.
    timespec modified{};
    // The change time cannot be set by a program through the usual calls, so a write shows here
    // even if the modification time was put back afterwards.
    timespec changed{};
    // Filled in for regular files only. For other entries it stays zero on both sides, as bytes
    // stays empty, and so has no effect on the comparison.
    timespec accessed{};
    Bytes bytes;
    // Written out by hand because timespec is a plain C struct without an equality operator, so a
    // defaulted comparison would not be available.
    bool operator==(const EntryState& other) const {
        const auto same = [](const timespec& a, const timespec& b) {
            return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
        };
        return mode == other.mode && size == other.size && same(modified, other.modified) &&
               same(changed, other.changed) && same(accessed, other.accessed) &&
               bytes == other.bytes;
    }
};

// Maps each path to its state, so two snapshots can be compared entry by entry whatever order the
// directory walk takes. Taking a snapshot must not itself alter what it records, since the same
// files are looked at again after the commands.
std::map<std::string, EntryState> stateOf(const std::string& folder) {
    std::map<std::string, EntryState> state;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        struct stat info {};
        ::lstat(entry.path().c_str(), &info);
        // The entry is made under its path first and then filled through the reference.
        EntryState& e = state[entry.path().string()];
        e.mode = info.st_mode;
        e.size = info.st_size;
        e.modified = info.st_mtim;
        e.changed = info.st_ctim;
        // A file's access time too, which reading for the owner keeps (a
        // folder's moves with the walk itself): read here as it is kept.
        if (S_ISREG(info.st_mode)) {
            // Comes from the lstat made before the file is opened.
            e.accessed = info.st_atim;
            // Without O_NOATIME this read could move the access time just recorded, and the second
            // snapshot would blame the program. Linux grants the flag only to the file's owner or
            // a privileged process; otherwise the open fails.
            const int fd = ::open(entry.path().c_str(), O_RDONLY | O_NOATIME | O_CLOEXEC);
            e.bytes.resize(static_cast<std::size_t>(info.st_size));
            // Also catches a failed open: reading from descriptor -1 returns -1, which is never a
            // file's size.
            EXPECT_EQ(::read(fd, e.bytes.data(), e.bytes.size()), info.st_size) << entry.path();
            ::close(fd);
        }
    }
    return state;
}

// Each board is prepared, photographed by stateOf, put through all the commands, and photographed
// again. The preparation has to be finished before the first snapshot, as any later write of the
// test's own would count as a change.
TEST(ReadOnly, BoardsAreLeftExactlyAsTheyWere) {
    struct Case {
        const char* name;
        // Brings a clean board into the state of the case, within the same folder.
        std::function<void(const TempFolder&)> plant;
    };
    const Case cases[] = {
        {"clean board", [](const TempFolder&) {}},
        {"replacement cut after its commit point, mail written since",
         [](const TempFolder& b) {
             // The mail folder is set before writeHalfReplaced is given the board, so the mail
             // appended below is looked for under the same name.
             Board packed = randomBoard(5, 8, 12);
             packed.mailFolder = "MAIL";
             writeHalfReplaced(b, packed);
             Bytes mail = b.read("MAIL/EMAIL");
             mail.resize(mail.size() + 84, 1);
             b.write("MAIL/EMAIL", mail);
         }},
        {"leftovers of a run cut before its commit point, read-only and doubled files",
         [](const TempFolder& b) {
             b.write("USERS.TMP", patternBytes(100, 1));
             b.write("MAIL/EMAIL.TMP", patternBytes(100, 2));
             b.write("SLIMROLL.JNL", patternBytes(7, 3));
             // On a file system that tells upper from lower case this is a second file beside
             // USERS, with the same bytes.
             b.write("users", b.read("USERS"));
             b.makeReadOnly("MAIL/EMAIL");
             b.makeReadOnly("AREA1.2");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so no leftovers or read-only files pass from one to the
        // next.
        TempFolder board;
        makeCleanBoard(board.path());
        c.plant(board);
        // Last read long ago, so that any read moves the access time; and the
        // file system's clock past the board's times, so that a change made
        // within the tick of the last write shows.
        const timespec longAgo[2] = {{978307200, 0}, {0, UTIME_OMIT}}; // 1 January 2001
        for (const auto& entry : fs::recursive_directory_iterator(board.path()))
            if (entry.is_regular_file())
                ::utimensat(AT_FDCWD, entry.path().c_str(), longAgo, 0);
        // Has to follow the loop above, because setting the access times moves the files' change
        // times to the present, and has to precede the snapshot.
        letTheFileClockPass(board.path());
        const auto before = stateOf(board.path());
        // The check, the report and the diff, as lines and as JSON.
        const std::vector<std::vector<std::string>> commands = {
            {"--"}, {"--json"}, {"report"}, {"report", "--json"}, {"diff", "-j", ".", "."}};
        // All commands run between one pair of snapshots, so a difference found below may come
        // from any of them. The diff names the same board on both sides.
        for (const std::vector<std::string>& command : commands) {
            SCOPED_TRACE(command.front() + (command.size() > 1 ? " " + command[1] : ""));
            std::vector<std::string> argv{BOARDCHECK_PROGRAM};
            argv.insert(argv.end(), command.begin(), command.end());
            const ProgramRun run = runProgram(board.path(), argv, plainLocale());
            // Status 1 is acceptable, since a planted board may well hold errors. Status 2 would
            // mean the board was not examined, and leaving it untouched would then prove nothing.
            EXPECT_NE(run.exitStatus, 2) << run.err;
            EXPECT_FALSE(run.out.empty());
        }
        const auto after = stateOf(board.path());
        EXPECT_EQ(before.size(), after.size());
        // This pass finds entries that vanished or changed and the last loop those that were
        // added. The sizes compared above would not tell which path is concerned.
        for (const auto& [path, state] : before) {
            const auto found = after.find(path);
            // Ends the test before the iterator is dereferenced.
            ASSERT_NE(found, after.end()) << path << " is gone";
            EXPECT_TRUE(found->second == state) << path << " changed";
        }
        for (const auto& [path, state] : after)
            EXPECT_TRUE(before.count(path) != 0) << path << " was made";
    }
}

#ifdef PYTHON3_PROGRAM
// The JSON document, parsed by Python and written back as lines, equals the
// lines of a text run: every finding, every escape.
TEST(Json, ParsesAndHoldsTheSameFindingsAsTheLines) {
    TempFolder scratch;
    scratch.makeFolder("board");
    makeCleanBoard(scratch.pathOf("board"));
    // Texts that need escaping: a handle of quotes, a backslash, control
    // bytes and code page 437 letters; folder texts with a zero byte.
    Bytes users = scratch.read("board/USERS");
    // The length is given because the text ends in a zero byte: built from the literal alone, the
    // string would stop before it and hold 10 characters, not 11.
    const std::string awkward = std::string("\"Q\\\x01\n\t\x82t\xE1\x7F\0", 11);
    writeCountedString(users, UserRecord::kSize, 35, awkward);
    // Offset 0 is the first user's record, so two different handles need a quote escaped.
    writeCountedString(users, 0, 35, "Sys\"op");
    scratch.write("board/USERS", users);
    Bytes config = scratch.read("board/CONFIG.BBS");
    // The zero byte lies in the middle here, so the length of 6 is needed to keep the "IL\" after
    // it.
    writeCountedString(config, ConfigRecord::kEmailDirOffset, 100, std::string("MA\0IL\\", 6));
    writeCountedString(config, ConfigRecord::kAreaListDirOffset, 100, "D\xC3TA");
    scratch.write("board/CONFIG.BBS", config);

    // Run with -v because the notes are in the comparison as well: the script writes a line for
    // every finding in the document, whatever its severity.
    const ProgramRun lines =
        runProgram(scratch.path(), {BOARDCHECK_PROGRAM, "-v", "board"}, plainLocale());
    const ProgramRun json =
        runProgram(scratch.path(), {BOARDCHECK_PROGRAM, "--json", "board"}, plainLocale());
    ASSERT_EQ(lines.exitStatus, 1) << lines.err;
    ASSERT_EQ(json.exitStatus, 1) << json.err;
    // Saved in the scratch folder, which is also the script's working folder, so the script can
    // open it by its bare name.
    scratch.write("findings.json", Bytes(json.out.begin(), json.out.end()));
    // Rebuilds each line as "severity file record: text", with '-' where the record is null. The
    // file is opened with newline='' so that Python writes the line ends untranslated. A failed
    // assert ends Python with a nonzero status, which the test sees below.
    const std::string script =
        "import json,sys\n"
        "d=json.load(open('findings.json',encoding='utf-8'))\n"
        "assert d['status']==1 and d['cannotCheck'] is None\n"
        "f=d['findings']\n"
        "for s in ('error','warning','note'):\n"
        "  assert d['counts'][s]==sum(1 for x in f if x['severity']==s), s\n"
        "out=open('from-json.txt','w',encoding='utf-8',newline='')\n"
        "for x in f:\n"
        "  r='-' if x['record'] is None else str(x['record'])\n"
        "  out.write(x['severity']+' '+x['file']+' '+r+': '+x['what']+'\\n')\n";
    scratch.write("check.py", Bytes(script.begin(), script.end()));
    const ProgramRun parse =
        runProgram(scratch.path(), {PYTHON3_PROGRAM, "check.py"}, plainLocale());
    // If the script failed, from-json.txt may be missing or incomplete, so nothing after this
    // would be meaningful.
    ASSERT_EQ(parse.exitStatus, 0) << parse.err << json.out.substr(0, 2000);
    const Bytes fromJson = scratch.read("from-json.txt");
    // The lines end with the verdict, which the document gives as its counts.
    const std::size_t verdict = lines.out.rfind('\n', lines.out.size() - 2);
    ASSERT_NE(verdict, std::string::npos) << lines.out;
    // Equal byte for byte: the same findings in the same order, with each escaped character read
    // back as the one the lines show.
    EXPECT_EQ(std::string(fromJson.begin(), fromJson.end()), lines.out.substr(0, verdict + 1));
    // The awkward handle is a finding of USERINDX, shown through code page 437
    // (0x01 is a smiling face).
    EXPECT_NE(lines.out.find("\"\"Q\\\xE2\x98\xBA"), std::string::npos) << lines.out;
}
#endif

} // namespace
} // namespace mvx::test
