// SLIMROLL as a program: its row for the one main and the registry, and its help.
#include "slimroll.h"
#include "tool.h"

namespace mvx::slimroll {
namespace {

// Adjacent literals join into one string, so a line of the help ends only where a \n is written; a
// piece added without one runs into the next. The file names and the statuses 66 and 78 are plain
// text here, repeated from the path-building code and from kExitStatuses, and nothing checks that
// they agree: a change there has to be made here by hand.
constexpr char kDescription[] =
    "Packs the user file: drops the deleted users, rebuilds the user index, and\n"
    "moves the user numbers in the e-mail file along with the users. Nothing of\n"
    "the old board is replaced until the new files are complete on the disk, and\n"
    "the next start settles an interrupted run. Run it in the board's main\n"
    "directory (or name that with -C) with the board offline; it asks before it\n"
    "changes anything.\n"
    "\n"
    "DIRECTORY is the directory of USERS and USERINDX, used as typed (found from\n"
    "the board's main directory); without exactly one DIRECTORY, that directory.\n"
    "A DIRECTORY other than the current one that holds a CONFIG.BBS of its own\n"
    "is another board and is refused: name that board with -C.\n"
    "\n"
    "Files:\n"
    "  CONFIG.BBS    read from the current directory: the e-mail directory\n"
    "  USERS         replaced by its packed copy\n"
    "  USERINDX      rebuilt from the users kept\n"
    "  EMAIL         in the e-mail directory: its user numbers follow the users\n"
    "  USERS.TMP, USERINDX.TMP, EMAIL.TMP, SLIMROLL.JNL\n"
    "                written while it works, gone when it ends\n"
    "  USERS.LCK, EMAIL.LCK\n"
    "                locked while it works, so that no other run changes the board\n"
    "\n"
    "For scripts:\n"
    "  -y, --yes      answer the prompt yes; end with one summary line, or, when\n"
    "                 nothing was done, say why on standard error (status 66, 78)\n"
    "  -n, --dry-run  list the users it would drop, the numbers that would move,\n"
    "                 the mail it would renumber and anything that would stop it;\n"
    "                 opens every file read-only and changes nothing\n"
    "  -v, --verbose  with -y: list what was changed, as -n lists it: the users\n"
    "                 dropped, the numbers moved and the mail renumbered\n";

// Rows 0 to 4 repeat as literals the values of kDone to kUnfinished in slimroll.h, so renumbering
// a constant means editing its row too. Status 0 alone does not prove a pack: when USERS cannot be
// opened, a plain run ends with 0, while the same board under --yes ends with 66, which lets a
// script tell the two apart.
constexpr program::ExitStatus kExitStatuses[] = {
    {0, "done; USERS cannot be opened (nothing is done)"},
    {1, "declined at the prompt"},
    {2, "refused, nothing changed: the command line, a USERS that is not a\n"
        "whole number of records, a directory name that is too long, an\n"
        "EMAIL that cannot be renumbered, a board file that cannot be replaced,\n"
        "a DIRECTORY that holds a CONFIG.BBS of its own"},
    {3, "a file operation failed before the replacement; nothing changed"},
    {4, "the replacement is unfinished: run slimroll again to finish it; or\n"
        "an interrupted run's files changed since: nothing renamed, you decide"},
    {5, "CONFIG.BBS cannot be opened"},
    {66, "with --yes: USERS cannot be opened, nothing was done"},
    {71, "the system ran out of memory or open files: one line says which; the\n"
         "board is whole, and a run with more finishes what this one began"},
    {75, "another run holds the board; nothing changed"},
    {78, "with --yes: CONFIG.BBS is short, nothing was done"},
    {255, "the break key (Ctrl-C): a script looping over boards should stop there"},
};

} // namespace

const program::Tool& tool() {
    static const program::Tool kTool{
        .name = "slimroll",
        .title = "SLIMROLL",
        .run = runSlimroll,
        .operands = "[DIRECTORY]",
        .description = kDescription,
        .exitStatuses = kExitStatuses,
        .takesYes = true,
        .takesDryRun = true,
    };
    // Returning a reference is sound because kTool is static and outlives the call, as do the two
    // constexpr arrays it was built from.
    return kTool;
}

} // namespace mvx::slimroll
