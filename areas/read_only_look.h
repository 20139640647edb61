// Looking at board files as a tool would open them, for reading only: the open's outcome, the
// records.
#pragma once

#include "dos_path.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace mvx {

// How a tool that opens the file for reading and writing would fare: the
// lookup the record layer makes, and its refusal of a file marked read-only
// or a folder.
struct ToolOpen {
    std::uint16_t code = 0; // 0 when the tool's open would succeed
    bool exists = false;
    bool folder = false;
    bool markedReadOnly = false;
    // The open succeeds for reading only, on a write-protected disk: the first write fails.
    bool writeProtected = false;
    std::uint64_t size = 0; // bytes, when it exists
    std::string hostPath;
    std::optional<NameClash> clash; // two spellings, neither exact: why the open fails
};
ToolOpen toolOpenOf(const std::string& dosName);

// Why a list that TOLLSET's open refused with code is left as it is, in the
// words of the summary and the preview alike: "missing", "marked read-only",
// "a symbolic link", "sharing violation: ...".
std::string whyLeftAsItIs(const std::string& dosName, std::uint16_t code);
// The same for a list that opened but whose status read returned the failure
// of the list before it, as TOLLSET takes the status only after its opens.
inline constexpr const char* kPendingFailureReason = "a failure in the list before it";

struct RecordRead {
    bool opened = false;     // the open for reading succeeded; code is then a read's failure
    std::uint16_t code = 0;  // 0, or the DOS code of the failure that stopped the reading
    std::uint64_t whole = 0; // whole records read
    std::uint64_t tail = 0;  // bytes of a partial last record behind them
};

// Reads the file record by record, from the first to the last whole one,
// handing each to visit with its number; the partial record behind them is
// measured, not visited. IoStatus is left as it was found.
RecordRead
readRecords(const std::string& dosName, std::uint16_t recordSize,
            const std::function<void(std::span<const std::uint8_t>, std::uint64_t)>& visit);

} // namespace mvx
