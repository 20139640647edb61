// TOLLSET's walk over the five sections as a look that writes nothing: what each open and read
// meets.
#pragma once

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

// What the walk meets, in TOLLSET's order. Every call has a default that
// ignores it.
class AreaWalkVisitor {
public:
    virtual ~AreaWalkVisitor() = default;
    // The section's area list that TOLLSET cannot open: skipped silently.
    virtual void sectionUnopenable(int /*section*/, const std::string& /*list*/,
                                   const ToolOpen& /*open*/) {}
    // The area list opened, but a failure before counts as its open's.
    virtual void sectionSkipped(int /*section*/, const std::string& /*list*/,
                                const std::string& /*pending*/) {}
    virtual void sectionUnreadable(int /*section*/, const std::string& /*list*/,
                                   std::uint16_t /*code*/) {}
    // The section is walked: its header is shown and its areas follow.
    virtual void sectionWalked(int /*section*/, const std::string& /*list*/,
                               std::uint64_t /*areas*/) {}
    // Area k's file list, which TOLLSET cannot open, or skips for a failure before.
    virtual void areaUnopenable(int /*section*/, std::uint64_t /*area*/,
                                const std::string& /*name*/, const std::string& /*list*/,
                                const ToolOpen& /*open*/) {}
    virtual void areaSkipped(int /*section*/, std::uint64_t /*area*/, const std::string& /*name*/,
                             const std::string& /*list*/, const std::string& /*pending*/) {}
    // A file whose cost the re-costing changes.
    virtual void costChanges(const std::string& /*list*/, std::uint64_t /*record*/,
                             std::int16_t /*now*/, std::int16_t /*set*/, std::int32_t /*size*/) {}
    // The area re-costed: how its file list read (whole records, a partial
    // last record, a failure that stopped the reading).
    virtual void areaRecosted(int /*section*/, std::uint64_t /*area*/, const std::string& /*name*/,
                              const std::string& /*list*/, const RecordRead& /*read*/) {}
    // The same for a list on a write-protected disk, which TOLLSET opens for
    // reading only: every write back fails, so none of the costs told is
    // changed. A visitor that only reads takes it as any other.
    virtual void areaWriteProtected(int section, std::uint64_t area, const std::string& name,
                                    const std::string& list, const RecordRead& read) {
        areaRecosted(section, area, name, list, read);
    }
    // A partial last record of the area list: read short, no row, and the
    // list of the area it would be (phantom) is not re-costed.
    virtual void partialAreaRecord(int /*section*/, const std::string& /*list*/,
                                   std::uint64_t /*record*/, std::uint64_t /*bytes*/,
                                   const std::string& /*phantom*/) {}
};

// How the pass over a file list ended, when not after its last whole record:
// a step that failed (failedStep, code), or a partial last record (tail bytes).
struct ListEnd {
    const char* failedStep = nullptr; // "read", "write", ...; null when none failed
    std::uint16_t code = 0;
    std::uint64_t tail = 0;
};

// How TOLLSET's pass over a list on a write-protected disk ends, read as
// read: every whole record's write fails, and then the partial last record's
// short read, as the last step that failed, is what the pass leaves.
ListEnd writeProtectedEnd(const RecordRead& read);

// The failure a pass leaves for the next list's open: "the partial last
// record of AREA1.1", "a failed read of AREA1.1".
std::string pendingFailure(const std::string& list, const ListEnd& end);

// The area list of section n as TOLLSET names it from areaListDir.
std::string areaListPath(const std::string& areaListDir, int section);
// The file list of area k of section n: "Area<k>.<n>".
std::string fileListName(std::uint64_t area, int section);

// Walks the five sections as TOLLSET would with this upload factor (at
// least 1), opening everything for reading only; pending is a failure left
// latched before section 1 (a short CONFIG.BBS).
void walkAreas(const std::string& areaListDir, std::int16_t uploadFactor, PendingFailure pending,
               AreaWalkVisitor& visitor);

} // namespace mvx
