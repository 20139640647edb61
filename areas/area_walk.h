// TOLLSET's walk over the five sections, one pass for its run and for a look that writes nothing:
// what each open, read and re-costing meets, in its order.
#pragma once

#include "file_cost.h"
#include "read_only_look.h"

#include <cstdint>
#include <optional>
#include <string>

namespace mvx {

// TOLLSET takes the status only right after each open, so a failure after
// one open is counted against the next: that area, or after a section's last
// area the next section, is skipped without a word. The walk carries why
// such a failure is pending.
using PendingFailure = std::optional<std::string>;

// How the open of a list that the walk does not go through fared.
struct ListOpen {
    std::uint16_t code = 0;         // the code its status read took
    bool pending = false;           // the list opened, and the code is the failure before it
    bool failureBefore = false;     // a failure was latched as it opened (the run's row is silent)
    std::optional<ToolOpen> look;   // a look's answer; a run's open answers nothing
    std::optional<NameClash> clash; // two spellings of a file list, neither exact
};
// The list as the open met it: a look's answer, or for a run the list looked at now, with the
// code the open took.
ToolOpen lookedAt(const std::string& list, const ListOpen& open);
// Whether the list is there, as the name lookup finds it.
bool listExists(const std::string& list, const ListOpen& open);

// What the walk meets, in TOLLSET's order. Every call has a default that
// ignores it.
class AreaWalkVisitor {
public:
    virtual ~AreaWalkVisitor() = default;
    // Whether the visitor is told each cost that changes and each list's measure; a run that
    // keeps no record answers no, and saves a size request per list.
    [[nodiscard]] virtual bool measures() const { return true; }
    // The section's area list that TOLLSET cannot open: skipped silently.
    virtual void sectionUnopenable(int /*section*/, const std::string& /*list*/,
                                   const ListOpen& /*open*/) {}
    // The area list opened, but a failure before counts as its open's.
    virtual void sectionSkipped(int /*section*/, const std::string& /*list*/,
                                const ListOpen& /*open*/, const std::string& /*pending*/) {}
    // The section is walked: its header is shown and its areas follow (its whole records,
    // when measured).
    virtual void sectionWalked(int /*section*/, const std::string& /*list*/,
                               std::uint64_t /*areas*/) {}
    // Area k's file list opened and is re-costed now: where the run's row is shown.
    virtual void areaOpened(int /*section*/, std::uint64_t /*area*/, const std::string& /*name*/,
                            const std::string& /*list*/) {}
    // Area k's file list, which TOLLSET cannot open, or skips for a failure before.
    virtual void areaUnopenable(int /*section*/, std::uint64_t /*area*/,
                                const std::string& /*name*/, const std::string& /*list*/,
                                const ListOpen& /*open*/) {}
    virtual void areaSkipped(int /*section*/, std::uint64_t /*area*/, const std::string& /*name*/,
                             const std::string& /*list*/, const ListOpen& /*open*/,
                             const std::string& /*pending*/) {}
    // A file whose cost the re-costing changes.
    virtual void costChanges(const std::string& /*list*/, std::uint64_t /*record*/,
                             std::int16_t /*now*/, std::int16_t /*set*/, std::int32_t /*size*/) {}
    // The area re-costed: what its pass did and how it ended.
    virtual void areaRecosted(int /*section*/, std::uint64_t /*area*/, const std::string& /*name*/,
                              const std::string& /*list*/, const RecostCounts& /*counts*/) {}
    // A partial last record of the area list, when measured: read short, no row, and the list
    // of the area it would be (phantom), whose open takes the short read, is not re-costed.
    virtual void partialAreaRecord(int /*section*/, const std::string& /*list*/,
                                   std::uint64_t /*record*/, std::uint64_t /*bytes*/,
                                   const std::string& /*phantom*/, const ListOpen& /*open*/) {}
};

// How the pass over a file list ended, when not after its last whole record:
// a step that failed (failedStep, code), or a partial last record (tail bytes).
struct ListEnd {
    const char* failedStep = nullptr; // "read", "write", ...; null when none failed
    std::uint16_t code = 0;
    std::uint64_t tail = 0;
};
// The end of a pass from its counts: a partial last record's short read is the tail, not a
// failure.
ListEnd listEnd(const RecostCounts& counts);

// The failure a pass leaves for the next list's open: "the partial last
// record of AREA1.1", "a failed read of AREA1.1".
std::string pendingFailure(const std::string& list, const ListEnd& end);

// The area list of section n as TOLLSET names it from areaListDir.
std::string areaListPath(const std::string& areaListDir, int section);
// The file list of area k of section n: "Area<k>.<n>".
std::string fileListName(std::uint64_t area, int section);

// Walks the five sections as TOLLSET does with this upload factor (at least 1), through access:
// the run's re-costing, or a look that opens everything for reading only and leaves IoStatus as
// it found it. pending is why a failure is latched before section 1 (a short CONFIG.BBS): a run
// has it latched already, a look latches its short read.
void walkAreas(const std::string& areaListDir, std::int16_t uploadFactor, const ListAccess& access,
               PendingFailure pending, AreaWalkVisitor& visitor);

} // namespace mvx
