// TOLLSET: the file-cost tool's dialogue and its walk over the five file sections.
#pragma once

#include "config_record.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mvx {

class Console;
namespace program {
struct Tool;
}

// The section names shown in the headers, sections 1 to 5.
class SectionTable {
public:
    static constexpr std::size_t kCapacity = 35;
    const std::string& name(int section) const { return names_.at(index(section)); }
    void setName(int section, std::string_view text) {
        names_.at(index(section)) = std::string(text.substr(0, kCapacity));
    }

private:
    static std::size_t index(int section) { return static_cast<std::size_t>(section - 1); }
    std::array<std::string, 5> names_;
};

// Decimal text with a leading "-" when negative, no leading zeros or spaces.
std::string intToText(std::int32_t value);

void copySectionNames(const ConfigRecord& config, SectionTable& sectionTable);

// Walks section n (1 to 5): shows its header and one row per area of the area
// list areaListDir + listName, and re-costs each area's file list "AREA<k>.<n>"
// in the current directory. A list that cannot be opened is skipped silently,
// save one found in two spellings (neither exact), which gets a line naming both.
void processSection(Console& console, const ConfigRecord& config, const SectionTable& sectionTable,
                    std::string_view listName, int n);

// The whole tool; the command line is ignored. Gives the exit status.
int runTollset(Console& console, const std::vector<std::string>& args);

namespace tollset {
// The program's row: its name, run, line hooks and help.
const program::Tool& tool();
} // namespace tollset

} // namespace mvx
