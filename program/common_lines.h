// The sentences every tool says for the same condition, made in one place so that the
// operator and a script read the same words from every program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace mvx {
struct NameClash;
struct RefusedEntry;

// A text of the board's (a folder text of CONFIG.BBS, a name typed) as it can
// be shown on one line of any stream: bytes outside the printable ASCII range
// as \xNN, so that no control byte reaches a terminal.
std::string shownText(const std::string& text);

// A name the board's records hold (a user's handle, an area's name, a file's description) as
// every line of every program and every JSON document shows it: each byte as the character the
// PC shows for it, in UTF-8 (control bytes as their glyphs, so none acts on a terminal). A
// reader whose locale cannot show a character sees it as every line shows it there (a '?').
std::string boardText(const std::string& cp437Text);
// The same in double quotes, as lines quote a name.
std::string quotedBoardText(const std::string& cp437Text);
} // namespace mvx

namespace mvx::lines {

// Ends every line of a run that changed nothing.
inline constexpr const char* kNothingChanged = "Nothing was changed.";

// "USERS.LCK": another run holds the lock.
std::string boardBusy(const std::string& lockName);
// No lock could be had: the lock's own words for why ("USERS.LCK is a symbolic link").
std::string lockUnavailable(const std::string& why);
// Two entries match a name without regard to case, neither spelt as asked.
std::string twoSpellings(const NameClash& clash);
// A file or folder named on a drive letter that names no folder: "EMAIL (D:\BBS\MAIL\EMAIL) is on
// drive D:, which is not mapped (set MORVALUX_DRIVE_D)."; nothing when its drive is mapped, or it
// names none.
std::optional<std::string> onUnmappedDrive(const std::string& what, const std::string& dosName);
// A folder given with -C that cannot be entered (why: "no such folder", "not a folder", or the
// DOS error's words).
std::string cannotEnterFolder(const std::string& folder, const std::string& why);
// The file is not there: "USERS is missing."
std::string fileMissing(const std::string& file);
// What stands under a board file's name is no plain file (a link, a named pipe, a device):
// the sentence alone, and as a refusal's whole line.
std::string notAPlainFileFact(const RefusedEntry& refused);
std::string notAPlainFile(const RefusedEntry& refused);
// Whether an open refused for what stands there is refused as such (status 2): a link or a
// special file, which DOS never had. A folder is what DOS knew: access denied, as ever.
bool refusedAsNotAPlainFile(const std::optional<RefusedEntry>& refused);
// The file is there and cannot be opened for reading and writing; code says why.
std::string cannotOpen(const std::string& file, std::uint16_t code);
// A file too long for the tool to number its records.
std::string tooManyRecords(const std::string& file, std::uint64_t most, const char* what,
                           const char* tool);
// A file the tool would write in place has more than one name (hard links): the write would
// change it under every name, a snapshot's included.
std::string severalNames(const std::string& file, std::uint64_t names, const char* tool);
// The fact alone, for boardcheck's finding about such a file: "has 2 names (hard links, as
// cp -al makes)"; and how to take a snapshot that can be written.
std::string severalNamesFact(std::uint64_t names);
inline constexpr const char* kWritableSnapshot = "Take snapshots with cp -a, not cp -al.";
// An argument of a tool that takes no folder names an existing folder: the tool would work on
// the current folder's board, not on that one.
std::string folderNotTaken(const char* tool, const std::string& argument);
// SLIMROLL's folder argument holds a CONFIG.BBS of its own, other than the current folder's:
// USERS would be packed there against the current folder's EMAIL.
std::string otherBoardFolder(const std::string& argument);
// CONFIG.BBS is there but shorter than one configuration record.
std::string configShort();
// The upload factor stops TOLLSET.
std::string uploadFactorBelowOne(int factor);

// Who holds a file: "open for writing by process 1234 (dosemu)", "locked by process 1234
// (dosemu)"; process 0 is one the system does not name.
std::string heldBy(std::int64_t process, const std::string& name, bool locks);
// Another process holds a file the run would change (held: heldBy's words).
std::string fileInUse(const std::string& file, const std::string& held);
// Some processes could not be looked at for the files they hold: another user's.
std::string holdersUnseen();

// What a run's end says when its output could not be written in full.
std::string outputLost(bool boardChanged);

// Where the operator reads a program's manual page, for a sentence that sends them there:
// "slimroll(1)" for man, and on Windows the page's text in the zip's manual folder.
std::string manualPage(const char* program);
// What a replacement's temporary takes from the file it replaces, as a step that can fail
// ("set the owner, group and mode of"): in the words of the host's own access model.
const char* copyAccessStep();
// The mail of a pack, in the same words wherever it is counted (SLIMROLL's summary and record,
// boardcheck's diff): "30 mail records, 6 renumbered, 2 given to no user".
std::string mailCounts(std::uint64_t records, std::uint64_t renumbered,
                       std::uint64_t givenToNoUser);
// The mail a pack leaves alone: "left as they are: 3 naming no user".
std::string mailLeftAlone(std::uint64_t namingNoUser);

// "1 area", "3 areas".
std::string counted(std::uint64_t count, const char* one, const char* many);

} // namespace mvx::lines
