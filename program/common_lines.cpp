// The shared sentences.
#include "common_lines.h"

#include "config_record.h"
#include "cp437.h"
#include "dos_error.h"
#include "dos_path.h"
#include "file_entries.h"
#include "report_text.h"

namespace mvx {

// Builds the sentences and fragments that programs show, printing nothing itself. Names are passed
// through shownText, which keeps printable ASCII and writes any other byte as \x and two hex
// digits, while boardText converts CP437 text to UTF-8 instead. Short pieces such as because,
// forMinusC and heldBy are fitted into the longer sentences. A sentence that ends in
// kNothingChanged suits only a run that has written nothing yet.
std::string shownText(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string shown;
    for (const char c : text) {
        // Where char is signed, a byte such as 0xE9 is negative and its shift would index outside
        // kHex; as unsigned it gives digits 14 and 9, shown as \xE9.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            shown += c;
        } else {
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 0x0F];
        }
    }
    return shown;
}

std::string boardText(const std::string& cp437Text) {
    return cp437::toUtf8(cp437Text);
}

std::string quotedBoardText(const std::string& cp437Text) {
    // Built from the left: a literal put before a temporary string makes
    // GCC's optimiser warn of an overlap that cannot happen (-Wrestrict).
    std::string quoted = "\"";
    quoted += boardText(cp437Text);
    quoted += '"';
    return quoted;
}

} // namespace mvx

