// Reading a board file the way boardcheck must: opened for reading only, nothing written or locked.
#pragma once

#include "dos_path.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace mvx::boardcheck {

// How a tool that opens the file for reading and writing would fare: the
// lookup the record layer makes, and its refusal of a file marked read-only
// or a folder.
struct ToolOpen {
    std::uint16_t code = 0; // 0 when the tool's open would succeed
    bool exists = false;
    bool folder = false;
    bool markedReadOnly = false;
    std::uint64_t size = 0; // bytes, when it exists
    std::string hostPath;
};
ToolOpen toolOpenOf(const std::string& dosName);

struct RecordRead {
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

// "DOS error n" with its meaning, for findings.
std::string describeFailure(std::uint16_t code);

// A counted-string text of the board (code page 437) as UTF-8, in quotes.
std::string quotedBoardText(const std::string& cp437Text);

// A host path made absolute, for notes that tell where a DOS name lands.
std::string absoluteHostPath(const std::string& hostPath);

// A DOS name as the tools formed it, shown on one line (unprintable bytes as \xNN).
std::string shownName(const std::string& dosName);

} // namespace mvx::boardcheck
