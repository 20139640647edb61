// ZEROMARK as a program: its row for the one main and the registry, and its help.
#include "tool.h"
#include "zeromark.h"

namespace mvx::zeromark {
namespace {

// Keep the text in step with the pass. Record 0 stays untouched because resetUsers starts at user
// 1, and the lists name only users for whom hasReadMarks was true, though every record visited is
// rewritten. Adjacent literals join into one string, so each line needs its own \n.
constexpr char kDescription[] =
    "Resets every user's last-read pointers and newscan choices in USERS, so that\n"
    "every message is new to every user and every sub-board is scanned. Run it in\n"
    "the board's main directory (or name that with -C) with the board offline; it\n"
    "asks before it changes anything. Arguments other than options are ignored,\n"
    "but a folder is refused: the board's folder is named with -C. A USERS with\n"
    "more than one name (hard links, as cp -al makes) is refused too: take a\n"
    "snapshot with cp -a, and the reset leaves it as it was.\n"
    "\n"
    "Files:\n"
    "  USERS      in the current directory, each record rewritten in place\n"
    "             (record 0, the board's own, is never touched)\n"
    "  USERS.LCK  locked for the whole run, beside USERS\n"
    "\n"
    "For scripts:\n"
    "  -y, --yes      answer the prompt yes; end with one summary line, or, when\n"
    "                 nothing was done, say why on standard error (status 66)\n"
    "  -n, --dry-run  list the users whose pointers or choices would be reset;\n"
    "                 opens USERS read-only, makes no lock, changes nothing\n"
    "  -v, --verbose  with -y: list the users whose pointers or choices were reset\n";

// Status 2 can stand for "nothing changed" because failureAfterTheStart turns a late
// file-not-found into the general failure. A missing USERS gives 66 only to a scripted run;
// otherwise nothingToReset returns 0. The last row covers codes passed through as they come: a
// partial last record, for example, ends the run with 100, and its preview returns the same code.
constexpr program::ExitStatus kExitStatuses[] = {
    {0, "done; declined; USERS cannot be opened (nothing is done); a dry run"},
    {2, "refused, nothing changed: the command line, USERS in two spellings\n"
        "(neither exact), a USERS of more records than can be numbered,\n"
        "a USERS of more than one name, a folder after the command"},
    {66, "with --yes or --dry-run: USERS is missing or cannot be opened for\n"
         "reading and writing; nothing was done"},
    {71, "the system ran out of memory or open files: one line says which;\n"
         "a run with more resets every user again"},
    {75, "another run holds the board (USERS.LCK); nothing changed"},
    {255, "the break key (Ctrl-C): a script looping over boards should stop there"},
    {program::kOtherStatuses, "the DOS code of the first failure after the start, such as 101 for\n"
                              "a record written short, 4 for too many open files"},
};

} // namespace

// The row is built on the first call and lives until the program ends, so callers may keep the
// reference.
const program::Tool& tool() {
    // Designated initializers must follow the order in which program::Tool declares its members.
    static const program::Tool kTool{
        .name = "zeromark",
        .title = "ZEROMARK",
        .run = runZeromark,
        .description = kDescription,
        .exitStatuses = kExitStatuses,
        .takesYes = true,
        .takesDryRun = true,
    };
    return kTool;
}

} // namespace mvx::zeromark
