// The walk over the sections: TOLLSET's opens, reads, re-costs and pending failures, in its order.
#include "area_walk.h"

#include "dos_codes.h"
#include "dos_path.h"
#include "file_records.h"
#include "io_status.h"
#include "record_file.h"

#include <string_view>
#include <utility>

namespace mvx {
namespace {

struct Walk {
    const std::string& areaListDir;
    std::int16_t factor;
    const ListAccess& access;
    AreaWalkVisitor& visitor;
    // Why the failure latched now is pending, as its list's pass left it; every open takes it.
    std::string pendingWhy;
};

// One area's file list, re-costed through the walk's access. partialBytes: no area at all but
// a partial record of the area list, whose short read the list's open takes.
void walkArea(Walk& walk, int section, std::uint64_t area, const std::string& name,
              const std::string& areaList, std::uint64_t partialBytes) {
    AreaWalkVisitor& visitor = walk.visitor;
    const std::string list = fileListName(area, section);
    ListOpen open;
    open.failureBefore = IoStatus != 0;
    RecostCounts counts;
    CostChanged told;
    if (visitor.measures())
        told = [&](std::uint64_t record, std::int16_t now, std::int16_t set, std::int32_t size) {
            visitor.costChanges(list, record, now, set, size);
        };
    open.clash = recostArea(list, walk.factor, walk.access, &counts, told,
                            [&] { visitor.areaOpened(section, area, name, list); });
    open.code = counts.openCode;
    open.pending = counts.pending;
    open.look = counts.look;
    // Whatever was pending, the list's open took it.
    const std::string pending = std::exchange(walk.pendingWhy, std::string());
    if (partialBytes != 0)
        visitor.partialAreaRecord(section, areaList, area - 1, partialBytes, list, open);
    else if (counts.opened)
        visitor.areaRecosted(section, area, name, list, counts);
    else if (counts.pending)
        visitor.areaSkipped(section, area, name, list, open, pending);
    else
        visitor.areaUnopenable(section, area, name, list, open);
    // What the pass left latched is the next open's failure.
    if (counts.opened && IoStatus != 0)
        walk.pendingWhy = pendingFailure(list, listEnd(counts));
}

void walkSection(Walk& walk, int section) {
    AreaWalkVisitor& visitor = walk.visitor;
    const std::string name = areaListPath(walk.areaListDir, section);
    RecordFile areaList;
    areaList.setName(name);
    ListOpen open;
    open.failureBefore = IoStatus != 0;
    open.look = walk.access.open(areaList, name, AreaDirRecord::kSize);
    open.code = takeIoStatus();
    // The open took whatever failure was pending, and told it as its own.
    const std::string pending = std::exchange(walk.pendingWhy, std::string());
    if (open.code != 0) {
        open.pending = open.failureBefore && areaList.state() == RecordFile::State::Open;
        if (open.pending)
            visitor.sectionSkipped(section, name, open, pending);
        else
            visitor.sectionUnopenable(section, name, open);
        return;
    }
    // A measured walk tells the section's areas first, and a partial last record apart: a run
    // asks the list's size for it, which its walk itself never does.
    std::uint64_t whole = 0;
    std::uint64_t tail = 0;
    if (visitor.measures()) {
        const std::uint64_t size = open.look ? open.look->size : areaList.sizeInBytes();
        takeIoStatus();
        whole = size / AreaDirRecord::kSize;
        tail = size % AreaDirRecord::kSize;
    }
    visitor.sectionWalked(section, name, whole);
    AreaDirRecord area;
    for (std::uint64_t k = 1; !atEndOrFailed(areaList); ++k) {
        areaList.readRecord(area.bytes);
        const bool partial = k > whole && tail != 0;
        walkArea(walk, section, k, partial ? std::string() : areaName(area), name,
                 partial ? tail : 0);
    }
    areaList.close();
}

} // namespace

ToolOpen lookedAt(const std::string& list, const ListOpen& open) {
    ToolOpen look = open.look ? *open.look : toolOpenOf(list);
    look.code = open.code;
    return look;
}

bool listExists(const std::string& list, const ListOpen& open) {
    return open.look ? open.look->exists : resolveDosPath(list, Lookup::Existing).code == 0;
}

ListEnd listEnd(const RecostCounts& counts) {
    const bool tailOnly = counts.failedStep != nullptr && counts.failedCode == dos::kShortRead &&
                          counts.tail != 0 && std::string_view(counts.failedStep) == "read";
    if (tailOnly)
        return {nullptr, 0, counts.tail};
    return {counts.failedStep, counts.failedCode, counts.tail};
}

std::string pendingFailure(const std::string& list, const ListEnd& end) {
    if (end.code == 0 && end.tail != 0)
        return "the partial last record of " + list;
    return std::string("a failed ") + (end.failedStep != nullptr ? end.failedStep : "read") +
           " of " + list;
}

std::string areaListPath(const std::string& areaListDir, int section) {
    // The record layer keeps the first 79 characters of a name.
    return (areaListDir + "AREADIR." + std::to_string(section))
        .substr(0, RecordFile::kMaxNameLength);
}

std::string fileListName(std::uint64_t area, int section) {
    return "AREA" + std::to_string(area) + "." + std::to_string(section);
}

void walkAreas(const std::string& areaListDir, std::int16_t uploadFactor, const ListAccess& access,
               PendingFailure pending, AreaWalkVisitor& visitor) {
    const std::uint16_t earlier = access.looks() ? takeIoStatus() : 0;
    Walk walk{areaListDir, uploadFactor, access, visitor, pending.value_or(std::string())};
    if (pending && access.looks())
        latchIoStatus(dos::kShortRead); // the short read that pending stands for
    for (int section = 1; section <= 5; ++section)
        walkSection(walk, section);
    if (access.looks()) {
        takeIoStatus();
        if (earlier != 0)
            latchIoStatus(earlier);
    }
}

} // namespace mvx
