// The packing pass's writes, to a temporary or to nowhere.
#include "record_sink.h"

#include "record_file.h"

namespace mvx::slimroll {

// Every step on the file is followed by a check of its status under the file's name, and the first
// failure ends the call with false; without a file each call answers true at once.
bool RecordSink::put(std::span<const std::uint8_t> record, program::StepFailure& failure) {
    if (file_ == nullptr)
        return true;
    file_->writeRecord(record);
    return program::stepSucceeded(failure, "write", *name_);
}

bool RecordSink::putTail(std::uint64_t offset, std::span<const std::uint8_t> bytes,
                         program::StepFailure& failure) {
    if (file_ == nullptr)
        return true;
    // Closed first because the record size is set at opening; whole records therefore go in before
    // the tail.
    file_->close();
    if (!program::stepSucceeded(failure, "close", *name_))
        return false;
    file_->openExisting(1);
    if (!program::stepSucceeded(failure, "open", *name_))
        return false;
    // With one-byte records the record number is the byte offset: three bytes at offset 1000
    // become records 1000, 1001 and 1002.
    file_->seek(static_cast<std::int64_t>(offset));
    if (!program::stepSucceeded(failure, "write", *name_))
        return false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        file_->writeRecord(bytes.subspan(i, 1));
        if (!program::stepSucceeded(failure, "write", *name_))
            return false;
    }
    return true;
}

bool RecordSink::finish(program::StepFailure& failure) {
    if (file_ == nullptr)
        return true;
    // Flushed before the close, while the file is still open, since the journal may only name
    // temporaries already on disk.
    file_->syncToDisk();
    if (!program::stepSucceeded(failure, "flush", *name_))
        return false;
    file_->close();
    return program::stepSucceeded(failure, "close", *name_);
}

} // namespace mvx::slimroll
