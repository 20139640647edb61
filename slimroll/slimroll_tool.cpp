// SLIMROLL as a program: its row for the one main and the registry, and its help.
#include "slimroll.h"
#include "tool.h"

namespace mvx::slimroll {
namespace {

int run(Console& console, const program::ToolOptions& options) {
    return runSlimroll(console, options.operands);
}

constexpr char kDescription[] =
    "Packs the user file: drops the deleted users, rebuilds the user index, and\n"
    "moves the user numbers in the e-mail file along with the users. Nothing of\n"
    "the old board is replaced until the new files are complete on the disk, and\n"
    "the next start settles an interrupted run. Run it in the board's main\n"
    "directory with the board offline; it asks before it changes anything.\n"
    "\n"
    "DIRECTORY is the directory of USERS and USERINDX, used as typed; without\n"
    "exactly one DIRECTORY, the current directory.\n"
    "\n"
    "Files:\n"
    "  CONFIG.BBS    read from the current directory: the e-mail directory\n"
    "  USERS         replaced by its packed copy\n"
    "  USERINDX      rebuilt from the users kept\n"
    "  EMAIL         in the e-mail directory: its user numbers follow the users\n"
    "  USERS.TMP, USERINDX.TMP, EMAIL.TMP, SLIMROLL.JNL\n"
    "                written while it works, gone when it ends\n";

constexpr char kExitStatuses[] =
    "  0      done; USERS cannot be opened (nothing is done)\n"
    "  1      declined at the prompt\n"
    "  2      refused, nothing changed: the command line, a USERS that is not a\n"
    "         whole number of records, a directory name that is too long\n"
    "  3      a file operation failed before the replacement; nothing changed\n"
    "  4      the replacement is unfinished: run slimroll again to finish it\n"
    "  5      CONFIG.BBS cannot be opened\n"
    "  255    the break key (Ctrl-C)\n";

} // namespace

const program::Tool& tool() {
    static const program::Tool kTool{"slimroll",    "SLIMROLL",   run,          nullptr,
                                     "[DIRECTORY]", kDescription, kExitStatuses};
    return kTool;
}

} // namespace mvx::slimroll
