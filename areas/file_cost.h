// File costs: the cost formula, the fields it reads and writes, and the re-costing pass over one
// file list.
#pragma once

#include "dos_path.h"
#include "file_records.h"
#include "read_only_look.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mvx {

inline constexpr std::int16_t kHighestCost = 32767;
inline constexpr std::int16_t kLowestCost = -32768;

// One point for every uploadFactor x 1000 bytes, rounded to the nearest point,
// an exact half going away from zero. A cost beyond 16 bits is held at the
// nearest end of the range, so that a huge file never turns cheap or negative.
// uploadFactor must be at least 1; the tool refuses to run otherwise.
std::int16_t fileCost(std::int32_t size, std::int16_t uploadFactor);

class RecordFile;

// The end test of a pass that cannot go on blind: an end test that fails
// counts as the end, so that a disk failing from some call on ends the pass
// instead of keeping it going forever. The failure stays latched.
bool atEndOrFailed(RecordFile& file);

// How a pass meets the lists it works on. A run opens each for reading and writing and writes
// its records back. A look asks how the run's open would fare without making it (toolOpenOf),
// opens for reading only, and keeps each write to itself, failing it where the run's would fail
// (a write-protected disk): the same pass then leaves latched what the run would leave, and a
// failure counted against the next list is the same failure.
class ListAccess {
public:
    // wrote, when given, is told of each record the run has written back.
    static ListAccess recosting(std::function<void()> wrote = {});
    static ListAccess looking();

    [[nodiscard]] bool looks() const { return looks_; }
    // Opens file as the run opens it, the outcome latched in IoStatus as the run's open latches
    // it; a look also answers how the run's open fares (a run answers nothing: it looks only
    // when asked, as toolOpenOf would).
    std::optional<ToolOpen> open(RecordFile& file, std::string_view name,
                                 std::uint16_t recordSize) const;
    // Writes record back where the pass read it; a look only moves past it, as the write
    // would, and latches the write's failure on a write-protected disk.
    void write(RecordFile& file, std::int64_t record, std::span<const std::uint8_t> bytes,
               bool writeProtected) const;
    // The write went through.
    void wrote() const;

private:
    bool looks_ = false;
    std::function<void()> wrote_;
};

// Rewrites the cost of every record of the file list listName in place, through access,
// leaving every other byte as it was. A list that cannot be opened is skipped without a word;
// when that is because two spellings of its name stand and neither is exact, the two are
// answered, for the caller to say so. Failures after the open stay latched in IoStatus. A record
// that cannot be read whole (a partial last record, a read error) is left on disk exactly as it
// is, so the list is never lengthened.
// counts, when given, learns what the pass did.
struct RecostCounts {
    bool opened = false;        // the open and its status read succeeded: the area was re-costed
    std::uint16_t openCode = 0; // otherwise the open's DOS code
    bool pending = false;       // the code was a failure before the open, which opened all the same
    std::uint64_t records = 0;  // records read whole
    std::uint64_t files = 0;    // records written back
    std::uint64_t costsChanged = 0;
    // The last step that failed after the open ("read", "write", ...) and its
    // code: the failure the pass leaves latched. Null when none failed.
    const char* failedStep = nullptr;
    std::uint16_t failedCode = 0;
    // The bytes of a partial last record: measured only for a pass told to
    // record its changes (changed), which then costs one more request.
    std::uint64_t tail = 0;
    // A look's answer for the open (ListAccess::open).
    std::optional<ToolOpen> look;
};
// Told of each file whose cost the pass rewrote to a new value: its record
// number, the costs before and after, and the file's size.
using CostChanged = std::function<void(std::uint64_t record, std::int16_t before,
                                       std::int16_t after, std::int32_t size)>;
// opened, when given, is called once the list has opened and its status read found nothing, before
// its first record: where the screen shows the area it works on.
std::optional<NameClash> recostArea(std::string_view listName, std::int16_t uploadFactor,
                                    const ListAccess& access, RecostCounts* counts = nullptr,
                                    const CostChanged& changed = {},
                                    const std::function<void()>& opened = {});

} // namespace mvx
