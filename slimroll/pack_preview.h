// What a packing run would do to a board, worked out by reading only: the users it would drop,
// the numbers that would move, the mail it would renumber, and anything that would stop it.
#pragma once

#include "board_file_names.h"
#include "pack_record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mvx::slimroll {

struct PackCounts {
    std::int64_t usersRead = 0; // records after record 0
    std::int64_t usersKept = 0;
    std::int64_t mailRecords = 0; // whole EMAIL records
    std::int64_t mailRenumbered = 0;
    std::int64_t mailToDroppedUser = 0; // given user number 0: their user goes
    std::int64_t mailToNoUser = 0;      // left as they are: no user has the number
    // Why a run that ended with 0 did nothing, or None when it packed.
    enum class QuietEnd : std::uint8_t { None, UsersNotOpened, ConfigShort };
    QuietEnd quietEnd = QuietEnd::None;
    std::uint16_t quietCode = 0; // the code of the open that ended the run quietly
};

// "24575 users kept of 32767, 8192 dropped; 32767 mail records, 20480 renumbered, 45 to no
// user"
std::string countsText(const PackCounts& counts);

// The summary's counts for --json, the same for the run and its preview.
JsonMembers countsMembers(const PackCounts& counts);

struct PackPreview {
    // What a --yes run would end with (slimroll.h, exit_status.h).
    int status = 0;
    PackRecord record;                // one finding or change per entry
    std::vector<std::string> reasons; // why the run would end as it does, as it tells them
    PackCounts counts;
    bool packs = false; // the run would pack (counts hold what it would do)
};

// Opens every file for reading only and changes nothing, not even a time stamp; the locks
// are the caller's, emailDir the mail folder of a CONFIG.BBS read whole.
PackPreview previewPack(const UserFileNames& names, const std::optional<std::string>& emailDir);

} // namespace mvx::slimroll
