// loadConfig and readConfigQuietly: CONFIG.BBS read from the current folder as the tools start.
#pragma once

#include "config_record.h"

#include <cstdint>
#include <optional>
#include <string>

namespace mvx {

namespace program {
class Run;
} // namespace program
struct NameClash;
struct RefusedEntry;

// Fills config from CONFIG.BBS in the current directory over the presets.
// Answers nothing whenever the file opened, whatever the read gave (a short
// read stays latched). Otherwise it shows the message and answers 5, the
// status the tool ends with; or, when two spellings of CONFIG.BBS stand and
// neither is exact (or what stands there is no plain file), it names them and
// answers 2 (refused, nothing changed). The tool ends with that status before
// it changes anything.
// For a script (the run's rule), the line says why on standard error as well,
// and a refusal's line goes there alone.
[[nodiscard]] std::optional<int> loadConfig(ConfigRecord& config, program::Run& run);

// The code the open of loadConfig would latch, found by looking, without
// opening CONFIG.BBS for writing: 0 when it would open. clash is set for two
// spellings, neither exact; refused for a link or anything but a plain file.
[[nodiscard]] std::uint16_t probeConfigOpen(std::optional<NameClash>& clash,
                                            std::optional<RefusedEntry>& refused);

// The one line a script is told when CONFIG.BBS cannot be opened with code.
std::string configUnopenedReason(std::uint16_t code);

// Reads CONFIG.BBS opened for reading only, for a look that changes nothing
// and shows nothing: false unless the whole record was read. IoStatus is left
// as it was found.
[[nodiscard]] bool readConfigQuietly(ConfigRecord& config);

} // namespace mvx
