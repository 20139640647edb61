// The lines and objects of SLIMROLL's record.
#include "pack_record.h"

#include "byte_fields.h"
#include "common_lines.h"
#include "run.h"

namespace mvx::slimroll {
namespace {

// What a deleted slot's handle field still spells: the printable bytes behind its empty length.
std::string handleFieldLeft(const UserRecord& user) {
    std::string left;
    // Starts at 1 to step over the length byte, which is empty in a deleted slot and so cannot say
    // where the text ends.
    for (std::size_t i = 1; i <= UserRecord::kHandleCapacity; ++i) {
        const std::uint8_t byte = user.bytes[i];
        // The first byte outside printable ASCII ends the text. A field holding Carol, a zero byte
        // and then other bytes gives Carol.
        if (byte < 0x20 || byte > 0x7E)
            break;
        left += static_cast<char>(byte);
    }
    // Padding blanks are cut from the end only. A field of nothing but blanks comes back empty.
    while (!left.empty() && left.back() == ' ')
        left.pop_back();
    return left;
}

// For a kept user the length byte holds, so the handle is read by its length, unlike
// handleFieldLeft.
std::string handleOf(const UserRecord& user) {
    return readCountedString(user.bytes, UserRecord::kHandleOffset, UserRecord::kHandleCapacity);
}

} // namespace

// Puts a line and its object in together, so both lists keep the order in which things were
// recorded.
void PackRecord::add(std::string line, JsonMembers change) {
    lines.push_back(std::move(line));
    changes.push_back(std::move(change));
}

// All the lines go out before the first object; the two lists are not interleaved. The record is
// left as it was, so a second call would report everything again.
void PackRecord::report(program::Run& run) const {
    for (const std::string& line : lines)
        run.recordLine(line);
    for (const JsonMembers& change : changes)
        run.reportChange(change);
}

JsonMembers countsMembers(const PackCounts& counts) {
    return {{"usersRead", counts.usersRead},
            {"usersKept", counts.usersKept},
            {"usersDropped", counts.usersRead - counts.usersKept},
            {"mailRecords", counts.mailRecords},
            {"mailRenumbered", counts.mailRenumbered},
            {"mailGivenToNoUser", counts.mailToDroppedUser},
            {"mailNamingNoUser", counts.mailToNoUser}};
}

// Mail naming no user at all is left out of this text; countsMembers does carry it.
std::string countsText(const PackCounts& counts) {
    return std::to_string(counts.usersKept) + " users kept of " + std::to_string(counts.usersRead) +
           ", " + std::to_string(counts.usersRead - counts.usersKept) + " dropped; " +
           lines::mailCounts(static_cast<std::uint64_t>(counts.mailRecords),
                             static_cast<std::uint64_t>(counts.mailRenumbered),
                             static_cast<std::uint64_t>(counts.mailToDroppedUser));
}

void recordDrop(PackRecord& record, std::int64_t number, const UserRecord& user) {
    // An empty result drops the bracket from the line, but the object has its handleField member
    // all the same.
    const std::string left = handleFieldLeft(user);
    record.add("drop: user " + std::to_string(number) +
                   (left.empty() ? "" : " (handle field " + quotedBoardText(left) + ")"),
               {{"type", "drop"}, {"user", number}, {"handleField", boardText(left)}});
}

void recordMove(PackRecord& record, std::int64_t from, std::int64_t to, const UserRecord& user) {
    const std::string handle = handleOf(user);
    record.add("move: user " + std::to_string(from) + " -> " + std::to_string(to) + " " +
                   quotedBoardText(handle),
               {{"type", "move"}, {"from", from}, {"to", to}, {"handle", boardText(handle)}});
}

void recordMail(PackRecord& record, const PackCounts& counts, bool emailPresent, bool done) {
    // Built before the branch because both endings hand it on. It is moved from exactly once, so
    // it must not be used after either add.
    JsonMembers change{{"type", "mail"},
                       {"present", emailPresent},
                       {"records", counts.mailRecords},
                       {"renumbered", counts.mailRenumbered},
                       {"givenToNoUser", counts.mailToDroppedUser},
                       {"namingNoUser", counts.mailToNoUser}};
    // Without EMAIL the object is still added, with present false, so a reader of the objects
    // finds a mail entry either way.
    if (!emailPresent) {
        record.add(std::string("mail: no EMAIL in the mail folder; the users ") +
                       (done ? "were" : "would be") + " packed without renumbering mail",
                   std::move(change));
        return;
    }
    // Goes straight into lines with no object of its own, as the mail object already carries the
    // number in givenToNoUser. The two lists can therefore differ in length and must not be
    // matched by position.
    if (counts.mailToDroppedUser != 0)
        record.lines.push_back("to no user: " + std::to_string(counts.mailToDroppedUser) +
                               (counts.mailToDroppedUser == 1 ? " mail record of a dropped user"
                                                              : " mail records of dropped users"));
    record.add("mail: " +
                   lines::mailCounts(static_cast<std::uint64_t>(counts.mailRecords),
                                     static_cast<std::uint64_t>(counts.mailRenumbered),
                                     static_cast<std::uint64_t>(counts.mailToDroppedUser)) +
                   "; " + lines::mailLeftAlone(static_cast<std::uint64_t>(counts.mailToNoUser)),
               std::move(change));
}

// The kind serves twice, as the prefix of the line and as the type of the object, so changing its
// wording changes the JSON as well.
void recordStep(PackRecord& record, const char* kind, const std::string& what) {
    record.add(std::string(kind) + ": " + what, {{"type", kind}, {"what", what}});
}

void recordLeftoverRemoved(PackRecord& record, const std::string& leftover) {
    // The object names its file under file, not under what as recordStep does. Line and object
    // show the name in the same form.
    record.add("remove: " + shownText(leftover) + ", left by a run that never reached its journal",
               {{"type", "remove"}, {"file", shownText(leftover)}});
}

} // namespace mvx::slimroll
