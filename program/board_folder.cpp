// Entering -C's folders through the seam, and the reason given when one cannot be entered.
#include "board_folder.h"

#include "common_lines.h"
#include "dos_error.h"
#include "dos_path.h"
#include "folder_names.h"
#include "system_calls.h"

namespace mvx::program {
namespace {

// Why the folder could not be entered: the words an operator acts on for the
// usual cases, the DOS error's otherwise.
std::string whyNotEntered(const std::string& folder, sys::HostError error) {
    if (sys::kindOf(error) == sys::ErrorKind::NotFound)
        return "no such folder";
    sys::PathFacts facts;
    if (sys::pathFacts(folder.c_str(), facts) == 0 && facts.exists && !facts.isFolder)
        return "not a folder";
    return dos::describeCode(sys::dosCodeOf(error));
}

} // namespace

std::string enterFolders(const std::vector<std::string>& folders) {
    for (const std::string& folder : folders)
        if (const sys::HostError error = sys::changeFolder(folder.c_str()); error != 0)
            return lines::cannotEnterFolder(folder, whyNotEntered(folder, error));
    forgetFolderNames(); // the lookups' folders are those of the folder entered
    return {};
}

std::optional<std::string> folderAmongOperands(const std::vector<std::string>& operands) {
    for (const std::string& operand : operands) {
        if (operand.find_first_not_of(' ') == std::string::npos)
            continue;
        const HostPath host = resolveDosPath(operand, Lookup::Existing);
        if (host.code == 0 && host.facts.isFolder)
            return operand;
    }
    return std::nullopt;
}

} // namespace mvx::program