namespace mvx::lines {
namespace {

// Gives words and number without brackets or a full stop, since cannotOpen sets it inside
// parentheses.
std::string because(std::uint16_t code) {
    return std::string(dos::describeCode(code)) + ", DOS error " + std::to_string(code);
}

// A folder as typed, and as it is typed again after -C: in quotes when it holds a space.
std::string forMinusC(const char* tool, const std::string& folder) {
    std::string command;
    // Lowercases only A to Z by arithmetic, so the locale plays no part: SLIMROLL with the folder
    // "my board" becomes (slimroll -C "my board").
    for (const char* c = tool; *c != '\0'; ++c)
        command += (*c >= 'A' && *c <= 'Z') ? static_cast<char>(*c - 'A' + 'a') : *c;
    const std::string shown = shownText(folder);
    const bool quoted = shown.find(' ') != std::string::npos;
    return "name it with -C (" + command + " -C " + (quoted ? "\"" + shown + "\"" : shown) + ")";
}

} // namespace

// Has no subject or full stop, so the caller puts the file's name before it, as severalNames does.
std::string severalNamesFact(std::uint64_t names) {
    return "has " + std::to_string(names) + " names (hard links, as cp -al makes)";
}

std::string severalNames(const std::string& file, std::uint64_t names, const char* tool) {
    return shownText(file) + " " + severalNamesFact(names) + ", and " + tool +
           " would write it in place: the change would show under every name, a snapshot's "
           "included. " +
           kWritableSnapshot + " " + kNothingChanged;
}

std::string folderNotTaken(const char* tool, const std::string& argument) {
    return std::string(tool) + " takes no folder, and \"" + shownText(argument) +
           "\" is one: it works on the board in the current folder. To work on that board, " +
           forMinusC(tool, argument) + ". " + kNothingChanged;
}

std::string otherBoardFolder(const std::string& argument) {
    return "The folder \"" + shownText(argument) + "\" holds a " + kConfigFileName +
           " of its own, but SLIMROLL reads " + kConfigFileName +
           ", and with it EMAIL, from the current folder, not from \"" + shownText(argument) +
           "\": packing that folder's USERS would renumber this folder's mail. To pack that "
           "board, " +
           forMinusC("SLIMROLL", argument) + ". " + kNothingChanged;
}

// Returns nothing when the name has no drive letter or its drive is mapped, which leaves the
// caller to give another reason. The letter is tested first, so driveUnmapped is never asked about
// 0. The sentence makes no promise that the board is unchanged.
std::optional<std::string> onUnmappedDrive(const std::string& what, const std::string& dosName) {
    const char drive = driveLetterOf(dosName);
    if (drive == 0 || !driveUnmapped(drive))
        return std::nullopt;
    return what + " (" + shownText(dosName) + ") is on drive " + std::string(1, drive) +
           ":, which is not mapped (" + driveMappingAdvice(drive) + ").";
}

std::string boardBusy(const std::string& lockName) {
    return "Another run holds this board (" + shownText(lockName) + " is locked). " +
           kNothingChanged;
}

std::string lockUnavailable(const std::string& why) {
    return "The board lock cannot be taken: " + shownText(why) + ". " + kNothingChanged;
}

std::string twoSpellings(const NameClash& clash) {
    return shownText(describeClash(clash)) + "; rename or remove one of them. " + kNothingChanged;
}

// The reason is set in as it comes and the full stop added here, so it must not bring its own.
std::string cannotEnterFolder(const std::string& folder, const std::string& why) {
    return "Cannot enter the folder " + quotedName(folder) + ": " + why + ".";
}

std::string fileMissing(const std::string& file) {
    return shownText(file) + " is missing. " + kNothingChanged;
}

// Kept apart from notAPlainFile so that the fact can also be told where the closing promise would
// not fit.
std::string notAPlainFileFact(const RefusedEntry& refused) {
    return shownText(describeRefusal(refused)) +
           ", not a plain file: the tools neither open nor write through it.";
}

std::string notAPlainFile(const RefusedEntry& refused) {
    return notAPlainFileFact(refused) + " " + kNothingChanged;
}

// False both for no refusal and for a refused folder, so a folder needs a line of its own. The
// test of the optional comes first because refused-> needs a value.
bool refusedAsNotAPlainFile(const std::optional<RefusedEntry>& refused) {
    return refused && refused->kind != sys::EntryKind::Folder;
}

std::string cannotOpen(const std::string& file, std::uint16_t code) {
    return shownText(file) + " cannot be opened for reading and writing (" + because(code) + "). " +
           kNothingChanged;
}

// most is the largest count allowed, not the count found, and what is a plural noun set in
// unchanged.
std::string tooManyRecords(const std::string& file, std::uint64_t most, const char* what,
                           const char* tool) {
    return shownText(file) + " holds more than " + std::to_string(most) + " " + what +
           ", more than " + tool + " can number. " + kNothingChanged;
}

// The byte count comes from ConfigRecord::kSize, so the sentence follows the record's layout.
std::string configShort() {
    return std::string(kConfigFileName) + " is shorter than a whole configuration record (" +
           std::to_string(ConfigRecord::kSize) + " bytes). " + kNothingChanged;
}

std::string uploadFactorBelowOne(int factor) {
    return "The upload factor in " + std::string(kConfigFileName) + " is " +
           std::to_string(factor) + ", below 1. " + kNothingChanged;
}

// A process number of 0 or less counts as unknown, and the name is then dropped too: (1234,
// "dosemu", true) gives "locked by process 1234 (dosemu)", while (0, "dosemu", false) gives "open
// for writing by another process".
std::string heldBy(std::int64_t process, const std::string& name, bool locks) {
    std::string holder = process > 0 ? "process " + std::to_string(process) : "another process";
    if (process > 0 && !name.empty())
        holder += " (" + shownText(name) + ")";
    return (locks ? "locked by " : "open for writing by ") + holder;
}

// held is a phrase as heldBy builds it, with the process name already made printable, so it is not
// put through shownText again.
std::string fileInUse(const std::string& file, const std::string& held) {
    return shownText(file) + " is " + held +
           ": it is still in use; try again once it has let go. " + kNothingChanged;
}

std::string holdersUnseen() {
    return "Whether another program has the board's files open cannot be told for every "
           "process: some belong to another user.";
}

// The caller must know whether anything was written, because a lost report says nothing about the
// board itself.
std::string outputLost(bool boardChanged) {
    return std::string("Standard output could not be written in full; ") +
           (boardChanged ? "the board was changed." : "nothing was changed.");
}

// Only the first count goes through counted, as the other two have no noun to bend: (1, 0, 2)
// gives "1 mail record, 0 renumbered, 2 given to no user".
std::string mailCounts(std::uint64_t records, std::uint64_t renumbered,
                       std::uint64_t givenToNoUser) {
    return counted(records, "mail record", "mail records") + ", " + std::to_string(renumbered) +
           " renumbered, " + std::to_string(givenToNoUser) + " given to no user";
}

std::string mailLeftAlone(std::uint64_t namingNoUser) {
    return "left as they are: " + std::to_string(namingNoUser) + " naming no user";
}

// Only 1 takes the singular, so 0 reads "0 mail records". Both forms are passed in, which spares
// any rule for making plurals.
std::string counted(std::uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string manualPage(const char* program) {
#ifdef _WIN32
    return std::string(program) + ".txt in the manual folder";
#else
    return std::string(program) + "(1)";
#endif
}

// Ends in "to" or "of", so the caller must add the file's name straight after it.
const char* copyAccessStep() {
#ifdef _WIN32
    return "copy the owner, access rights (security descriptor) and attributes to";
#else
    return "set the owner, group and mode of";
#endif
}

} // namespace mvx::lines
