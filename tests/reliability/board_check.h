// The shared board checker: a snapshot of a board folder before a run, and each tool's promise
// checked after it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace mvx::reliability {

using Bytes = std::vector<std::uint8_t>;

// Every regular file below a folder, by its path relative to the folder.
struct Snapshot {
    std::map<std::string, Bytes> files;
    bool has(const std::string& name) const { return files.count(name) != 0; }
    const Bytes* find(const std::string& name) const;
    bool operator==(const Snapshot&) const = default;
};

// The tools' lock files hold no data and stay behind by design, so a
// snapshot leaves them out; one that holds bytes is the checker's business.
bool isEmptyLockFile(const std::string& name, std::uintmax_t size);

Snapshot takeSnapshot(const std::string& folder);
// Makes the folder hold exactly the snapshot's files (others removed).
void restoreSnapshot(const std::string& folder, const Snapshot& snapshot);

// How a run ended, as the checks need it.
struct RunEnd {
    int exitStatus = 0;
    std::string transcript;
    std::uint16_t injectedCode = 0; // the DOS code of an injected failure; 0 when none or unknown
    bool outputMayFail = false;     // failures injected into the console's own output too
};

// A run that a signal ended (a crash, a hang cut short by its alarm), as
// runInChild reports it: 128 + the signal.
bool endedBySignal(int exitStatus);

// The problems found; empty when the promise holds.
struct Verdict {
    std::vector<std::string> problems;
    bool ok() const { return problems.empty(); }
    std::string text() const;
    void add(std::string problem) { problems.push_back(std::move(problem)); }
};

// What each tool's run is to leave, worked out here from the bytes alone so
// that the checks do not share a line of code with the tools.
Bytes clearedUser(const Bytes& record);
Bytes recostedFile(const Bytes& record, std::int16_t uploadFactor);
std::int16_t uploadFactorOf(const Snapshot& board);

struct UserSet {
    Bytes users;
    bool hasIndex = false;
    Bytes index;
    bool hasEmail = false;
    Bytes email;
    bool operator==(const UserSet&) const = default;
};
// The board's file names of the set SLIMROLL replaces (relative paths as in a snapshot).
struct UserSetNames {
    std::string users = "USERS";
    std::string index = "USERINDX";
    std::string email = "EMAIL";
};
UserSet userSetOf(const Snapshot& board, const UserSetNames& names);
// USERS without its deleted users, USERINDX rebuilt from it, EMAIL renumbered.
UserSet packedSet(const UserSet& original);

// A tool that changes nothing: every file of the board as it was, none made.
Verdict checkUnchanged(const Snapshot& before, const Snapshot& after, const RunEnd& end);

// ZEROMARK: stops with the failure's code and its report line, or ends with 0;
// each USERS record rewritten whole or untouched; nothing else touched.
Verdict checkZeromark(const Snapshot& before, const Snapshot& after, const RunEnd& end);

// TOLLSET: each file-list record keeps its old bytes or gets its new cost with
// every other byte as it was; ends normally (0, 5), or refused (2) or kept off
// by another run's lock (75) with every file list as it was; nothing else touched.
Verdict checkTollset(const Snapshot& before, const Snapshot& after, const RunEnd& end);

enum class Leftovers : std::uint8_t {
    Forbidden,    // a settled board: no temporary, no journal
    UntilNextRun, // a run that failed may leave what the next start settles
};

// SLIMROLL: USERS, USERINDX and EMAIL exactly as they were or completely
// packed, never a mix (save past the commit point, with the journal left for
// the next start); nothing else touched.
Verdict checkSlimroll(const Snapshot& before, const Snapshot& after, const RunEnd& end,
                      Leftovers leftovers, const UserSetNames& names = {});
// The same, judging only the set and the other files, for a board after recovery.
Verdict checkSlimrollSettled(const Snapshot& before, const Snapshot& after,
                             const UserSetNames& names = {});

// True when name is a file list: Area<k>.<n>, any case.
bool isFileListName(const std::string& name);
// True for a name that only a SLIMROLL run makes: a temporary, a backup or the journal.
bool isSlimrollLeftover(const std::string& name);

} // namespace mvx::reliability
