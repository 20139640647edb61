// The shared board checker: snapshots, the tools' expected results from first principles, and the
// promises.
#include "board_check.h"

#include "board_lock.h"
#include "byte_fields.h"
#include "config_record.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <set>

namespace mvx::reliability {
namespace {

namespace fs = std::filesystem;

// The record layouts, written out again here on purpose.
constexpr std::size_t kUserSize = 2273;
// An index record is the leading 36 bytes of its user record, which is how packedSet rebuilds the
// index from the kept users.
constexpr std::size_t kIndexSize = 36;
constexpr std::size_t kNewscanSkip = 156;
constexpr std::size_t kNewscanSkipBytes = 32;
constexpr std::size_t kLastRead = 588;
constexpr std::size_t kLastReadBytes = 512;
constexpr std::size_t kFileSize = 261;
// The four-byte size starts right after the two-byte cost at 111, so writing a new cost leaves the
// size it was worked out from intact.
constexpr std::size_t kFileSizeField = 113;
constexpr std::size_t kCostField = 111;
constexpr std::size_t kMailSize = 84;
constexpr std::size_t kMailNumber = 78;
constexpr std::size_t kConfigUploadFactor = 3983;

std::string upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A path without a slash comes back whole, because a snapshot names a file at the top of the
// folder by its bare name.
std::string baseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The caller must keep from + count within the size, since nothing is checked here; both callers
// derive the range from a count of whole records.
Bytes slice(const Bytes& bytes, std::size_t from, std::size_t count) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

using NameTest = std::function<bool(const std::string&)>;

// Files outside the tool's own: each exactly as it was, and no new ones.
void checkOthers(const Snapshot& before, const Snapshot& after, const NameTest& owned,
                 const NameTest& mayAppear, Verdict& verdict) {
    // The first pass finds lost and altered files, the second new ones. mayAppear is asked in the
    // second pass alone, so a file that already existed is held to its old bytes even when its
    // name is one the tool might create.
    for (const auto& [name, bytes] : before.files) {
        if (owned(name))
            continue;
        const Bytes* now = after.find(name);
        if (now == nullptr)
            verdict.add(name + " is gone");
        else if (*now != bytes)
            verdict.add(name + " was changed, and it is not the tool's to change");
    }
    for (const auto& [name, bytes] : after.files)
        if (!before.has(name) && !owned(name) && !mayAppear(name))
            verdict.add(name + " was created");
}

// The test that matches no name: passed as owned it exempts no file, passed as mayAppear it allows
// no new one.
bool nothing(const std::string&) {
    return false;
}

// Each whole record equal to one of the two answers; the tail and length untouched.
void checkRecords(const std::string& name, const Bytes& old, const Bytes& now,
                  std::size_t recordSize, const std::function<Bytes(const Bytes&)>& rewritten,
                  std::size_t firstRecord, std::size_t& rewrittenCount, std::size_t& untouchedCount,
                  Verdict& verdict) {
    // The lengths must agree before any slicing, because the offsets below come from the old size
    // and would run past the end of a shorter file.
    if (now.size() != old.size()) {
        verdict.add(name + " changed length from " + std::to_string(old.size()) + " to " +
                    std::to_string(now.size()));
        return;
    }
    // Integer division leaves a partial last record out of the loop: 600 bytes of 261-byte records
    // make 2 whole ones and a tail of 78 bytes, which is compared after the loop.
    const std::size_t whole = old.size() / recordSize;
    for (std::size_t r = 0; r < whole; ++r) {
        const Bytes was = slice(old, r * recordSize, recordSize);
        const Bytes is = slice(now, r * recordSize, recordSize);
        // Records before firstRecord must keep their bytes and go into neither count, so the
        // caller has to leave them out of its total as well.
        if (r < firstRecord) {
            if (is != was)
                verdict.add(name + " record " + std::to_string(r) +
                            " is not the tool's but changed");
            continue;
        }
        const Bytes expected = rewritten(was);
        if (is == expected)
            ++rewrittenCount; // a record that needs no change counts as both
        if (is == was)
            ++untouchedCount;
        // A record written in part matches neither answer, so a torn write shows up here even when
        // the file's length is right.
        if (is != expected && is != was)
            verdict.add(name + " record " + std::to_string(r) +
                        " is neither as it was nor rewritten whole");
    }
    if (!std::equal(old.begin() + static_cast<std::ptrdiff_t>(whole * recordSize), old.end(),
                    now.begin() + static_cast<std::ptrdiff_t>(whole * recordSize)))
        verdict.add(name + " partial last record changed");
}

// The whole relative path is compared, in any case, so a USERS file inside a subfolder is not
// matched and counts as one of the other files.
bool isUsersName(const std::string& name) {
    return upper(name) == "USERS";
}

bool isUserSetName(const UserSetNames& names, const std::string& name) {
    return name == names.users || name == names.index || name == names.email;
}

// The transcript as one line: a real terminal wraps long lines at 80 columns.
std::string unwrapped(const std::string& transcript) {
    // Line ends are dropped without a space in their place, so a message cut in the middle of a
    // word reads whole again. Separate lines also run together, so a search in the result cannot
    // rely on where a line starts.
    std::string out;
    for (char c : transcript)
        if (c != '\r' && c != '\n')
            out.push_back(c);
    return out;
}

} // namespace

bool endedBySignal(int exitStatus) {
    // The DOS codes a tool may end with are below 100 or from 150 up.
    return exitStatus == 128 + 6 || exitStatus == 128 + 9 || exitStatus == 128 + 11 ||
           exitStatus == 128 + 14 || exitStatus == 128 + 8 || exitStatus == 128 + 7;
}

// The pointer leads into the snapshot's own map, so it is good only while that snapshot lives and
// keeps the entry.
const Bytes* Snapshot::find(const std::string& name) const {
    const auto it = files.find(name);
    return it == files.end() ? nullptr : &it->second;
}

bool isEmptyLockFile(const std::string& name, std::uintmax_t size) {
    return size == 0 && isBoardLockName(name);
}

// Only regular files are recorded, so an empty subfolder leaves no trace here and restoreSnapshot
// does not bring it back.
Snapshot takeSnapshot(const std::string& folder) {
    Snapshot snapshot;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        if (isEmptyLockFile(entry.path().filename().string(), entry.file_size()))
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses around the first iterator keep this line from being parsed as a
        // function declaration.
        Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Keys are relative to the folder, so snapshots taken of two different folders can be
        // compared with each other.
        snapshot.files[fs::relative(entry.path(), folder).string()] = std::move(bytes);
    }
    return snapshot;
}

