// The cost formula and the in-place re-costing pass over a file list.
#include "file_cost.h"

#include "byte_fields.h"
#include "dos_codes.h"
#include "io_status.h"
#include "record_file.h"

#include <algorithm>
#include <span>
#include <utility>

namespace mvx {
namespace {

// Runs one record-file step and tells whether it succeeded by itself.
// IoStatus is left as the step alone would have left it: the step's own
// failure if it had one, otherwise whatever was latched before.
template <typename Step> bool ownStepSucceeded(Step step) {
    const std::uint16_t earlier = takeIoStatus();
    step();
    const std::uint16_t own = takeIoStatus();
    if (own != 0)
        latchIoStatus(own);
    else if (earlier != 0)
        latchIoStatus(earlier);
    return own == 0;
}

} // namespace

bool atEndOrFailed(RecordFile& file) {
    bool end = false;
    return !ownStepSucceeded([&] { end = file.atEnd(); }) || end;
}

std::int16_t fileCost(std::int32_t size, std::int16_t uploadFactor) {
    // Rounding the exact quotient size / (1000 x factor), halves away from
    // zero, is floor((2 |size| + 1000 f) / (2000 f)) with the sign put back.
    const std::int64_t factor = uploadFactor;
    const std::int64_t magnitude = size < 0 ? -static_cast<std::int64_t>(size) : size;
    std::int64_t points = (2 * magnitude + 1000 * factor) / (2000 * factor);
    if (size < 0)
        points = -points;
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(points, kLowestCost, kHighestCost));
}

ListAccess ListAccess::recosting(std::function<void()> wrote) {
    ListAccess access;
    access.wrote_ = std::move(wrote);
    return access;
}

ListAccess ListAccess::looking() {
    ListAccess access;
    access.looks_ = true;
    return access;
}

std::optional<ToolOpen> ListAccess::open(RecordFile& file, std::string_view name,
                                         std::uint16_t recordSize) const {
    if (!looks_) {
        file.openExisting(recordSize);
        return std::nullopt;
    }
    ToolOpen look = toolOpenOf(std::string(name));
    // The run's open would fail so: its code replaces whatever was latched, as a failed open's.
    if (look.code != 0)
        latchIoStatus(look.code);
    else
        file.openReadOnly(recordSize);
    return look;
}

void ListAccess::write(RecordFile& file, std::int64_t record, std::span<const std::uint8_t> bytes,
                       bool writeProtected) const {
    if (!looks_) {
        file.writeRecord(bytes);
        return;
    }
    if (writeProtected)
        latchIoStatus(dos::kWriteProtected);
    else
        file.seek(record + 1);
}

void ListAccess::wrote() const {
    if (wrote_)
        wrote_();
}

namespace {

// Opens the list through access and takes the status, as TOLLSET does right after each open:
// false, with the code in done, when the pass does not go on.
bool openedForPass(RecordFile& list, std::string_view listName, const ListAccess& access,
                   RecostCounts& done) {
    list.setName(listName);
    const bool failureBefore = IoStatus != 0;
    done.look = access.open(list, listName, FileRecord::kSize);
    done.openCode = takeIoStatus();
    done.opened = done.openCode == 0;
    if (done.opened)
        return true;
    done.pending = failureBefore && list.state() == RecordFile::State::Open;
    return false;
}

} // namespace

std::optional<NameClash> recostArea(std::string_view listName, std::int16_t uploadFactor,
                                    const ListAccess& access, RecostCounts* counts,
                                    const CostChanged& changed,
                                    const std::function<void()>& opened) {
    RecostCounts ignored;
    RecostCounts& done = counts != nullptr ? *counts : ignored;
    done = {};
    RecordFile list;
    // A list that opened all the same is left to the system.
    if (!openedForPass(list, listName, access, done))
        return done.look ? done.look->clash : lastNameClash();
    const bool writeProtected = done.look && done.look->writeProtected;
    if (opened)
        opened();
    if (changed) {
        // The pass itself does not measure the list: nothing before the open was latched, and
        // a failed measurement is the record's loss alone.
        done.tail = list.sizeInBytes() % FileRecord::kSize;
        takeIoStatus();
    }
    // A step of the pass, its failure noted as the one the pass leaves latched.
    const auto stepped = [&](const char* verb, const auto& step) {
        if (ownStepSucceeded(step))
            return true;
        done.failedStep = verb;
        done.failedCode = IoStatus;
        return false;
    };

    FileRecord record;
    // A 64-bit counter: every record of any list the host can hold has its
    // number, past 32,767 records and past 4 GiB alike.
    for (std::int64_t i = 0; !atEndOrFailed(list); ++i) {
        // A record is written back only where it was read from: after a seek
        // that failed, the position is that of the neighbouring record.
        if (!stepped("seek", [&] { list.seek(i); }) ||
            !stepped("read", [&] { list.readRecord(record.bytes); })) {
            // Writing back a record that did not arrive whole would mix it
            // with the record before or lengthen the file; step past it.
            list.seek(i + 1);
            continue;
        }
        ++done.records;
        const std::int16_t before = costOf(record);
        setCost(record, fileCost(fileSizeOf(record), uploadFactor));
        if (!stepped("seek", [&] { list.seek(i); })) {
            list.seek(i + 1);
            continue;
        }
        if (!stepped("write", [&] { access.write(list, i, record.bytes, writeProtected); })) {
            // A failed write leaves the position at its record; the end test that follows
            // must see the record as done, or it would read past the last one.
            list.seek(i + 1);
        } else {
            access.wrote();
            ++done.files;
            if (costOf(record) != before) {
                ++done.costsChanged;
                if (changed)
                    changed(static_cast<std::uint64_t>(i), before, costOf(record),
                            fileSizeOf(record));
            }
        }
    }
    // An end test that failed ends the pass with its own failure latched, as a close may.
    const auto noteLatched = [&](const char* verb) {
        if (IoStatus != 0 && IoStatus != done.failedCode) {
            done.failedStep = verb;
            done.failedCode = IoStatus;
        }
    };
    noteLatched("size check");
    list.close();
    noteLatched("close");
    return std::nullopt;
}

} // namespace mvx
