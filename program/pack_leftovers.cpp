// Looking for an interrupted SLIMROLL's journal and temporaries beside USERS.
#include "pack_leftovers.h"

#include "file_entries.h"
#include "user_record.h"

namespace mvx {

// Looks for the journal first, then the temporaries of USERS and of its index, and answers with
// the prefixed name of the first one found.
std::optional<std::string> interruptedPackLeftover(const std::string& folderPrefix) {
    for (const std::string& name :
         {std::string(kPackJournalName), std::string(kUsersFileName) + kUsersTempSuffix,
          std::string(kUserIndexFileName) + kUsersTempSuffix}) {
        const EntryFacts facts = entryFactsOf(folderPrefix + name);
        // Both parts are needed: a look that failed has a code, and such a name is passed over
        // like an absent one.
        if (facts.code == 0 && facts.exists)
            return folderPrefix + name;
    }
    return std::nullopt;
}

std::string interruptedPackLine(const std::string& leftover) {
    return leftover + " is left by an interrupted SLIMROLL: run SLIMROLL in this folder to "
                      "finish or undo its replacement first. Nothing was changed.";
}

} // namespace mvx
