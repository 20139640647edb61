// CONFIG.BBS read as the tools start: the latched-use loader and the quiet look.
#include "config_file.h"

#include "common_lines.h"
#include "console.h"
#include "dos_error.h"
#include "dos_path.h"
#include "exit_status.h"
#include "file_entries.h"
#include "io_status.h"
#include "record_file.h"
#include "run.h"

namespace mvx {

// Opens CONFIG.BBS for the tools, turns a failed open into an exit status or a sentence, and
// offers a look that leaves no trace. Both readers lay the presets down first and read the record
// over them. Results travel through the latched I/O status, which takeIoStatus hands over and
// clears, so its place among the calls matters.
std::optional<int> loadConfig(ConfigRecord& config, program::Run& run) {
    RecordFile file;
    file.setName(kConfigFileName);
    file.openExisting(ConfigRecord::kSize);
    const std::uint16_t status = takeIoStatus();
    presetConfig(config);
    if (status != 0) {
        if (const auto& clash = lastNameClash()) {
            // The open's code was taken above, so nothing latched silences this line.
            run.sayReason(lines::twoSpellings(*clash));
            return exit_status::kRefused;
        }
        if (const auto& refused = lastRefusedEntry(); lines::refusedAsNotAPlainFile(refused)) {
            run.sayReason(lines::notAPlainFile(*refused));
            return exit_status::kRefused;
        }
        run.console().write(kConfigMissingMessage);
        run.console().lineEnd();
        if (run.scripted())
            run.reportReason(configUnopenedReason(status));
        return kConfigMissingExitStatus;
    }
    file.readRecord(config.bytes);
    file.close();
    return std::nullopt;
}

std::uint16_t probeConfigOpen(std::optional<NameClash>& clash,
                              std::optional<RefusedEntry>& refused) {
    const std::uint16_t code = probeOpenExisting(kConfigFileName);
    clash = lastNameClash();
    // Emptied first, so that after a refused folder the caller has only the code to go by.
    refused.reset();
    if (lines::refusedAsNotAPlainFile(lastRefusedEntry()))
        refused = lastRefusedEntry();
    return code;
}

std::string configUnopenedReason(std::uint16_t code) {
    return code == dos::kFileNotFound ? lines::fileMissing(kConfigFileName)
                                      : lines::cannotOpen(kConfigFileName, code);
}

bool readConfigQuietly(ConfigRecord& config) {
    // A code latched before the call is set aside, so that the check after the open sees the
    // open's own result.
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
        // What the close latched is dropped, as the read has already settled the answer.
        takeIoStatus();
    }
    if (earlier != 0)
        latchIoStatus(earlier);
    return whole;
}

} // namespace mvx
