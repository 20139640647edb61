// The walk over the sections, read only: TOLLSET's opens, reads and pending failures, in its order.
#include "area_walk.h"

#include "dos_codes.h"
#include "file_cost.h"
#include "file_records.h"
#include "record_file.h"

#include <algorithm>
#include <vector>

namespace mvx {

std::string pendingFailure(const std::string& list, const ListEnd& end) {
    if (end.code == 0 && end.tail != 0)
        return "the partial last record of " + list;
    return std::string("a failed ") + (end.failedStep != nullptr ? end.failedStep : "read") +
           " of " + list;
}

ListEnd writeProtectedEnd(const RecordRead& read) {
    if (read.code != 0)
        return {"read", read.code, read.tail};
    if (read.tail != 0 || read.whole == 0)
        return {nullptr, 0, read.tail};
    return {"write", dos::kWriteProtected, 0};
}

namespace {

// One file list: the costs TOLLSET would set, and what it leaves pending.
PendingFailure recostLook(const std::string& list, std::int16_t factor, AreaWalkVisitor& visitor,
                          RecordRead& read) {
    read = readRecords(list, FileRecord::kSize,
                       [&](std::span<const std::uint8_t> bytes, std::uint64_t i) {
                           FileRecord record;
                           std::copy(bytes.begin(), bytes.end(), record.bytes.begin());
                           const std::int16_t now = costOf(record);
                           const std::int16_t set = fileCost(fileSizeOf(record), factor);
                           if (now != set)
                               visitor.costChanges(list, i, now, set, fileSizeOf(record));
                       });
    if (read.code == 0 && read.tail == 0)
        return std::nullopt;
    return pendingFailure(list, {"read", read.code, read.tail});
}

void walkSection(const std::string& areaListDir, int section, std::int16_t factor,
                 PendingFailure& pending, AreaWalkVisitor& visitor) {
    const std::string name = areaListPath(areaListDir, section);
    // A list that cannot be opened is skipped without a word; the failed
    // open's own status read clears whatever was pending.
    if (const ToolOpen open = toolOpenOf(name); open.code != 0) {
        visitor.sectionUnopenable(section, name, open);
        pending.reset();
        return;
    }
    if (pending) {
        visitor.sectionSkipped(section, name, *pending);
        pending.reset();
        return;
    }
    std::vector<std::string> names;
    const RecordRead read = readRecords(
        name, AreaDirRecord::kSize, [&](std::span<const std::uint8_t> bytes, std::uint64_t) {
            AreaDirRecord record;
            std::copy(bytes.begin(), bytes.end(), record.bytes.begin());
            names.push_back(areaName(record));
        });
    if (read.code != 0) {
        visitor.sectionUnreadable(section, name, read.code);
        return;
    }
    visitor.sectionWalked(section, name, read.whole);
    for (std::uint64_t k = 1; k <= read.whole; ++k) {
        const std::string list = fileListName(k, section);
        const std::string& area = names[k - 1];
        const ToolOpen open = toolOpenOf(list);
        if (open.code != 0) {
            visitor.areaUnopenable(section, k, area, list, open);
            pending.reset();
            continue;
        }
        if (pending) {
            visitor.areaSkipped(section, k, area, list, *pending);
            pending.reset();
            continue;
        }
        RecordRead listRead;
        pending = recostLook(list, factor, visitor, listRead);
        if (!listRead.opened) {
            // TOLLSET's own open fails there as well (another program holds
            // the list open): that failure is taken, and nothing is pending.
            ToolOpen failed = open;
            failed.code = listRead.code;
            visitor.areaUnopenable(section, k, area, list, failed);
            pending.reset();
            continue;
        }
        if (open.writeProtected) {
            // The run's writes fail where its reads succeed: the last of them is left pending.
            const ListEnd end = writeProtectedEnd(listRead);
            if (end.code != 0 || end.tail != 0)
                pending = pendingFailure(list, end);
            visitor.areaWriteProtected(section, k, area, list, listRead);
            continue;
        }
        visitor.areaRecosted(section, k, area, list, listRead);
    }
    if (read.tail != 0) {
        // The partial record is read short; that short read is taken by the
        // open of the file list it would name, whatever was pending before.
        visitor.partialAreaRecord(section, name, read.whole, read.tail,
                                  fileListName(read.whole + 1, section));
        pending.reset();
    }
}

} // namespace

std::string areaListPath(const std::string& areaListDir, int section) {
    // The record layer keeps the first 79 characters of a name.
    return (areaListDir + "AREADIR." + std::to_string(section))
        .substr(0, RecordFile::kMaxNameLength);
}

std::string fileListName(std::uint64_t area, int section) {
    return "AREA" + std::to_string(area) + "." + std::to_string(section);
}

void walkAreas(const std::string& areaListDir, std::int16_t uploadFactor, PendingFailure pending,
               AreaWalkVisitor& visitor) {
    for (int section = 1; section <= 5; ++section)
        walkSection(areaListDir, section, uploadFactor, pending, visitor);
}

} // namespace mvx
