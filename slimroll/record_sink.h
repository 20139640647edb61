// RecordSink: where the packing pass puts the records it makes, a temporary in a run and
// nowhere in a preview.
#pragma once

#include "step_status.h"

#include <cstdint>
#include <span>
#include <string>

namespace mvx {
class RecordFile;
} // namespace mvx

namespace mvx::slimroll {

// A run's sink writes to its temporary, taking every status; a preview's, made without a
// file, writes nothing, and what it would have written is known from the fingerprints and
// counts the pass keeps of every record it puts.
class RecordSink {
public:
    RecordSink() = default;
    RecordSink(RecordFile& file, const std::string& name) : file_(&file), name_(&name) {}

    // One whole record; false with failure filled when it could not be written.
    [[nodiscard]] bool put(std::span<const std::uint8_t> record, program::StepFailure& failure);
    // Bytes that are not a whole record, at offset from the start: written one byte-record
    // at a time, the file opened again with that record size.
    [[nodiscard]] bool putTail(std::uint64_t offset, std::span<const std::uint8_t> bytes,
                               program::StepFailure& failure);
    // Everything written brought to the disk, and the file closed.
    [[nodiscard]] bool finish(program::StepFailure& failure);

private:
    RecordFile* file_ = nullptr;
    const std::string* name_ = nullptr;
};

} // namespace mvx::slimroll
