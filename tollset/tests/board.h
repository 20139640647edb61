// Test boards for TOLLSET: file records, area lists and CONFIG.BBS built byte by byte.
#pragma once

#include "byte_fields.h"
#include "config_record.h"
#include "file_records.h"
#include "temp_folder.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mvx::test {

// A file record with every byte patterned, then the size and cost set.
inline Bytes fileRecordBytes(std::int32_t size, std::int16_t cost, std::uint32_t seed) {
    Bytes bytes = patternBytes(FileRecord::kSize, seed);
    writeInt32(bytes, FileRecord::kSizeOffset, size);
    writeInt16(bytes, FileRecord::kCostOffset, cost);
    return bytes;
}

struct FileEntry {
    std::int32_t size;
    std::int16_t cost;
};

inline Bytes fileListBytes(const std::vector<FileEntry>& files, std::uint32_t seed = 1) {
    Bytes bytes;
    for (const FileEntry& file : files) {
        const Bytes record = fileRecordBytes(file.size, file.cost, seed++);
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return bytes;
}

inline std::int16_t costAt(const Bytes& list, std::size_t record) {
    return readInt16(list, record * FileRecord::kSize + FileRecord::kCostOffset);
}

// An area record: patterned board bytes behind the counted name.
inline Bytes areaRecordBytes(const std::string& name, std::uint32_t seed = 7) {
    Bytes bytes = patternBytes(AreaDirRecord::kSize, seed);
    bytes[0] = static_cast<std::uint8_t>(name.size());
    std::copy(name.begin(), name.end(), bytes.begin() + 1);
    return bytes;
}

inline Bytes areaListBytes(const std::vector<std::string>& names) {
    Bytes bytes;
    std::uint32_t seed = 100;
    for (const std::string& name : names) {
        const Bytes record = areaRecordBytes(name, seed++);
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return bytes;
}

struct BoardConfig {
    std::int16_t uploadFactor = 1;
    std::string areaListDir;
    std::vector<std::string> sectionNames = {"Uploads", "Games", "Utilities", "Text", "Misc"};
};

// A whole CONFIG.BBS record, patterned where the tools do not look.
inline Bytes configBytes(const BoardConfig& board) {
    Bytes bytes = patternBytes(ConfigRecord::kSize, 42);
    writeInt16(bytes, ConfigRecord::kUploadFactorOffset, board.uploadFactor);
    bytes[ConfigRecord::kAreaListDirOffset] = static_cast<std::uint8_t>(board.areaListDir.size());
    std::copy(board.areaListDir.begin(), board.areaListDir.end(),
              bytes.begin() + ConfigRecord::kAreaListDirOffset + 1);
    for (std::size_t i = 0; i < board.sectionNames.size(); ++i) {
        const std::size_t offset =
            ConfigRecord::kSectionNamesOffset + i * ConfigRecord::kSectionNameBytes;
        writeCountedString(bytes, offset, ConfigRecord::kSectionNameCapacity,
                           board.sectionNames[i]);
    }
    return bytes;
}

// The board of the full run: section 1 lists two areas, section 3 one, the others none.
// The file lists are left to the test.
inline void writeFullRunBoard(TempFolder& folder) {
    folder.write("CONFIG.BBS", configBytes({}));
    folder.write("AREADIR.1", areaListBytes({"Games Area", "Utilities"}));
    folder.write("AREADIR.3", areaListBytes({"Text files"}));
}

// Rows 1 to 16 after the full run, answered "y". The header's square stands as the
// screen holds it: a code page 437 byte in memory, UTF-8 on a terminal.
inline std::vector<std::string> fullRunRows(std::string_view square) {
    const std::string header = std::string(square) + " Processing ";
    const std::string working = "   Working on: ";
    return {
        "",
        "TOLLSET.EXE v1.0 - Allocates the appropriate file cost to all files.",
        "",
        "   This program will go through all your files and change the file value",
        "   from FREE to one based on it's size. The point factor is the same as",
        "   the one in your CONFIG.",
        "",
        "Proceed? (y/N): y",
        "",
        "",
        header + "Uploads",
        working + "Games Area",
        working + "Utilities",
        "",
        header + "Utilities",
        working + "Text files",
    };
}

} // namespace mvx::test
