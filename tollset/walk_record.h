// TOLLSET's record of its walk: each line of a preview's list and of a verbose run's record, and
// the same as a typed object for --json, made in one place for both.
#pragma once

#include "area_walk.h"
#include "json_writer.h"
#include "read_only_look.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mvx::program {
class Run;
} // namespace mvx::program

namespace mvx::tollset {

class SectionTable;

// Whether the record tells what a run would change or what it changed.
enum class RecordTense : std::uint8_t { Preview, Done };

// Why a list is skipped for a failure counted against it: pending is the
// failure, "the partial last record of AREA1.1".
std::string pendingSkipReason(const std::string& pending);
// Why TOLLSET cannot open a list it looked at: "missing", "a folder",
// "marked read-only", the two spellings, or the code's meaning.
std::string unopenableReason(const ToolOpen& open);

// The record, handed to the program's report (a line and an object each).
// Sections and areas are told in the walk's order; the costs of an area
// before its line, which comes first in the record.
class WalkRecord {
public:
    WalkRecord(program::Run& run, const SectionTable& sections, RecordTense tense)
        : run_(run), sections_(sections), tense_(tense) {}

    // The section's area list, left as it is (reason: why), or walked.
    void sectionSkipped(int section, const std::string& list, const std::string& reason);
    void sectionWalked(int section, const std::string& list, std::uint64_t areas);
    // Area k's file list left as it is; reason says why.
    void areaSkipped(int section, std::uint64_t area, const std::string& name,
                     const std::string& list, const std::string& reason);
    // A file whose cost is rewritten to a new value: record number, costs, size.
    void costChanged(std::uint64_t record, std::int16_t before, std::int16_t after,
                     std::int32_t size);
    // The area re-costed: its files, the costs told since its last line, and how it ended.
    void areaRecosted(int section, std::uint64_t area, const std::string& name,
                      const std::string& list, std::uint64_t files, const ListEnd& end);
    // A partial last record of the area list: no row, and phantom not re-costed.
    void partialAreaRecord(int section, const std::string& list, std::uint64_t record,
                           std::uint64_t bytes, const std::string& phantom);

private:
    // One entry of the record: the line, of board text, and its object.
    void entry(const std::string& cp437Line, JsonMembers change);
    // A section's line, "Section 1 (Utilities), DATA\\AREADIR.1: " and what, and its object
    // of that type, detail its last member.
    void section(int section, const std::string& list, const char* type, const std::string& what,
                 JsonMember detail);

    struct Cost {
        std::uint64_t record;
        std::int16_t before;
        std::int16_t after;
        std::int32_t size;
    };

    program::Run& run_;
    const SectionTable& sections_;
    RecordTense tense_;
    std::vector<Cost> costs_;
};

} // namespace mvx::tollset
