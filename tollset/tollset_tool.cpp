// TOLLSET as a program: its row for the one main and the registry, its line hooks, and its help.
#include "line_hooks.h"
#include "run.h"
#include "tollset.h"
#include "tool.h"

namespace mvx::tollset {
namespace {

// The row's run hook: it hands its Run straight to runTollset and returns that function's value
// unchanged, so the status table below has to agree with what runTollset returns.
int run(program::Run& run) {
    return runTollset(run);
}

// Adjacent literals join into one string, so a help line ends just where its own \n stands. As an
// example of the formula, 26000 bytes at an upload factor of 10 is 26000 / 10000 = 2.6, which
// gives 3 points.
constexpr char kDescription[] =
    "Sets the download cost of every file on the board from the file's size and\n"
    "the board's upload factor: size / (1000 x upload factor) points, rounded.\n"
    "Run it in the board's main directory (or name that with -C) with the board\n"
    "offline; it asks before it changes anything. Arguments other than options\n"
    "are ignored, but a folder is refused: the board's folder is named with -C.\n"
    "A file list with more than one name (hard links, as cp -al makes) refuses\n"
    "the run before any list is written: take a snapshot with cp -a.\n"
    "\n"
    "Files:\n"
    "  CONFIG.BBS      read: the upload factor, the area-list directory and the\n"
    "                  section names\n"
    "  AREADIR.1 to 5  the area lists, read from the area-list directory\n"
    "  AREA<k>.<n>     the file list of area k of section n, in the current\n"
    "                  directory: each file's cost rewritten in place\n"
    "  AREAS.LCK       locked for the whole run, in the current directory\n"
    "\n"
    "For scripts:\n"
    "  -y, --yes      answer the prompt yes; end with one summary line, or, when\n"
    "                 nothing was done, say why on standard error (status 66, 78)\n"
    "  -n, --dry-run  list, per section and area, the costs that would change and\n"
    "                 every area or section that would be skipped, and why; opens\n"
    "                 every file read-only, makes no lock, changes nothing\n"
    "  -v, --verbose  with -y: list what was changed, as -n lists it: per section\n"
    "                 and area the costs changed, and every list left as it was\n";

// One cause can have two rows, chosen by the way the tool was started. An upload factor below 1
// ends a prompted run with 0 but one with --yes or --dry-run with 78, so that a script can tell
// that nothing was done. Change such rows together.
constexpr program::ExitStatus kExitStatuses[] = {
    {0, "done; declined; a dry run; the upload factor is below 1 (not with\n"
        "--yes or --dry-run)"},
    {2, "refused, nothing changed: the command line, a name in two spellings\n"
        "(neither exact), an area list too long to number, no lock to be had,\n"
        "a file list of more than one name, a folder after the command"},
    {5, "CONFIG.BBS cannot be opened"},
    {66, "with --yes or --dry-run: no area list AREADIR.1 to 5 can be opened,\n"
         "or their folder is on a drive that is not mapped; nothing was done"},
    {71, "the system ran out of memory or open files: one line says which;\n"
         "a run with more re-costs every file list again"},
    {73, "with --yes or --dry-run: a file list that should be re-costed was left\n"
         "(held by another program, a failed read or write, a write-protected\n"
         "disk); the others are done, and one line names each list left"},
    {75, "another run holds the board (AREAS.LCK); nothing changed"},
    {78, "with --yes or --dry-run: CONFIG.BBS is short or cannot be read, or its\n"
         "upload factor is below 1; nothing was done"},
    {255, "the break key (Ctrl-C): a script looping over boards should stop there"},
};

} // namespace

const program::Tool& tool() {
    // A local static is built on the first call, and later calls return the same object, so a
    // caller may keep the reference. The designated initializers must stay in the order in which
    // Tool declares its members, or this does not compile.
    static const program::Tool kTool{
        .name = "tollset",
        .title = "TOLLSET",
        .run = run,
        .setUp = bindLineHooks,
        .description = kDescription,
        .exitStatuses = kExitStatuses,
        .takesYes = true,
        .takesDryRun = true,
    };
    return kTool;
}

} // namespace mvx::tollset
