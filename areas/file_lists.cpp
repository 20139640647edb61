// The file lists under the area lists, looked up by name only: nothing is opened.
#include "file_lists.h"

#include "area_walk.h"
#include "config_record.h"
#include "dos_path.h"
#include "file_records.h"

namespace mvx {

// Derives area numbers from each area list's size alone, never reading its records, then resolves
// each numbered name and collects those found in section and area order.
std::vector<program::BoardFile> fileListsToRecost(const std::string& areaListDir) {
    std::vector<program::BoardFile> lists;
    for (int section = 1; section <= ConfigRecord::kSections; ++section) {
        const HostPath areaList = resolveDosPath(areaListPath(areaListDir, section),
                                                 Lookup::Existing, FinalLink::NotFollowed);
        // A missing area list ends only its own section; later sections are still looked up.
        if (areaList.code != 0 || !areaList.facts.isPlainFile)
            continue;
        const auto bytes = static_cast<std::uint64_t>(areaList.facts.size);
        // Rounds up: two whole records plus 40 bytes give 3, so area 3's list is looked up too.
        const std::uint64_t areas =
            bytes / AreaDirRecord::kSize + (bytes % AreaDirRecord::kSize != 0 ? 1 : 0);
        for (std::uint64_t area = 1; area <= areas; ++area) {
            std::string name = fileListName(area, section);
            const HostPath found = resolveDosPath(name, Lookup::Existing, FinalLink::NotFollowed);
            if (found.code == 0 && found.facts.isPlainFile)
                lists.push_back({std::move(name), found.path});
        }
    }
    return lists;
}

} // namespace mvx
