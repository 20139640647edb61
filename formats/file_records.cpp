// The fields of the area-list and file-list records.
#include "file_records.h"

#include "byte_fields.h"

namespace mvx {

// Reads and writes single fields at fixed offsets in raw record bytes. The area name's capacity is
// the whole record, so a length byte of 255 still yields at most 238 characters.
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

} // namespace mvx
