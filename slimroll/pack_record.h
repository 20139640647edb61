// SLIMROLL's record: the users dropped and moved, the mail renumbered, and what an earlier run
// left, each a line of a preview's list or of a verbose run's record and the same as a typed
// object for --json, made in one place for both.
#pragma once

#include "json_writer.h"
#include "user_record.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mvx::program {
class Run;
} // namespace mvx::program

namespace mvx::slimroll {

// What a run that left the replacement unfinished tells the operator to do, in every such ending.
inline constexpr const char* kRunAgain = "Run SLIMROLL again to finish.";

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

// The entries in their order; handed to the program's report when what they
// tell is so (a run's only once its replacement is finished).
struct PackRecord {
    std::vector<std::string> lines;
    std::vector<JsonMembers> changes;

    void add(std::string line, JsonMembers change);
    void report(program::Run& run) const;
};

// "drop: user 3 (handle field "Carol")": a deleted user's slot, with what its
// handle field still spells behind the empty length.
void recordDrop(PackRecord& record, std::int64_t number, const UserRecord& user);
// "move: user 4 -> 3 "Dave"": a kept user whose number changes.
void recordMove(PackRecord& record, std::int64_t from, std::int64_t to, const UserRecord& user);
// The mail: how many records were (done) or would be renumbered, given to no
// user, left naming no user; or that there is no EMAIL to renumber.
void recordMail(PackRecord& record, const PackCounts& counts, bool emailPresent, bool done);
// A step of the start or a stop, "kind: what": "stop", "undo", "finish", "settle".
void recordStep(PackRecord& record, const char* kind, const std::string& what);
// A temporary of a run that never reached its journal, which the start removes.
void recordLeftoverRemoved(PackRecord& record, const std::string& leftover);

} // namespace mvx::slimroll
