// The cost formula and the in-place re-costing pass over a file list.
#include "file_cost.h"

#include "byte_fields.h"
#include "io_status.h"
#include "record_file.h"

#include <algorithm>
#include <span>

namespace mvx {
namespace {

// Reads one record and tells whether it arrived whole. IoStatus is left as
// the read alone would have left it: the read's own failure if it had one,
// otherwise whatever was latched before.
bool readWhole(RecordFile& file, std::span<std::uint8_t> buffer) {
    const std::uint16_t earlier = takeIoStatus();
    file.readRecord(buffer);
    const std::uint16_t own = takeIoStatus();
    if (own != 0)
        latchIoStatus(own);
    else if (earlier != 0)
        latchIoStatus(earlier);
    return own == 0;
}

} // namespace

std::int16_t fileCost(std::int32_t size, std::int16_t uploadFactor) {
    // Rounding the exact quotient size / (1000 x factor), halves away from
    // zero, is floor((2 |size| + 1000 f) / (2000 f)) with the sign put back.
    const std::int64_t factor = uploadFactor;
    const std::int64_t magnitude = size < 0 ? -static_cast<std::int64_t>(size) : size;
    std::int64_t points = (2 * magnitude + 1000 * factor) / (2000 * factor);
    if (size < 0)
        points = -points;
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(points, kLowestCost, kHighestCost));
}

std::string areaName(const AreaDirRecord& record) {
    return readCountedString(record.bytes, AreaDirRecord::kAreaNameOffset, AreaDirRecord::kSize);
}

std::int32_t fileSizeOf(const FileRecord& record) {
    return readInt32(record.bytes, FileRecord::kSizeOffset);
}

std::int16_t costOf(const FileRecord& record) {
    return readInt16(record.bytes, FileRecord::kCostOffset);
}

void setCost(FileRecord& record, std::int16_t cost) {
    writeInt16(record.bytes, FileRecord::kCostOffset, cost);
}

void recostArea(std::string_view listName, std::int16_t uploadFactor) {
    RecordFile list;
    list.setName(listName);
    list.openExisting(FileRecord::kSize);
    if (takeIoStatus() != 0)
        return; // a list that opened all the same is left to the system, as the board expects

    FileRecord record;
    // A 32-bit counter: lists longer than 32,768 records go on to the right
    // record numbers instead of wrapping to negative ones.
    for (std::int32_t i = 0; !list.atEnd(); ++i) {
        list.seek(i);
        if (!readWhole(list, record.bytes)) {
            // Writing back a record that did not arrive whole would mix it
            // with the record before or lengthen the file; step past it.
            list.seek(i + 1);
            continue;
        }
        setCost(record, fileCost(fileSizeOf(record), uploadFactor));
        list.seek(i);
        list.writeRecord(record.bytes);
    }
    list.close();
}

} // namespace mvx
