// The board files another process holds open for writing or locked, which the tools refuse to
// change while it does.
#include "board_checks.h"

#include "board_file_names.h"
#include "board_files.h"
#include "board_in_use.h"
#include "common_lines.h"
#include "config_record.h"
#include "file_lists.h"
#include "user_record.h"

#include <string>
#include <vector>

namespace mvx::boardcheck {

void checkHolders(const BoardLook& look, Findings& findings) {
    std::vector<std::string> names{kUsersFileName, kUserIndexFileName};
    if (look.config.read) // SLIMROLL looks for mail only then
        if (const auto mail = mailNames(emailDir(look.config.record)))
            names.push_back(mail->email);
    std::vector<program::BoardFile> files;
    for (const std::string& name : names)
        if (const HostPath found = resolveDosPath(name, Lookup::Existing); found.code == 0)
            files.push_back({name, found.path});
    for (program::BoardFile& list : fileListsToRecost(areaListDir(look.config.record)))
        files.push_back(std::move(list));
    const program::InUseLook inUse = program::lookForHolders(files);
    if (!inUse.refusal.empty())
        findings.warning(shownName(inUse.heldFile),
                         inUse.heldBy + ": every tool that would change it refuses to run "
                                        "(status 75) until it is let go.");
    if (inUse.partial)
        findings.note(kUsersFileName, lines::holdersUnseen());
}

} // namespace mvx::boardcheck
