// CONFIG.BBS read as the tools start: the latched-use loader and the quiet look.
#include "config_file.h"

#include "console.h"
#include "dos_path.h"
#include "exit_status.h"
#include "io_status.h"
#include "program_end.h"
#include "record_file.h"

namespace mvx {

void loadConfig(ConfigRecord& config, Console& console) {
    RecordFile file;
    file.setName(kConfigFileName);
    file.openExisting(ConfigRecord::kSize);
    const std::uint16_t status = takeIoStatus();
    presetConfig(config);
    if (status != 0) {
        if (const auto& clash = lastNameClash()) {
            console.write(describeClash(*clash) +
                          "; rename or remove one of them. Nothing was changed.");
            console.lineEnd();
            endProgram(exit_status::kRefused);
        }
        console.write(kConfigMissingMessage);
        console.lineEnd();
        endProgram(kConfigMissingExitStatus);
    }
    file.readRecord(config.bytes);
    file.close();
}

bool readConfigQuietly(ConfigRecord& config) {
    const std::uint16_t earlier = takeIoStatus();
    presetConfig(config);
    RecordFile file;
    file.setName(kConfigFileName);
    file.openReadOnly(static_cast<std::uint16_t>(ConfigRecord::kSize));
    bool whole = takeIoStatus() == 0;
    if (whole) {
        file.readRecord(config.bytes);
        whole = takeIoStatus() == 0;
        file.close();
        takeIoStatus();
    }
    if (earlier != 0)
        latchIoStatus(earlier);
    return whole;
}

} // namespace mvx
