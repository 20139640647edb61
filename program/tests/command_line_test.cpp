// The command line in GNU style: options anywhere, "--", joined and cut options, refusals; the
// texts.
#include "command_line.h"
#include "program_run.h"
#include "run.h"
#include "tool_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mvx::program {
namespace {

using test::linesOf;

// Fills the run member of the two tools below. The tests here only parse words and build texts, so
// it is not called through them.
int runNothing(Run&) {
    return 0;
}

constexpr ExitStatus kDone[] = {{0, "done"}};

// Two tools that differ only in the options for scripts they act on.
const Tool kPlain{.name = "plain",
                  .title = "PLAIN",
                  .run = runNothing,
                  .operands = "[THING]",
                  .description = "Does nothing.\n",
                  .exitStatuses = kDone};
// No operands text is given here, yet rows below pass DATA to this tool and expect it back as an
// operand. The parser is thus held to collect operands without judging them by that text.
const Tool kScripted{.name = "scripted",
                     .title = "SCRIPTED",
                     .run = runNothing,
                     .description = "Does nothing.\n",
                     .exitStatuses = kDone,
                     .takesYes = true,
                     .takesDryRun = true};

// Each row goes through parseCommandLine once. The rows pin down a scan from left to right that
// stops at the first word or letter that settles the action: "-hx" gives Help because h is reached
// before x, while "-xh" is refused at x.
TEST(CommandLine, OptionsOperandsAndRefusals) {
    using Args = std::vector<std::string>;
    struct Case {
        const char* what;
        const Tool& tool;
        Args args;
        Action action;
        Args operands;
        // This and dryRun are compared only when the action is Run; in the other rows the values
        // are mere fillers. The "-y?" row holds false here although y comes before the question
        // mark.
        bool yes;
        bool dryRun;
        // The bare message, without the tool's name or a line end, which refusalText adds. It is
        // compared in all rows, so it must be empty for Run, Help and Version.
        std::string problem;
    };
    // The messages differ in what they quote. An unknown long option is quoted as typed, value
    // included ('--frob=1'), but a known one appears under its full long name without the value:
    // "--help=all" is reported as '--help', and "-n" as '--dry-run'.
    const Case kCases[] = {
        {"nothing", kPlain, {}, Action::Run, {}, false, false, ""},
        {"operands in order", kPlain, {"DATA", "x"}, Action::Run, {"DATA", "x"}, false, false, ""},
        {"a lone dash is an operand", kPlain, {"-"}, Action::Run, {"-"}, false, false, ""},
        {"an empty operand", kPlain, {""}, Action::Run, {""}, false, false, ""},
        {"help", kPlain, {"--help"}, Action::Help, {}, false, false, ""},
        {"help, short", kPlain, {"-h"}, Action::Help, {}, false, false, ""},
        {"help, cut", kPlain, {"--he"}, Action::Help, {}, false, false, ""},
        {"help after an operand",
         kPlain,
         {"DATA", "--help"},
         Action::Help,
         {"DATA"},
         false,
         false,
         ""},
        {"version", kPlain, {"--version"}, Action::Version, {}, false, false, ""},
        {"version, short", kPlain, {"-V"}, Action::Version, {}, false, false, ""},
        {"the first of help and version decides",
         kPlain,
         {"-V", "-h"},
         Action::Version,
         {},
         false,
         false,
         ""},
        {"after --, options are operands",
         kPlain,
         {"--", "--help", "-V"},
         Action::Run,
         {"--help", "-V"},
         false,
         false,
         ""},
        {"a second -- is an operand", kPlain, {"--", "--"}, Action::Run, {"--"}, false, false, ""},
        {"an unknown long option",
         kPlain,
         {"--frob"},
         Action::Refuse,
         {},
         false,
         false,
         "unrecognized option '--frob'"},
        {"an unknown long option with a value",
         kPlain,
         {"--frob=1"},
         Action::Refuse,
         {},
         false,
         false,
         "unrecognized option '--frob=1'"},
        {"a value where none is taken",
         kPlain,
         {"--help=all"},
         Action::Refuse,
         {},
         false,
         false,
         "option '--help' doesn't allow an argument"},
        {"an unknown short option",
         kPlain,
         {"-x"},
         Action::Refuse,
         {},
         false,
         false,
         "invalid option -- 'x'"},
        {"an unknown letter among joined ones",
         kPlain,
         {"-hx"},
         Action::Help,
         {},
         false,
         false,
         ""},
        {"an unknown letter before help",
         kPlain,
         {"-xh"},
         Action::Refuse,
         {},
         false,
         false,
         "invalid option -- 'x'"},
        {"a fault before help decides",
         kPlain,
         {"--frob", "--help"},
         Action::Refuse,
         {},
         false,
         false,
         "unrecognized option '--frob'"},
        {"help before a fault decides",
         kPlain,
         {"--help", "--frob"},
         Action::Help,
         {},
         false,
         false,
         ""},
        {"a fault after -- is an operand",
         kPlain,
         {"--", "--frob"},
         Action::Run,
         {"--frob"},
         false,
         false,
         ""},
        {"yes where the tool does not act on it",
         kPlain,
         {"--yes"},
         Action::Refuse,
         {},
         false,
         false,
         "option '--yes' is not available yet"},
        {"dry run where the tool does not act on it",
         kPlain,
         {"-n"},
         Action::Refuse,
         {},
         false,
         false,
         "option '--dry-run' is not available yet"},
        {"yes", kScripted, {"--yes"}, Action::Run, {}, true, false, ""},
        {"dry run, cut", kScripted, {"--dry"}, Action::Run, {}, false, true, ""},
        {"both, joined", kScripted, {"-yn", "DATA"}, Action::Run, {"DATA"}, true, true, ""},
        {"both, short", kScripted, {"-n", "-y"}, Action::Run, {}, true, true, ""},
        {"help as -?", kPlain, {"DATA", "-?"}, Action::Help, {}, false, false, ""},
        {"-? joined", kScripted, {"-y?"}, Action::Help, {}, false, false, ""},
        {"-? after -- is an operand", kPlain, {"--", "-?"}, Action::Run, {"-?"}, false, false, ""},
        {"/? after -- is an operand", kPlain, {"--", "/?"}, Action::Run, {"/?"}, false, false, ""},
#ifdef _WIN32
        {"/? asks for help, as Windows' own programs take it",
         kPlain,
         {"/?"},
         Action::Help,
         {},
         false,
         false,
         ""},
#else
        {"/? is an operand (a folder name)", kPlain, {"/?"}, Action::Run, {"/?"}, false, false, ""},
#endif
    };
    for (const Case& c : kCases) {
        // The rows share the same checks, so a failure would not tell which row it came from
        // without this. The checks are EXPECT, so one bad row does not hide the later ones.
        SCOPED_TRACE(c.what);
        const CommandLine line = parseCommandLine(c.tool, c.args);
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.problem, c.problem);
        // After help, version or a refusal, the operands and switches collected so far are not
        // part of what is tested.
        if (c.action != Action::Run)
            continue;
        EXPECT_EQ(line.options.operands, c.operands);
        EXPECT_EQ(line.options.yes, c.yes);
        EXPECT_EQ(line.options.dryRun, c.dryRun);
    }
}

