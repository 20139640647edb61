// Names that match two entries of one folder without regard to case (USERS and users), in every
// folder the tools look in.
#include "board_checks.h"

#include "board_files.h"
#include "dos_path.h"
#include "folder_names.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

namespace mvx::boardcheck {
namespace {

std::string upperCased(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The entries of a host folder grouped by their name in upper case, the
// groups of more than one entry only.
std::vector<std::vector<std::string>> twoSpellings(const std::string& hostFolder) {
    std::map<std::string, std::vector<std::string>> byName;
    // Through the seam, which keeps the folder's access time; a folder that cannot be listed
    // shows no two spellings.
    listFolder(hostFolder, [&](std::string&& name) {
        byName[upperCased(name)].push_back(std::move(name));
        return true;
    });
    std::vector<std::vector<std::string>> groups;
    for (auto& [name, spellings] : byName)
        if (spellings.size() > 1) {
            std::sort(spellings.begin(), spellings.end());
            groups.push_back(spellings);
        }
    return groups;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
}

} // namespace

void checkSpellings(const BoardLook& look, Findings& findings) {
    // The folders a tool started here looks in, as DOS names: the board's own,
    // and those CONFIG.BBS names for the area lists and for EMAIL.
    std::vector<std::string> folders{"."};
    if (look.config.read) {
        folders.push_back(folderPartOf(areaListDir(look.config.record)));
        folders.push_back(folderPartOf(emailDir(look.config.record)));
    }
    std::set<std::string> seen;
    for (const std::string& folder : folders) {
        const HostPath host = resolveDosPath(folder.empty() ? "." : folder, Lookup::ForCreate);
        if (host.code != 0 || !host.facts.exists || !host.facts.isFolder)
            continue;
        std::error_code error;
        const std::string canonical =
            hostPathOf(std::filesystem::weakly_canonical(filesystemPath(host.path), error));
        if (!seen.insert(error ? host.path : canonical).second)
            continue;
        // The tools ask for every board file in upper case: an entry spelt so
        // is the one they all take; without one, every tool refuses the name.
        for (const auto& spellings : twoSpellings(host.path)) {
            const std::string prefix = folder == "." ? std::string() : shownName(folder);
            const std::string asked = upperCased(spellings.front());
            const bool taken =
                std::find(spellings.begin(), spellings.end(), asked) != spellings.end();
            findings.warning(
                prefix + asked,
                "matches " + std::to_string(spellings.size()) +
                    " entries without regard to case (" + joined(spellings) +
                    (taken ? "): the tools take " + asked + " and leave the rest."
                           : "): none is spelt " + asked + ", so every tool refuses the name."));
        }
    }
}

} // namespace mvx::boardcheck
