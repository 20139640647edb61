// loadConfig and readConfigQuietly: CONFIG.BBS read from the current folder as the tools start.
#pragma once

#include "config_record.h"

namespace mvx {

class Console;

// Fills config from CONFIG.BBS in the current directory over the presets.
// Returns whenever the file opened, whatever the read gave (a short read
// stays latched); otherwise shows the message and ends the program with 5,
// or, when two spellings of CONFIG.BBS stand and neither is exact, names
// both and ends it with 2 (refused, nothing changed).
void loadConfig(ConfigRecord& config, Console& console);

// Reads CONFIG.BBS opened for reading only, for a look that changes nothing
// and shows nothing: false unless the whole record was read. IoStatus is left
// as it was found.
bool readConfigQuietly(ConfigRecord& config);

} // namespace mvx