// A word that starts with "/" is a switch on Windows, refused on one line that says what to type
// (the refusal's usual second line would send the operator to "--help"), and a path on POSIX.
TEST(CommandLine, SlashWordsAreWindowsSwitchesThereAndPathsElsewhere) {
    using Args = std::vector<std::string>;
    struct Case {
        const char* what;
        const Tool& tool;
        Args args;
        Action action;    // on Windows
        Action elsewhere; // with the slash words as operands
        // Compared on Windows only, and only for rows refused there. It is the whole text, with
        // the tool's name and the line end, unlike problem in the test above.
        std::string refusal;
    };
    // The hint "(-n for a preview)" is expected only from kScripted, which has takesDryRun;
    // kPlain's line goes straight to "see plain /?". A slash word is not read as its dash form:
    // "/y" is refused even by the tool that takes -y, and "/h" is refused rather than answered
    // with help.
    const Case kCases[] = {
        {"a preview typed as a switch",
         kScripted,
         {"/n"},
         Action::Refuse,
         Action::Run,
         "scripted: unknown switch '/n': options start with '-' (-n for a preview); see "
         "scripted /?\n"},
        {"a tool without a preview",
         kPlain,
         {"/frob"},
         Action::Refuse,
         Action::Run,
         "plain: unknown switch '/frob': options start with '-'; see plain /?\n"},
        {"after an operand",
         kScripted,
         {"DATA", "/y"},
         Action::Refuse,
         Action::Run,
         "scripted: unknown switch '/y': options start with '-' (-n for a preview); see "
         "scripted /?\n"},
        {"a slash alone",
         kPlain,
         {"/"},
         Action::Refuse,
         Action::Run,
         "plain: unknown switch '/': options start with '-'; see plain /?\n"},
        {"before help, it decides",
         kPlain,
         {"/h", "--help"},
         Action::Refuse,
         Action::Help,
         "plain: unknown switch '/h': options start with '-'; see plain /?\n"},
        {"after help, help decides", kPlain, {"--help", "/h"}, Action::Help, Action::Help, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const CommandLine line = parseCommandLine(c.tool, c.args);
#ifdef _WIN32
        EXPECT_EQ(line.action, c.action);
        if (c.action == Action::Refuse) {
            // The parsed line is passed whole, not just its problem, because this refusal is a
            // single line without the "Try" line that the overload for a bare problem adds.
            EXPECT_EQ(refusalText(c.tool, line), c.refusal);
        }
#else
        EXPECT_EQ(line.action, c.elsewhere);
        if (line.action == Action::Run) {
            // Comparing with all the words works because the rows that run here hold no dash
            // options: {"DATA", "/y"} comes back unchanged. A new row that mixes in an option and
            // still runs would need its own list of operands.
            EXPECT_EQ(line.options.operands, c.args);
        }
#endif
    }
    // Anywhere else a slash word is what it was: a value, or an operand after "--".
    const CommandLine folder = parseCommandLine(kScripted, {"-C", "/BBS", "--board=/x", "-n"});
    // These checks stand outside the #if and must hold on both platforms. "/BBS" is used up as the
    // value of -C before it could be judged as a switch, and the -n after it is still read as an
    // option.
    EXPECT_EQ(folder.action, Action::Run);
    // Both spellings feed one list, in the order typed.
    EXPECT_EQ(folder.boardFolders, (Args{"/BBS", "/x"}));
    const CommandLine operand = parseCommandLine(kScripted, {"-n", "--", "/n"});
    EXPECT_EQ(operand.action, Action::Run);
    // Only the word after the dashes is left; the -n before them was taken as an option.
    EXPECT_EQ(operand.options.operands, Args{"/n"});
    // Any other refusal keeps its pointer to the help.
    EXPECT_EQ(refusalText(kPlain, parseCommandLine(kPlain, {"-x"})),
              "plain: invalid option -- 'x'\nTry 'plain --help' for more information.\n");
}

TEST(CommandLine, QuestionMarkIsHelpOnlyWhereATableHasHelp) {
    // Without a "help" entry the question mark is just another unknown letter, so a program whose
    // table has no help refuses it.
    constexpr OptionName kNoHelp[] = {{"json", 'j'}};
    EXPECT_EQ(readOptions(kNoHelp, {"-?"}).problem, "invalid option -- '?'");
    constexpr OptionName kWithHelp[] = {{"json", 'j'}, {"help", 'H'}};
    // The letter reported for "?" is the one the table gives to "help". That letter is H here, not
    // the usual h, so a reader that answered with a fixed 'h' would fail: "-j?" must give j, then
    // H.
    EXPECT_EQ(readOptions(kWithHelp, {"-j?"}).taken, (std::vector<char>{'j', 'H'}));
}

// Every tool's help: its usage line, the sections an operator looks for,
// the options it acts on and none it does not, in lines a terminal keeps.
TEST(CommandLine, EveryToolsHelpNamesItsUsageOptionsAndStatuses) {
    // With an empty registry the loop below would check nothing and the test would pass.
    ASSERT_FALSE(registeredTools().empty());
    for (const Tool* tool : registeredTools()) {
        SCOPED_TRACE(tool->name);
        const std::string help = helpText(*tool);
        const std::vector<std::string> lines = linesOf(help);
        ASSERT_FALSE(lines.empty());
        std::string usage = std::string("Usage: ") + tool->name + " [OPTION]...";
        // Without operands the usage line must end at "[OPTION]...", as a trailing space would
        // fail the check below. The pointer is read here, so a tool needs at least an empty
        // string.
        if (*tool->operands != '\0')
            usage += std::string(" ") + tool->operands;
        EXPECT_EQ(lines.front(), usage);
        EXPECT_TRUE(help.ends_with("\n"));
        for (const std::string& line : lines) {
            // One less than the usual 80 columns. The size is in bytes, so a character of several
            // bytes counts more than once.
            EXPECT_LE(line.size(), 79u) << line;
            EXPECT_FALSE(line.ends_with(" ")) << line;
        }
        // The leading line ends tie a text to the start of a line, and the space after a number
        // keeps "2" from matching "25". Status 0 has to be the first row under its heading, since
        // both are searched for as one piece.
        for (const char* wanted :
             {"\nFiles:\n", "\nOptions:\n", "  -C, --board=DIR\n", "  -h, --help ",
              "  -V, --version ", "      -- ", "\nExit status:\n  0 ", "\n  2 ", "\n  255 "})
            EXPECT_NE(help.find(wanted), std::string::npos) << wanted;
        EXPECT_EQ(lines.back(), "Report bugs to: maintainers@morvalux.invalid");
        // Comparing the two truth values catches both faults: an option acted on but not listed,
        // and one listed but not acted on. The whole help is searched, so naming the option in a
        // tool's description counts as well.
        EXPECT_EQ(help.find("--yes") != std::string::npos, tool->takesYes);
        EXPECT_EQ(help.find("--dry-run") != std::string::npos, tool->takesDryRun);
    }
}

// -C DIR and --board=DIR in every form GNU getopt takes, and the value
// taken even when it looks like an option; the folders in their order.
TEST(CommandLine, BoardFoldersInEveryForm) {
    using Args = std::vector<std::string>;
    // There is no column for the tool: all rows use kScripted, because some join C to y and n,
    // which kPlain would refuse first.
    struct Case {
        const char* what;
        Args args;
        Args folders;
        Args operands;
        std::string problem;
    };
    // C takes the rest of its word, or the next word when nothing is left: "-ynC/srv/bbs" sets two
    // switches and a folder, and "-yC" looks to the following word. In {"-C", "--", "-x"} the
    // dashes are the folder's value and do not end the options, so -x is still read and refused.
    const Case kCases[] = {
        {"short, apart", {"-C", "/srv/bbs"}, {"/srv/bbs"}, {}, ""},
        {"short, joined", {"-C/srv/bbs", "DATA"}, {"/srv/bbs"}, {"DATA"}, ""},
        {"after other letters", {"-ynC/srv/bbs"}, {"/srv/bbs"}, {}, ""},
        {"after other letters, apart", {"-yC", "/srv/bbs", "DATA"}, {"/srv/bbs"}, {"DATA"}, ""},
        {"long, with =", {"--board=/srv/bbs"}, {"/srv/bbs"}, {}, ""},
        {"long, apart", {"--board", "/srv/bbs"}, {"/srv/bbs"}, {}, ""},
        {"long, cut", {"--bo=b", "DATA"}, {"b"}, {"DATA"}, ""},
        {"an empty value", {"--board="}, {""}, {}, ""},
        {"a value like an option", {"-C", "--help"}, {"--help"}, {}, ""},
        {"a value of two dashes", {"-C", "--", "-x"}, {"--"}, {}, "invalid option -- 'x'"},
        {"several, in order", {"-C", "a", "--board=b", "-Cc"}, {"a", "b", "c"}, {}, ""},
        {"after --, an operand", {"--", "-C", "a"}, {}, {"-C", "a"}, ""},
        {"short, no value", {"DATA", "-C"}, {}, {}, "option requires an argument -- 'C'"},
        {"long, no value", {"--board"}, {}, {}, "option '--board' requires an argument"},
        {"long, cut, no value", {"--bo"}, {}, {}, "option '--board' requires an argument"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const CommandLine line = parseCommandLine(kScripted, c.args);
        EXPECT_EQ(line.problem, c.problem);
        // No row asks for help or version, so an empty problem is enough to expect Run.
        EXPECT_EQ(line.action, c.problem.empty() ? Action::Run : Action::Refuse);
        // The folders and operands of a refused row are not compared, so the {"--"} in the row of
        // two dashes only shows how the words were read.
        if (!c.problem.empty())
            continue;
        EXPECT_EQ(line.boardFolders, c.folders);
        EXPECT_EQ(line.options.operands, c.operands);
    }
    // The folders do not keep help or a refusal from deciding.
    EXPECT_EQ(parseCommandLine(kPlain, {"-C", "a", "-h"}).action, Action::Help);
    EXPECT_EQ(parseCommandLine(kPlain, {"-Ca", "-x"}).problem, "invalid option -- 'x'");
}

// What a program with commands needs: whether a word stood before "--".
TEST(CommandLine, OperandsBeforeTheDashesAreCounted) {
    constexpr OptionName kNone[] = {{"help", 'h'}};
    EXPECT_EQ(readOptions(kNone, {"a", "--", "b"}).operandsBeforeDashes, 1u);
    EXPECT_EQ(readOptions(kNone, {"--", "a"}).operandsBeforeDashes, 0u);
    // Without "--" the count is larger than the number of operands, here two. A caller can thus
    // test index < operandsBeforeDashes for any operand and need not ask whether the dashes were
    // there.
    EXPECT_GT(readOptions(kNone, {"a", "b"}).operandsBeforeDashes, 2u);
}

TEST(CommandLine, VersionAndRefusalTexts) {
    // PROJECT_VERSION is joined to its neighbours by the compiler, so it must be defined as a
    // string literal. The text is compared whole: changing a word or a line end in the notice
    // means changing it here too.
    EXPECT_EQ(versionText(kPlain), "plain (Morvalux maintenance tools) " PROJECT_VERSION "\n"
                                   "Copyright (C) 2026 The Morvalux maintainers\n"
                                   "License MIT: <https://opensource.org/licenses/MIT>.\n"
                                   "This is free software: you are free to change and "
                                   "redistribute it.\n"
                                   "There is NO WARRANTY, to the extent permitted by law.\n");
    // This overload takes the bare problem and adds the tool's name and the pointer to the help.
    // The result is the same text that the parsed "-x" gives in the slash test.
    EXPECT_EQ(refusalText(kPlain, "invalid option -- 'x'"),
              "plain: invalid option -- 'x'\nTry 'plain --help' for more information.\n");
}

TEST(Registry, EveryToolIsFoundByItsNameOnce) {
    for (const Tool* tool : registeredTools()) {
        SCOPED_TRACE(tool->name);
        // Compares addresses: the lookup must give the registered object itself, not another tool
        // that shares its name.
        EXPECT_EQ(findTool(tool->name), tool);
        int rows = 0;
        // The string_view makes this compare characters; two const char* would compare addresses
        // and miss a duplicate name stored elsewhere. The tool meets itself once in this loop, so
        // a unique name gives exactly 1.
        for (const Tool* other : registeredTools())
            rows += std::string_view(other->name) == tool->name ? 1 : 0;
        EXPECT_EQ(rows, 1);
    }
    EXPECT_EQ(findTool("make-board"), nullptr);
    // An empty name must not match, as it would if names were compared as beginnings the way cut
    // options are.
    EXPECT_EQ(findTool(""), nullptr);
}

} // namespace
} // namespace mvx::program
