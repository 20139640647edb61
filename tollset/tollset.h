// TOLLSET: the file-cost tool's dialogue and its walk over the five file sections.
#pragma once

#include "config_record.h"
#include "json_writer.h"
#include "tool.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mvx::program {
class Run;
} // namespace mvx::program

namespace mvx::tollset {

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

// What a walk over the sections did, or a preview's would do.
struct WalkTotals {
    std::uint64_t sections = 0;        // walked: their header shown
    std::uint64_t sectionsSkipped = 0; // an area list there that was not walked
    std::uint64_t areas = 0;           // re-costed
    std::uint64_t areasSkipped = 0;    // listed, or a partial record, and not re-costed
    // Each list left as it is, with why: "AREA2.1: missing".
    std::vector<std::string> skippedAreas;
    std::vector<std::string> skippedSections;
    // The lists among them that the run had to leave, and each re-costed list whose pass failed,
    // with why: a script is told that the run is not whole.
    std::vector<std::string> leftLists;
    std::uint64_t files = 0;
    std::uint64_t costsChanged = 0;
};
// Walks the five sections of the area lists CONFIG.BBS names, as the run does: a run shows each
// section's header and one row per area and re-costs each area's file list "AREA<k>.<n>" in the
// current directory; a preview opens each for reading only and records what the run would
// change. A list that cannot be opened is skipped silently, save one found in two spellings
// (neither exact), which gets a line naming both. The run's record (or the preview's) is told
// what the walk does, as it does it.
WalkTotals walkSections(program::Run& run, const ConfigRecord& config,
                        const SectionTable& sectionTable);

// The one line a run for scripts ends with: "5 sections, 30 areas, 360 files,
// 120 costs changed, 2 areas skipped (AREA2.1: missing; AREA7.3: marked
// read-only)", the verb of costs given.
std::string totalsLine(const WalkTotals& totals, const std::string& costsVerb);
// The same counts for --json.
JsonMembers totalsCounts(const WalkTotals& totals);

// The whole tool; operands are ignored. With --yes the prompt is answered
// and a summary left for the program; with --dry-run every file is only
// read and what a run with --yes would change is listed. Gives the exit status.
[[nodiscard]] int runTollset(program::Run& run);

// The program's row: its name, run, line hooks and help.
const program::Tool& tool();

} // namespace mvx::tollset
