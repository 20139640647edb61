// Board files of more than one name (hard links), which the tools that write in place refuse.
#include "board_checks.h"

#include "area_walk.h"
#include "board_files.h"
#include "common_lines.h"
#include "dos_path.h"
#include "file_records.h"
#include "user_record.h"

namespace mvx::boardcheck {
namespace {

// The names of the file the tools find under dosName, 0 or 1 when it is no
// concern: missing, no plain file, or marked read-only, so that no tool writes it.
std::uint32_t namesOfWritten(const std::string& dosName) {
    const HostPath host = resolveDosPath(dosName, Lookup::Existing, FinalLink::NotFollowed);
    if (host.code != 0 || !host.facts.isPlainFile || !host.facts.writable)
        return 0;
    return host.facts.names;
}

} // namespace

void checkSharedNames(const BoardLook& look, Findings& findings) {
    // Only the files a tool rewrites in place: SLIMROLL replaces USERS,
    // USERINDX and EMAIL by renames, which leave every other name as it was,
    // and no tool writes CONFIG.BBS or the area lists.
    if (const std::uint32_t names = namesOfWritten(kUsersFileName); names > 1)
        findings.warning(kUsersFileName, lines::severalNamesFact(names) +
                                             ": ZEROMARK, which rewrites it in place, refuses "
                                             "to run (status 2). " +
                                             lines::kWritableSnapshot);
    if (!look.config.read)
        return;
    const std::string folder = areaListDir(look.config.record);
    for (int section = 1; section <= ConfigRecord::kSections; ++section) {
        const HostPath list =
            resolveDosPath(areaListPath(folder, section), Lookup::Existing, FinalLink::NotFollowed);
        if (list.code != 0 || !list.facts.isPlainFile)
            continue;
        const auto areas = static_cast<std::uint64_t>(list.facts.size) / AreaDirRecord::kSize;
        for (std::uint64_t area = 1; area <= areas; ++area) {
            const std::string fileList = fileListName(area, section);
            if (const std::uint32_t names = namesOfWritten(fileList); names > 1)
                findings.warning(shownName(fileList),
                                 lines::severalNamesFact(names) +
                                     ": TOLLSET, which rewrites it in place, refuses to run "
                                     "(status 2). " +
                                     lines::kWritableSnapshot);
        }
    }
}

} // namespace mvx::boardcheck
