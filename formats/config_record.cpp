// CONFIG.BBS: field access and presets.
#include "config_record.h"

#include "byte_fields.h"

namespace mvx {
namespace {

// Reads single fields out of a configuration record's raw bytes and fills a record with default
// values. Two tables drive the presets, one pairing offsets with texts, the other pairing offsets
// with numbers and their widths; presetConfig writes both over a zeroed record. The text slots lie
// 36 bytes apart, a length byte and 35 characters, so the last one ends at 4631 + 36 = 4667, where
// the numbers begin.
struct TextPreset {
    std::size_t offset;
    const char* text;
};

constexpr TextPreset kTextPresets[] = {
    {4451, "[System/1] Password:"}, {4487, "[System/2] Password:"},
    {4523, "[System/3] Password:"}, {4559, "Enter your Handle or User Number:"},
    {4595, "Disconnecting: TTY1"},  {4631, "Invalid Choice!"},
};

struct ValuePreset {
    std::size_t offset;
    std::uint8_t width; // bytes
    std::int16_t value;
};

constexpr ValuePreset kValuePresets[] = {
    {4667, 1, 1},  {4668, 1, 1},  {4669, 2, 50},  {4671, 2, 5}, {4673, 2, 10}, {4675, 2, 25},
    {4677, 2, 25}, {4679, 2, 5},  {4681, 2, 1},   {4683, 2, 9}, {4685, 2, 3},  {4687, 2, 13},
    {4689, 2, 12}, {4691, 2, 14}, {4693, 2, 4},   {4695, 2, 5}, {4697, 1, 1},  {4698, 1, 1},
    {4699, 2, 20}, {4701, 2, 5},  {4703, 2, 100}, {4705, 2, 4}, {4707, 2, 10}, {4709, 1, 1},
    {4710, 1, 1},  {4737, 1, 0},  {5105, 2, 0},
};

} // namespace

std::string areaListDir(const ConfigRecord& config) {
    // 255 is the largest value a length byte holds, so nothing is cut here; a length above 161
    // runs on past offset 405 into emailDir's field.
    return readCountedString(config.bytes, ConfigRecord::kAreaListDirOffset, 255);
}

std::string emailDir(const ConfigRecord& config) {
    return readCountedString(config.bytes, ConfigRecord::kEmailDirOffset, 255);
}

std::int16_t uploadFactor(const ConfigRecord& config) {
    return readInt16(config.bytes, ConfigRecord::kUploadFactorOffset);
}

std::string sectionName(const ConfigRecord& config, int section) {
    // Sections count from 1, and the caller must stay within 1 to 5: section 3 starts at 5265 + 2
    // * 36 = 5337.
    const std::size_t offset =
        ConfigRecord::kSectionNamesOffset +
        static_cast<std::size_t>(section - 1) * ConfigRecord::kSectionNameBytes;
    return readCountedString(config.bytes, offset, ConfigRecord::kSectionNameCapacity);
}

void presetConfig(ConfigRecord& config) {
    // Zeroing comes first because writeCountedString leaves the bytes behind a text as they were.
    config.bytes.fill(0);
    for (const TextPreset& preset : kTextPresets)
        writeCountedString(config.bytes, preset.offset, 35, preset.text);
    for (const ValuePreset& preset : kValuePresets) {
        if (preset.width == 1)
            config.bytes[preset.offset] = static_cast<std::uint8_t>(preset.value);
        else
            writeInt16(config.bytes, preset.offset, preset.value);
    }
}

} // namespace mvx
