// ConfigRecord: CONFIG.BBS as far as the tools know it: its fields and its presets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace mvx {

struct ConfigRecord {
    static constexpr std::size_t kSize = 5633;
    static constexpr std::size_t kAreaListDirOffset = 244;
    static constexpr std::size_t kEmailDirOffset = 406;
    static constexpr std::size_t kUploadFactorOffset = 3983;
    static constexpr std::size_t kSectionNamesOffset = 5265;
    static constexpr std::size_t kSectionNameBytes = 36;
    static constexpr std::size_t kSectionNameCapacity = 35;
    static constexpr int kSections = 5;

    std::array<std::uint8_t, kSize> bytes{};
};

static_assert(ConfigRecord::kSectionNamesOffset +
                  ConfigRecord::kSections * ConfigRecord::kSectionNameBytes ==
              5445);

// The texts the tools take from the record. The directories rely on no
// capacity: the length byte and that many characters, within the record.
std::string areaListDir(const ConfigRecord& config);
std::string emailDir(const ConfigRecord& config);
std::int16_t uploadFactor(const ConfigRecord& config);
// Section 1 to 5, cut to 35 characters.
std::string sectionName(const ConfigRecord& config, int section);

// Zeros with the board's presets over them, as loadConfig starts from.
void presetConfig(ConfigRecord& config);

inline constexpr const char* kConfigFileName = "CONFIG.BBS";
inline constexpr const char* kConfigMissingMessage =
    "CONFIG.BBS not found!  Please configure Morvalux";
inline constexpr int kConfigMissingExitStatus = 5;

} // namespace mvx
