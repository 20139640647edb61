// The checks a packing run makes before it creates anything, shared by the run and its preview,
// so that a preview refuses exactly where the run would.
#pragma once

#include "board_file_names.h"
#include "mail_check.h"
#include "step_status.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mvx::slimroll {

struct PackCheck {
    enum class Kind : std::uint8_t {
        Ready,   // the run may go ahead
        Refused, // line says why; nothing may change
        Failed,  // the disk failed while looking; failure says where
    };
    Kind kind = Kind::Ready;
    std::string line;
    program::StepFailure failure;
    std::optional<MailNames> mail; // when the e-mail folder text is usable
    bool emailPresent = false;     // EMAIL is there to be renumbered
};

// USERS (already opened, usersSize bytes long), USERINDX, the e-mail folder
// text and EMAIL, in the order the run looks at them.
// probeWritable finds a file the system will not let anyone change; a
// preview, which opens nothing for writing, passes askWritableWithoutOpening.
// Two spellings of a file the run reads or replaces (USERS, USERINDX, CONFIG.BBS, EMAIL),
// neither the one asked for: which one is the board's is the operator's to say, so
// the run is refused, in every mode, before anything is opened. The line names both.
std::optional<std::string> refusalOfSpellings(const UserFileNames& names,
                                              const std::optional<std::string>& emailDir);

[[nodiscard]] PackCheck checkBeforePacking(const UserFileNames& names, const std::string& emailDir,
                                           std::uint64_t usersSize,
                                           WritableProbe probeWritable = checkWritable);

// The files the pack replaces, by the names the run opens them by: USERS, USERINDX, and EMAIL
// when mail is given (there to be renumbered).
std::vector<std::string> packedFiles(const UserFileNames& names, const MailNames* mail);

} // namespace mvx::slimroll
