// File costs: the cost formula, the fields it reads and writes, and the re-costing pass over one
// file list.
#pragma once

#include "dos_path.h"
#include "file_records.h"

#include <cstdint>
#include <functional>
#include <optional>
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

// Rewrites the cost of every record of the file list listName in place,
// leaving every other byte as it was. A list that cannot be opened is skipped
// without a word; when that is because two spellings of its name stand and
// neither is exact, the two are answered, for the caller to say so. Failures
// after the open stay latched in IoStatus. A record that cannot be read whole
// (a partial last record, a read error) is left on disk exactly as it is, so
// the list is never lengthened.
// counts, when given, learns what the pass did.
struct RecostCounts {
    bool opened = false;        // the open and its status read succeeded: the area was re-costed
    std::uint16_t openCode = 0; // otherwise the open's DOS code
    bool pending = false;       // the code was a failure before the open, which opened all the same
    std::uint64_t files = 0;    // records written back
    std::uint64_t costsChanged = 0;
    // The last step that failed after the open ("read", "write", ...) and its
    // code: the failure the pass leaves latched. Null when none failed.
    const char* failedStep = nullptr;
    std::uint16_t failedCode = 0;
    // The bytes of a partial last record: measured only for a pass told to
    // record its changes (changed), which then costs one more request.
    std::uint64_t tail = 0;
};
// Told of each file whose cost the pass rewrote to a new value: its record
// number, the costs before and after, and the file's size.
using CostChanged = std::function<void(std::uint64_t record, std::int16_t before,
                                       std::int16_t after, std::int32_t size)>;
// opened, when given, is called once the list has opened and its status read found nothing, before
// its first record: where the screen shows the area it works on.
std::optional<NameClash> recostArea(std::string_view listName, std::int16_t uploadFactor,
                                    RecostCounts* counts = nullptr, const CostChanged& changed = {},
                                    const std::function<void()>& opened = {});

} // namespace mvx
