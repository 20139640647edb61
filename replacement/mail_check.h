// Whether EMAIL can follow the users, is certainly absent, or stops the run before anything
// changes.
#pragma once

#include "board_file_names.h"
#include "common_lines.h"
#include "file_entries.h"
#include "step_status.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace mvx {

struct MailVerdict {
    enum class Kind : std::uint8_t {
        Present, // EMAIL is a plain file SLIMROLL can renumber
        NoMail,  // the folder EMAIL's name points into exists and holds no EMAIL
        Refused, // EMAIL cannot be renumbered: packing would hand its mail to others
        Failed,  // the disk failed while looking: failure tells which step
    };
    Kind kind = Kind::Refused;
    std::string reason; // the one line shown when refused
    program::StepFailure failure;
};

// A code that says a file may not be changed (marked so, or on a read-only
// disk), as opposed to one of a disk that failed while it was asked.
bool meansUnchangeable(std::uint16_t code);

// Asks the disk whether EMAIL could be changed, latching the code when it
// cannot. SLIMROLL opens it for writing; a look that must not open anything
// for writing passes a probe of its own.
using WritableProbe = void (*)(std::string_view dosName);

// Packing drops users and moves the rest to lower numbers, so mail that
// cannot be renumbered would then name someone else. Only a certain absence
// of mail lets the users be packed without renumbering.
[[nodiscard]] MailVerdict examineEmail(const std::string& emailDir, const MailNames& mail,
                                       WritableProbe probeWritable = checkWritable);

} // namespace mvx