// Everything in the folder goes first, lock files and subfolders included, and the files are then
// written from memory.
void restoreSnapshot(const std::string& folder, const Snapshot& snapshot) {
    for (const auto& entry : fs::directory_iterator(folder))
        fs::remove_all(entry.path());
    for (const auto& [name, bytes] : snapshot.files) {
        const fs::path path = fs::path(folder) / name;
        // The subfolders were removed above, and opening a stream does not create them, so a
        // nested file needs its parent made first.
        fs::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
}

std::string Verdict::text() const {
    std::string out;
    for (const std::string& problem : problems)
        out += problem + "\n";
    return out;
}

// Zeroes bytes 156 to 187 and 588 to 1099 and copies the rest. Clearing a cleared record gives the
// same bytes, so a user who was already clear matches both the old and the rewritten answer.
Bytes clearedUser(const Bytes& record) {
    Bytes out = record;
    std::fill_n(out.begin() + kNewscanSkip, kNewscanSkipBytes, std::uint8_t{0});
    std::fill_n(out.begin() + kLastRead, kLastReadBytes, std::uint8_t{0});
    return out;
}

// With a factor of 100, a size of 1500000 gives 1500000 / 1000 / 100 = 15. With a factor of 1, a
// size of 2500 gives 2.5, which rounds to 3. The factor must not be 0; checkTollset calls this
// only when it is at least 1.
Bytes recostedFile(const Bytes& record, std::int16_t uploadFactor) {
    Bytes out = record;
    const double quotient = static_cast<double>(readInt32(record, kFileSizeField)) / 1000.0 /
                            static_cast<double>(uploadFactor);
    const double rounded = std::round(quotient); // halves away from zero
    // Converting a double outside the range of the 16-bit type is undefined, so the clamp has to
    // come before the cast: a size of 40000000 with factor 1 gives 40000 and is stored as 32767.
    writeInt16(out, kCostField, static_cast<std::int16_t>(std::clamp(rounded, -32768.0, 32767.0)));
    return out;
}

std::int16_t uploadFactorOf(const Snapshot& board) {
    // A CONFIG.BBS shorter than one record is read over the preset record.
    ConfigRecord config;
    presetConfig(config);
    // The file's bytes are laid over the preset from the start, and bytes beyond the record are
    // ignored. With no CONFIG.BBS, or one of 3983 bytes or fewer, the factor read below is the
    // preset's.
    for (const auto& [name, bytes] : board.files)
        if (upper(name) == "CONFIG.BBS")
            std::copy_n(bytes.begin(), std::min(bytes.size(), config.bytes.size()),
                        config.bytes.begin());
    return readInt16(config.bytes, kConfigUploadFactor);
}

// The two flags tell a missing index or mail file from an empty one, and they take part in the
// comparison of sets. A missing users file reads the same as an empty one.
UserSet userSetOf(const Snapshot& board, const UserSetNames& names) {
    UserSet set;
    if (const Bytes* users = board.find(names.users))
        set.users = *users;
    if (const Bytes* index = board.find(names.index)) {
        set.hasIndex = true;
        set.index = *index;
    }
    if (const Bytes* email = board.find(names.email)) {
        set.hasEmail = true;
        set.email = *email;
    }
    return set;
}

// With record 0, a live user 1, a deleted user 2 and a live user 3, the kept records are 0, 1 and
// 3. The old numbers map 1 to 1, 2 to 0 and 3 to 2, so mail for user 3 is renumbered to 2 and mail
// for user 2 to 0.
UserSet packedSet(const UserSet& original) {
    UserSet packed;
    // The packed set has an index even when the original had none, so for such a board the old set
    // and the packed one differ by that file at least.
    packed.hasIndex = true;
    packed.hasEmail = original.hasEmail;
    // A partial last user record is not counted, so it is missing from the packed users.
    const std::size_t records = original.users.size() / kUserSize;
    std::map<std::int32_t, std::int32_t> newNumberOf;
    std::int32_t kept = 0;
    for (std::size_t r = 0; r < records; ++r) {
        const Bytes user = slice(original.users, r * kUserSize, kUserSize);
        // A first byte of zero marks a deleted user. Record 0 is kept whatever its first byte
        // holds, and it does not raise the count, so the first live user gets number 1.
        if (r != 0 && user[0] == 0) {
            newNumberOf[static_cast<std::int32_t>(r)] = 0; // its mail goes to no user
            continue;                                      // a deleted user's slot
        }
        if (r != 0)
            newNumberOf[static_cast<std::int32_t>(r)] = ++kept;
        packed.users.insert(packed.users.end(), user.begin(), user.end());
        packed.index.insert(packed.index.end(), user.begin(),
                            user.begin() + static_cast<std::ptrdiff_t>(kIndexSize));
    }
    packed.email = original.email;
    // The bound stops before a partial last mail record, which stays as it was. Each whole record
    // is looked up once by its old number, so a number that was just assigned is not mapped a
    // second time.
    for (std::size_t m = 0; m + kMailSize <= packed.email.size(); m += kMailSize) {
        // Numbers missing from the map, such as 0, a negative one or one past the last user, are
        // left alone.
        const auto it = newNumberOf.find(readInt16(packed.email, m + kMailNumber));
        if (it != newNumberOf.end())
            writeInt16(packed.email, m + kMailNumber, static_cast<std::int16_t>(it->second));
    }
    return packed;
}

// The whole relative path must match: area12.3 passes, while AREA12.6 and a list inside a
// subfolder do not.
bool isFileListName(const std::string& name) {
    static const std::regex kPattern("AREA[0-9]+\\.[1-5]", std::regex::icase);
    return std::regex_match(name, kPattern);
}

// Judged by the base name, so a leftover in a subfolder counts too. The extension is the last four
// characters and needs something before it: A.TMP matches, a file named just .TMP does not.
bool isSlimrollLeftover(const std::string& name) {
    const std::string base = upper(baseName(name));
    const std::string extension = base.size() > 4 ? base.substr(base.size() - 4) : "";
    return base == "SLIMROLL.JNL" || extension == ".TMP" || extension == ".SLB";
}

Verdict checkUnchanged(const Snapshot& before, const Snapshot& after, const RunEnd&) {
    Verdict verdict;
    checkOthers(before, after, nothing, nothing, verdict);
    return verdict;
}

Verdict checkZeromark(const Snapshot& before, const Snapshot& after, const RunEnd& end) {
    Verdict verdict;
    checkOthers(before, after, isUsersName, nothing, verdict);
    std::size_t rewritten = 0;
    std::size_t untouched = 0;
    std::size_t records = 0;
    bool changed = false;
    for (const auto& [name, old] : before.files) {
        if (!isUsersName(name))
            continue;
        const Bytes* now = after.find(name);
        if (now == nullptr) {
            verdict.add(name + " is gone");
            continue;
        }
        changed = changed || *now != old;
        // Record 0 belongs to no user and is never rewritten.
        records = old.size() / kUserSize;
        checkRecords(name, old, *now, kUserSize, clearedUser, 1, rewritten, untouched, verdict);
    }
    static const std::regex kReport("Runtime error ([0-9]{3}) at [0-9A-F]{4}:[0-9A-F]{4}\\.");
    std::smatch match;
    // The match refers to characters inside this string, so it has to be a named variable that
    // outlives the search. The text is unwrapped because a line break could fall inside the
    // report.
    const std::string text = unwrapped(end.transcript);
    const bool reported = std::regex_search(text, match, kReport);
    if (end.exitStatus == 2 || end.exitStatus == 71 || end.exitStatus == 75) {
        // Refused, out of descriptors or memory, or kept off by another run's lock, before
        // USERS was opened.
        if (changed)
            verdict.add("exit status " + std::to_string(end.exitStatus) + " with USERS changed");
        if (reported)
            verdict.add("a stop report with exit status " + std::to_string(end.exitStatus));
    } else if (end.exitStatus == 0 || end.exitStatus == 74) {
        // 74: a normal end whose screen output was lost at its very end.
        if (reported)
            verdict.add("a stop report with exit status 0");
        // Record 0 is left out, and the test for zero keeps the unsigned subtraction from wrapping
        // on an empty file. Of 5 records 4 are users: 4 rewritten or 4 untouched passes, but 3
        // rewritten and 1 left old fails, as neither count reaches 4.
        const std::size_t users = records > 0 ? records - 1 : 0;
        if (rewritten != users && untouched != users)
            verdict.add("exit status 0 after a partial pass: " + std::to_string(rewritten) +
                        " of " + std::to_string(users) + " users reset");
    } else if (endedBySignal(end.exitStatus)) {
        verdict.add("ended by signal " + std::to_string(end.exitStatus - 128));
    } else {
        // When the console's own output may fail, so may the report line's.
        if (!reported && !end.outputMayFail)
            verdict.add("exit status " + std::to_string(end.exitStatus) +
                        " without its report line");
        else if (reported && std::stoi(match[1].str()) != end.exitStatus)
            verdict.add("the report names code " + match[1].str() + " but the exit status is " +
                        std::to_string(end.exitStatus));
        // This compares with the failure that was injected, apart from the report, so a run that
        // reports and returns the same wrong code is still caught.
        if (end.injectedCode != 0 && end.exitStatus != end.injectedCode)
            verdict.add("exit status " + std::to_string(end.exitStatus) +
                        " is not the failure's code " + std::to_string(end.injectedCode));
    }
    return verdict;
}

Verdict checkTollset(const Snapshot& before, const Snapshot& after, const RunEnd& end) {
    Verdict verdict;
    checkOthers(before, after, isFileListName, nothing, verdict);
    // Taken from the board as it was before the run. CONFIG.BBS is not a file list, so checkOthers
    // has already required it to be unchanged.
    const std::int16_t factor = uploadFactorOf(before);
    // A refusal (2) or a board held by another run (75) changes nothing.
    const bool changesNothing = end.exitStatus == 2 || end.exitStatus == 75;
    // Out of descriptors or memory (71), the run stopped where it was: each list re-costed or
    // untouched, as the records' check below sees.
    const bool stoppedShort = end.exitStatus == 71;
    for (const auto& [name, old] : before.files) {
        if (!isFileListName(name))
            continue;
        const Bytes* now = after.find(name);
        if (now == nullptr) {
            verdict.add(name + " is gone");
            continue;
        }
        // Below 1 no new cost is defined and a factor of 0 would divide by zero, so the lists must
        // be identical and recostedFile is not reached.
        if (factor < 1 || changesNothing) {
            if (*now != old)
                verdict.add(name + (changesNothing ? " was changed by a run that ended with " +
                                                         std::to_string(end.exitStatus)
                                                   : " was changed with an upload factor below 1"));
            continue;
        }
        // checkRecords needs these counts, but they are not read afterwards: records are judged
        // one by one, so a list with some re-costed and some old records is accepted.
        std::size_t rewritten = 0;
        std::size_t untouched = 0;
        checkRecords(
            name, old, *now, kFileSize,
            [factor](const Bytes& record) { return recostedFile(record, factor); }, 0, rewritten,
            untouched, verdict);
    }
    // checkOthers skips the names the tool owns, so a new file list has to be caught here.
    for (const auto& [name, bytes] : after.files)
        if (isFileListName(name) && !before.has(name))
            verdict.add(name + " was created");
    if (endedBySignal(end.exitStatus))
        verdict.add("ended by signal " + std::to_string(end.exitStatus - 128));
    // 74 is a normal end whose output could not all be written.
    else if (end.exitStatus != 0 && end.exitStatus != 5 && end.exitStatus != 74 &&
             !changesNothing && !stoppedShort)
        verdict.add("exit status " + std::to_string(end.exitStatus) + ", not a normal end");
    return verdict;
}

Verdict checkSlimrollSettled(const Snapshot& before, const Snapshot& after,
                             const UserSetNames& names) {
    Verdict verdict;
    // No new file is allowed here, unlike in checkSlimroll, so a journal or temporary that was not
    // there before counts as a problem.
    checkOthers(
        before, after, [&names](const std::string& name) { return isUserSetName(names, name); },
        nothing, verdict);
    // The three files are compared as one set, so a packed USERS beside an old EMAIL fails even
    // though each file is right by itself, unless packing leaves one of them unchanged.
    const UserSet original = userSetOf(before, names);
    const UserSet now = userSetOf(after, names);
    if (now != original && now != packedSet(original))
        verdict.add("USERS, USERINDX and EMAIL are neither the old set nor the packed one");
    return verdict;
}

Verdict checkSlimroll(const Snapshot& before, const Snapshot& after, const RunEnd& end,
                      Leftovers leftovers, const UserSetNames& names) {
    Verdict verdict;
    checkOthers(
        before, after, [&names](const std::string& name) { return isUserSetName(names, name); },
        isSlimrollLeftover, verdict);
    std::vector<std::string> left;
    bool journal = false;
    // Only names that were not there before count as left by this run; an older file with such a
    // name must keep its bytes, which checkOthers sees to.
    for (const auto& [name, bytes] : after.files)
        if (isSlimrollLeftover(name) && !before.has(name)) {
            left.push_back(name);
            journal = journal || upper(baseName(name)) == "SLIMROLL.JNL";
        }
    if (leftovers == Leftovers::Forbidden)
        for (const std::string& name : left)
            verdict.add(name + " was left behind");

    const UserSet original = userSetOf(before, names);
    const UserSet now = userSetOf(after, names);
    const bool isOld = now == original;
    // Both flags can be true at once, when no user is deleted and the index already agrees with
    // the users, so the tests below must not treat them as opposites.
    const bool isNew = now == packedSet(original);
    // Past the commit point a set may stand half replaced, with the journal
    // there to finish it; anything else is a mix that nothing can repair.
    if (!isOld && !isNew && !(journal && (end.exitStatus == 4 || end.exitStatus == 71)))
        verdict.add("USERS, USERINDX and EMAIL are a mix of the old set and the packed one");
    switch (end.exitStatus) {
    case 0:
    case 74: // a normal end whose output could not all be written
        if (!isOld && !isNew)
            verdict.add("exit status 0 with the set not settled");
        if (!left.empty())
            verdict.add("exit status 0 with files left behind");
        break;
    case 1:
    case 2:
    case 3:
    case 5:
        // These statuses demand the old set. A board that packing would not alter passes too,
        // since its packed set equals the old one.
        if (!isOld)
            verdict.add("exit status " + std::to_string(end.exitStatus) +
                        " but the set was changed");
        break;
    case 71: // out of descriptors or memory: the old set, the packed one, or a journal to finish
        break;
    case 4:
        // The message is searched for in the unwrapped text, since the terminal may have broken it
        // across two lines.
        if (unwrapped(end.transcript).find("Run SLIMROLL again to finish.") == std::string::npos &&
            !end.outputMayFail)
            verdict.add("exit status 4 without telling the operator to run again");
        break;
    default:
        verdict.add(endedBySignal(end.exitStatus)
                        ? "ended by signal " + std::to_string(end.exitStatus - 128)
                        : "exit status " + std::to_string(end.exitStatus));
    }
    return verdict;
}

} // namespace mvx::reliability
