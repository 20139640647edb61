// The lines and objects of TOLLSET's record: sections, areas, costs and skips.
#include "walk_record.h"

#include "common_lines.h"
#include "cp437.h"
#include "dos_error.h"
#include "run.h"
#include "tollset.h"

#include <utility>

namespace mvx::tollset {
namespace {

// Board text (names from CONFIG.BBS and the area lists) as its code page 437 characters.
std::string boardText(const std::string& cp437Text) {
    // The qualification matters: a plain boardText here would find this function itself and
    // recurse without end.
    return mvx::boardText(cp437Text);
}

std::string areaText(std::uint64_t area, const std::string& name, const std::string& list) {
    return "  Area " + std::to_string(area) + " (" + name + "), " + list;
}

// Makes a count signed for the JSON members. A count above the largest std::int64_t would come out
// negative.
std::int64_t whole(std::uint64_t count) {
    return static_cast<std::int64_t>(count);
}

} // namespace

// The line is converted here as a whole, so callers build it from raw code page 437 text and must
// not convert names first. The members of the object are passed on as they are, so callers convert
// names and lists there themselves.
void WalkRecord::entry(const std::string& cp437Line, JsonMembers change) {
    run_.recordLine(boardText(cp437Line));
    run_.reportChange(std::move(change));
}

std::string pendingSkipReason(const std::string& pending) {
    return pending + " is counted as this list's failure";
}

// The order of the tests decides the answer: a clash of spellings comes before absence, and the
// code's meaning is given when none of the plainer reasons fits.
std::string unopenableReason(const ToolOpen& open) {
    if (open.clash)
        return describeClash(*open.clash);
    if (!open.exists)
        return "missing";
    if (open.folder)
        return "a folder";
    return open.markedReadOnly ? "marked read-only" : dos::describeCode(open.code);
}

void WalkRecord::section(int section, const std::string& list, const char* type,
                         const std::string& what, JsonMember detail) {
    // With section 1 named Utilities, list AREADIR.1 and "6 areas" as what, the line reads
    // "Section 1 (Utilities), AREADIR.1: 6 areas".
    entry("Section " + std::to_string(section) + " (" + sections_.name(section) + "), " + list +
              ": " + what,
          {{"type", type},
           {"section", section},
           {"name", boardText(sections_.name(section))},
           {"list", boardText(list)},
           std::move(detail)});
}

void WalkRecord::sectionSkipped(int section, const std::string& list, const std::string& reason) {
    // The int parameter hides the method of the same name, hence this->. The line gets "skipped: "
    // before the reason, while the object carries the bare reason.
    this->section(section, list, "section-skipped", "skipped: " + reason, {"reason", reason});
}

void WalkRecord::sectionWalked(int section, const std::string& list, std::uint64_t areas) {
    this->section(section, list, "section", lines::counted(areas, "area", "areas"),
                  {"areas", whole(areas)});
}

void WalkRecord::areaSkipped(int section, std::uint64_t area, const std::string& name,
                             const std::string& list, const std::string& reason) {
    entry(areaText(area, name, list) + ": skipped: " + reason, {{"type", "area-skipped"},
                                                                {"section", section},
                                                                {"area", whole(area)},
                                                                {"name", boardText(name)},
                                                                {"list", boardText(list)},
                                                                {"reason", reason}});
}

void WalkRecord::costChanged(std::uint64_t record, std::int16_t before, std::int16_t after,
                             std::int32_t size) {
    // Kept back until areaRecosted writes the area's line. A Cost does not say which area it
    // belongs to, so areaRecosted must follow before costs of another area are told.
    costs_.push_back({record, before, after, size});
}

void WalkRecord::areaRecosted(int section, std::uint64_t area, const std::string& name,
                              const std::string& list, std::uint64_t files, const ListEnd& end) {
    // The number of costs is the length of the waiting list, so the text might read "  Area 3
    // (Arcade), AREA3.2: 12 files, 4 costs changed".
    std::string text = areaText(area, name, list) + ": " + lines::counted(files, "file", "files") +
                       ", " + lines::counted(costs_.size(), "cost", "costs") +
                       (tense_ == RecordTense::Preview ? " to change" : " changed");
    JsonMembers change{{"type", "area"},
                       {"section", section},
                       {"area", whole(area)},
                       {"name", boardText(name)},
                       {"list", boardText(list)},
                       {"files", whole(files)},
                       {"costsChanged", whole(costs_.size())},
                       {"partialRecordBytes", whole(end.code == 0 ? end.tail : 0)}};
    // A failure wins over a partial last record: with a code set, the tail is left out of the line
    // and partialRecordBytes above is 0. The failure member is present just in this case.
    if (end.code != 0) {
        const std::string failure = std::string("a ") + end.failedStep + " fails there (" +
                                    dos::describeCode(end.code) + ")";
        text += "; " + failure;
        change.push_back({"failure", failure});
    } else if (end.tail != 0) {
        text +=
            "; its partial last record of " + std::to_string(end.tail) + " bytes is left as it is";
    }
    // The area's entry goes out before its costs, though they were told first, so that a reader
    // meets the heading before the details.
    entry(text, std::move(change));
    for (const Cost& cost : costs_)
        entry("    file " + std::to_string(cost.record) + ": cost " + intToText(cost.before) +
                  " -> " + intToText(cost.after) + " (" + intToText(cost.size) + " bytes)",
              {{"type", "cost"},
               {"section", section},
               {"area", whole(area)},
               {"list", boardText(list)},
               {"record", whole(cost.record)},
               {"before", cost.before},
               {"after", cost.after},
               {"size", cost.size}});
    // Without this the next area would count and list these costs again as its own.
    costs_.clear();
}

void WalkRecord::partialAreaRecord(int section, const std::string& list, std::uint64_t record,
                                   std::uint64_t bytes, const std::string& phantom) {
    // A 100-byte rest at record 7 of AREADIR.2, with AREA7.2 as phantom, gives "  AREADIR.2 record
    // 7: skipped: a partial record of 100 bytes, read short; AREA7.2 is not re-costed".
    entry("  " + list + " record " + std::to_string(record) + ": skipped: a partial record of " +
              std::to_string(bytes) + " bytes, read short; " + phantom + " is not re-costed",
          {{"type", "partial-area-record"},
           {"section", section},
           {"list", boardText(list)},
           {"record", whole(record)},
           {"bytes", whole(bytes)},
           {"notRecosted", boardText(phantom)}});
}

} // namespace mvx::tollset
