// Reads a board's data files back and describes them, alone or against an earlier copy.
#include "board_report.h"

#include "board_files.h"
#include "board_lock.h"
#include "byte_fields.h"
#include "config_record.h"
#include "cp437.h"
#include "dos_path.h"
#include "email_record.h"
#include "file_cost.h"
#include "file_records.h"
#include "fnv_hash.h"
#include "user_record.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <span>
#include <sstream>
#include <unordered_map>
#include <vector>

namespace mvx::board {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

std::optional<Bytes> readAll(const std::string& path) {
    std::error_code error;
    if (path.empty() || !fs::is_regular_file(path, error))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return std::nullopt;
    Bytes bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in)
        return std::nullopt;
    return bytes;
}

// Where a tool started in folder finds the name, matched as the tools match names.
std::string locate(const std::string& folder, const std::string& dosName) {
    const bool anchored = (dosName.size() >= 2 && dosName[1] == ':') ||
                          (!dosName.empty() && (dosName[0] == '\\' || dosName[0] == '/'));
    const HostPath found =
        resolveDosPath(anchored ? dosName : folder + "/" + dosName, Lookup::Existing);
    return found.code == 0 && found.facts.exists ? found.path : std::string();
}

// Code page 437 text as a UTF-8 terminal shows it, in quotes.
std::string shown(const std::string& text) {
    return boardcheck::quotedBoardText(text);
}

// The file's name the board keeps at the start of a file record (a counted
// string of up to 12 characters); the tools never read it.
constexpr std::size_t kFileNameCapacity = 12;

template <typename Record> Record recordFrom(std::span<const std::uint8_t> bytes) {
    Record record;
    std::copy(bytes.begin(), bytes.end(), record.bytes.begin());
    return record;
}

std::span<const std::uint8_t> recordOf(const Bytes& bytes, std::size_t size, std::size_t k) {
    return {bytes.data() + k * size, size};
}

struct Config {
    bool found = false;
    std::size_t length = 0;
    ConfigRecord record;
};

Config readConfig(const std::string& folder) {
    Config config;
    presetConfig(config.record);
    if (const auto bytes = readAll(locate(folder, "CONFIG.BBS"))) {
        config.found = true;
        config.length = bytes->size();
        std::copy_n(bytes->begin(), std::min(bytes->size(), ConfigRecord::kSize),
                    config.record.bytes.begin());
    }
    return config;
}

bool hasReadMarks(std::span<const std::uint8_t> user) {
    const auto marks = [&](std::size_t offset, std::size_t count) {
        return std::any_of(user.begin() + static_cast<std::ptrdiff_t>(offset),
                           user.begin() + static_cast<std::ptrdiff_t>(offset + count),
                           [](std::uint8_t b) { return b != 0; });
    };
    return marks(UserRecord::kLastReadOffset, UserRecord::kLastReadBytes) ||
           marks(UserRecord::kNewscanSkipOffset, UserRecord::kNewscanSkipBytes);
}

struct Users {
    bool found = false;
    Bytes bytes;
    std::size_t records = 0;
    std::size_t tail = 0; // bytes of a partial last record
    int inUse = 0;
    int deleted = 0;
    int withMarks = 0;
    std::vector<bool> deletedSlot; // by record; record 0 belongs to no user
};

Users readUsers(const std::string& folder) {
    Users users;
    if (auto bytes = readAll(locate(folder, "USERS"))) {
        users.found = true;
        users.bytes = std::move(*bytes);
        users.records = users.bytes.size() / UserRecord::kSize;
        users.tail = users.bytes.size() % UserRecord::kSize;
        for (std::size_t k = 0; k < users.records; ++k) {
            const auto record = recordOf(users.bytes, UserRecord::kSize, k);
            if (hasReadMarks(record))
                ++users.withMarks;
            const bool deleted = k > 0 && isDeleted(recordFrom<UserRecord>(record));
            users.deletedSlot.push_back(deleted);
            if (k > 0)
                ++(deleted ? users.deleted : users.inUse);
        }
    }
    return users;
}

std::string handleOf(std::span<const std::uint8_t> record) {
    return readCountedString(record, UserRecord::kHandleOffset, UserRecord::kHandleCapacity);
}

std::string handleOf(const Users& users, std::size_t k) {
    return handleOf(recordOf(users.bytes, UserRecord::kSize, k));
}

std::string userLine(const Users& users, std::size_t k) {
    if (k >= users.records)
        return "(no record)";
    const auto record = recordOf(users.bytes, UserRecord::kSize, k);
    std::ostringstream out;
    out << (users.deletedSlot[k] ? "(deleted)" : shown(handleOf(record))) << " lastRead";
    for (std::size_t i = 0; i < 4; ++i)
        out << ' ' << readInt16(record, UserRecord::kLastReadOffset + 2 * i);
    const auto skipped = std::count_if(record.begin() + UserRecord::kNewscanSkipOffset,
                                       record.begin() + UserRecord::kNewscanSkipOffset +
                                           UserRecord::kNewscanSkipBytes,
                                       [](std::uint8_t b) { return b != 0; });
    out << " ..., newscanSkip bytes set " << skipped;
    return out.str();
}

struct Mail {
    bool found = false;
    std::string path;
    Bytes bytes;
    std::size_t records = 0;
};

Mail readMail(const std::string& folder, const Config& config) {
    Mail mail;
    mail.path = emailDir(config.record) + "EMAIL";
    if (auto bytes = readAll(locate(folder, mail.path))) {
        mail.found = true;
        mail.bytes = std::move(*bytes);
        mail.records = mail.bytes.size() / EmailRecord::kSize;
    }
    return mail;
}

std::int16_t mailUser(const Mail& mail, std::size_t i) {
    return readInt16(recordOf(mail.bytes, EmailRecord::kSize, i), EmailRecord::kUserNumberOffset);
}

struct FileList {
    std::string name;
    Bytes bytes;
};

// By section, then area.
using FileLists = std::map<std::pair<int, int>, FileList>;

// The board's file lists: AREAk.n in its folder, any case.
FileLists readFileLists(const std::string& folder) {
    FileLists lists;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() < 7 || !sameNameIgnoringCase(name.substr(0, 4), "AREA"))
            continue;
        const std::size_t dot = name.find('.');
        if (dot == std::string::npos || dot == 4 || dot + 2 != name.size() || name[dot + 1] < '1' ||
            name[dot + 1] > '5' ||
            !std::all_of(name.begin() + 4, name.begin() + static_cast<std::ptrdiff_t>(dot),
                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }))
            continue;
        if (auto bytes = readAll(entry.path().string()))
            lists[{name[dot + 1] - '0', std::stoi(name.substr(4, dot - 4))}] =
                FileList{name, std::move(*bytes)};
    }
    return lists;
}

struct Costs {
    std::size_t files = 0;
    std::size_t byFormula = 0;
    std::int64_t points = 0;
};

Costs costsOf(const FileLists& lists, std::int16_t factor) {
    Costs costs;
    for (const auto& [key, list] : lists) {
        for (std::size_t i = 0; i < list.bytes.size() / FileRecord::kSize; ++i) {
            const auto record = recordOf(list.bytes, FileRecord::kSize, i);
            const std::int16_t cost = costOf(recordFrom<FileRecord>(record));
            ++costs.files;
            costs.points += cost;
            if (factor >= 1 && fileCost(fileSizeOf(recordFrom<FileRecord>(record)), factor) == cost)
                ++costs.byFormula;
        }
    }
    return costs;
}

void describeConfig(std::ostream& out, const Config& config) {
    if (!config.found) {
        out << "CONFIG.BBS   missing\n";
        return;
    }
    out << "CONFIG.BBS   " << config.length << " bytes; areaListDir "
        << shown(areaListDir(config.record)) << ", emailDir " << shown(emailDir(config.record))
        << ", uploadFactor " << uploadFactor(config.record) << "\n             sections:";
    for (int n = 1; n <= ConfigRecord::kSections; ++n)
        out << ' ' << n << ' ' << shown(sectionName(config.record, n));
    out << '\n';
}

void describeUsers(std::ostream& out, const Users& users) {
    if (!users.found) {
        out << "USERS        missing\n";
        return;
    }
    out << "USERS        " << users.records << " records (record 0 and "
        << (users.records > 0 ? users.records - 1 : 0) << " users: " << users.inUse << " in use, "
        << users.deleted << " deleted)";
    if (users.tail != 0)
        out << " and a partial record of " << users.tail << " bytes";
    out << "; " << users.withMarks << " with read marks\n";
}

void describeIndex(std::ostream& out, const std::string& folder, const Users& users) {
    const auto index = readAll(locate(folder, "USERINDX"));
    if (!index) {
        out << "USERINDX     missing\n";
        return;
    }
    const std::size_t records = index->size() / UserIndexRecord::kSize;
    std::size_t matching = 0;
    for (std::size_t k = 0; k < std::min(records, users.records); ++k)
        if (std::equal(index->begin() + static_cast<std::ptrdiff_t>(k * UserIndexRecord::kSize),
                       index->begin() +
                           static_cast<std::ptrdiff_t>((k + 1) * UserIndexRecord::kSize),
                       users.bytes.begin() + static_cast<std::ptrdiff_t>(k * UserRecord::kSize)))
            ++matching;
    out << "USERINDX     " << records << " records; " << matching
        << " equal to the handle bytes of the same USERS record\n";
}

void describeMail(std::ostream& out, const Mail& mail, const Users& users) {
    if (!mail.found) {
        out << "EMAIL        missing at " << shown(mail.path) << '\n';
        return;
    }
    int live = 0, gone = 0, nobody = 0;
    for (std::size_t i = 0; i < mail.records; ++i) {
        const std::int16_t number = mailUser(mail, i);
        if (number <= 0 || static_cast<std::size_t>(number) >= users.records)
            ++nobody;
        else
            ++(users.deletedSlot[static_cast<std::size_t>(number)] ? gone : live);
    }
    out << "EMAIL        " << mail.records << " records at " << shown(mail.path) << ": " << live
        << " for users in use, " << gone << " for deleted slots, " << nobody << " for no user\n";
}

void describeAreaLists(std::ostream& out, const std::string& folder, const Config& config) {
    for (int n = 1; n <= ConfigRecord::kSections; ++n) {
        const std::string name = areaListDir(config.record) + "AREADIR." + std::to_string(n);
        const auto list = readAll(locate(folder, name));
        if (!list) {
            out << "AREADIR." << n << "    missing at " << shown(name) << '\n';
            continue;
        }
        const std::size_t records = list->size() / AreaDirRecord::kSize;
        out << "AREADIR." << n << "    " << records << " areas";
        for (std::size_t k = 0; k < std::min<std::size_t>(records, 3); ++k)
            out << (k == 0 ? ": " : ", ")
                << shown(areaName(
                       recordFrom<AreaDirRecord>(recordOf(*list, AreaDirRecord::kSize, k))));
        out << (records > 3 ? ", ...\n" : "\n");
    }
}

void describeFileLists(std::ostream& out, const FileLists& lists, const Config& config) {
    const Costs costs = costsOf(lists, uploadFactor(config.record));
    out << "file lists   " << lists.size() << " lists, " << costs.files << " files; "
        << costs.byFormula << " cost what the size and uploadFactor give; " << costs.points
        << " points in all\n";
}

// Every regular file below folder, by its path relative to folder; the
// board's lock files are the runs' business, not the board's.
std::map<std::string, std::uintmax_t> listFiles(const std::string& folder) {
    std::map<std::string, std::uintmax_t> files;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error))
        if (it->is_regular_file(error) && !isBoardLockName(it->path().filename().string()))
            files[fs::relative(it->path(), folder, error).string()] = it->file_size(error);
    return files;
}

void joinNames(std::ostream& out, const char* label, const std::vector<std::string>& names) {
    out << label;
    if (names.empty())
        out << " none";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i == 12) {
            out << " and " << names.size() - i << " more";
            break;
        }
        out << ' ' << names[i];
    }
    out << '\n';
}

bool sameOutsideReadMarks(const Users& before, const Users& after) {
    if (before.bytes.size() != after.bytes.size())
        return false;
    for (std::size_t i = 0; i < before.bytes.size(); ++i) {
        const std::size_t offset = i % UserRecord::kSize;
        const bool mark =
            (offset >= UserRecord::kNewscanSkipOffset &&
             offset < UserRecord::kNewscanSkipOffset + UserRecord::kNewscanSkipBytes) ||
            (offset >= UserRecord::kLastReadOffset &&
             offset < UserRecord::kLastReadOffset + UserRecord::kLastReadBytes);
        if (!mark && before.bytes[i] != after.bytes[i])
            return false;
    }
    return true;
}

// Record 0 and the users in use, in their order: what a packed USERS holds.
Bytes packed(const Users& users) {
    Bytes out;
    for (std::size_t k = 0; k < users.records; ++k) {
        const auto record = recordOf(users.bytes, UserRecord::kSize, k);
        if (!users.deletedSlot[k])
            out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

// Where the users of before went in after: each record of after matched to
// the first record of before with the same bytes behind the last match, so
// that users who stay keep their order, as packing keeps it.
struct UserMoves {
    std::vector<std::size_t> dropped;                            // before's records
    std::vector<std::pair<std::size_t, std::size_t>> renumbered; // old and new number
    std::size_t unmatched = 0;                                   // after's records of no old user
};

std::uint64_t hashOf(std::span<const std::uint8_t> bytes) {
    Fnv1a64 hash;
    hash.add(bytes);
    return hash.value();
}

UserMoves movesOf(const Users& before, const Users& after) {
    struct Candidates {
        std::vector<std::size_t> records; // ascending
        std::size_t next = 0;
    };
    std::unordered_map<std::uint64_t, Candidates> byHash;
    for (std::size_t k = 1; k < before.records; ++k)
        byHash[hashOf(recordOf(before.bytes, UserRecord::kSize, k))].records.push_back(k);
    std::vector<bool> kept(before.records, false);
    UserMoves moves;
    std::size_t last = 0;
    for (std::size_t k = 1; k < after.records; ++k) {
        const auto record = recordOf(after.bytes, UserRecord::kSize, k);
        const auto found = byHash.find(hashOf(record));
        std::optional<std::size_t> match;
        if (found != byHash.end()) {
            Candidates& candidates = found->second;
            while (candidates.next < candidates.records.size() && !match) {
                const std::size_t old = candidates.records[candidates.next++];
                const auto oldRecord = recordOf(before.bytes, UserRecord::kSize, old);
                if (old > last && std::equal(record.begin(), record.end(), oldRecord.begin()))
                    match = old;
            }
        }
        if (!match) {
            ++moves.unmatched;
            continue;
        }
        kept[*match] = true;
        last = *match;
        if (*match != k)
            moves.renumbered.emplace_back(*match, k);
    }
    for (std::size_t k = 1; k < before.records; ++k)
        if (!kept[k])
            moves.dropped.push_back(k);
    return moves;
}

// At most twelve items, then how many more.
void listSome(std::ostream& out, const std::vector<std::string>& items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i == 12) {
            out << " and " << items.size() - i << " more";
            break;
        }
        out << (i == 0 ? " " : ", ") << items[i];
    }
    out << '\n';
}

void describeMoves(std::ostream& out, const Users& before, const Users& after) {
    const UserMoves moves = movesOf(before, after);
    std::vector<std::string> dropped;
    for (const std::size_t k : moves.dropped) {
        std::string item = std::to_string(k) + ' ';
        item += before.deletedSlot[k] ? "(deleted slot)" : shown(handleOf(before, k));
        dropped.push_back(item);
    }
    out << "             users dropped " << dropped.size() << ":";
    listSome(out, dropped);
    std::vector<std::string> renumbered;
    for (const auto& [old, now] : moves.renumbered)
        renumbered.push_back(std::to_string(old) + " -> " + std::to_string(now) + " " +
                             shown(handleOf(after, now)));
    out << "             users renumbered " << renumbered.size() << ":";
    listSome(out, renumbered);
    if (moves.unmatched != 0)
        out << "             " << moves.unmatched
            << " records of the new USERS are no old user's\n";
}

void diffUsers(std::ostream& out, const Users& before, const Users& after) {
    if (!before.found || !after.found)
        return;
    out << "USERS        records " << before.records << " -> " << after.records << "; deleted "
        << before.deleted << " -> " << after.deleted << "; with read marks " << before.withMarks
        << " -> " << after.withMarks << '\n';
    if (before.bytes == after.bytes)
        return;
    if (before.records == after.records)
        out << "             bytes outside lastRead and newscanSkip: "
            << (sameOutsideReadMarks(before, after) ? "unchanged" : "CHANGED") << '\n';
    else {
        out << "             equals the old file without its deleted slots: "
            << (packed(before) == after.bytes ? "yes" : "NO") << '\n';
        describeMoves(out, before, after);
    }
    for (std::size_t k = 1; k <= 3 && (k < before.records || k < after.records); ++k)
        out << "  record " << k << "  before " << userLine(before, k) << "\n            after  "
            << userLine(after, k) << '\n';
}

void diffMail(std::ostream& out, const Mail& before, const Mail& after, const Users& usersBefore,
              const Users& usersAfter) {
    if (!before.found || !after.found)
        return;
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < std::min(before.records, after.records); ++i)
        if (mailUser(before, i) != mailUser(after, i))
            changed.push_back(i);
    out << "EMAIL        records " << before.records << " -> " << after.records << "; "
        << changed.size() << " with a new user number\n";
    if (usersBefore.found && usersAfter.found && usersBefore.records != usersAfter.records) {
        // Where each kept user went; mail for anyone else keeps its number.
        std::vector<std::int16_t> moved(usersBefore.records, -1);
        std::int16_t next = 0;
        for (std::size_t k = 1; k < usersBefore.records; ++k)
            if (!usersBefore.deletedSlot[k])
                moved[k] = ++next;
        // Mail of a dropped user goes to no user (0); mail naming no user keeps its number.
        std::size_t wrong = 0;
        std::size_t toNoUser = 0;
        std::size_t left = 0;
        for (std::size_t i = 0; i < std::min(before.records, after.records); ++i) {
            const std::int16_t old = mailUser(before, i);
            const bool ofAUser = old > 0 && static_cast<std::size_t>(old) < moved.size();
            const std::int16_t expected =
                ofAUser ? std::max<std::int16_t>(moved[static_cast<std::size_t>(old)], 0) : old;
            toNoUser += ofAUser && expected == 0 ? 1 : 0;
            left += ofAUser ? 0 : 1;
            if (mailUser(after, i) != expected)
                ++wrong;
        }
        out << "             mail renumbered " << changed.size() << " records; " << toNoUser
            << " of dropped users given to no user; " << left << " addressed to no user\n";
        out << "             follows the users to their new numbers: "
            << (wrong == 0 ? std::string("yes")
                           : "NO, " + std::to_string(wrong) + " records differ")
            << '\n';
    }
    for (std::size_t i = 0; i < std::min<std::size_t>(changed.size(), 3); ++i)
        out << "  record " << changed[i] << ": user " << mailUser(before, changed[i]) << " -> "
            << mailUser(after, changed[i]) << '\n';
}

void diffFileLists(std::ostream& out, const FileLists& before, const FileLists& after,
                   const Config& config) {
    std::size_t records = 0;
    std::size_t changed = 0;
    std::size_t otherBytes = 0;
    std::vector<std::string> samples;
    std::vector<std::string> byList;
    for (const auto& [key, list] : before) {
        const auto other = after.find(key);
        if (other == after.end())
            continue;
        const std::size_t count =
            std::min(list.bytes.size(), other->second.bytes.size()) / FileRecord::kSize;
        records += count;
        const std::size_t changedBefore = changed;
        for (std::size_t i = 0; i < count; ++i) {
            const auto old = recordOf(list.bytes, FileRecord::kSize, i);
            const auto now = recordOf(other->second.bytes, FileRecord::kSize, i);
            for (std::size_t b = 0; b < FileRecord::kSize; ++b)
                if (b != FileRecord::kCostOffset && b != FileRecord::kCostOffset + 1 &&
                    old[b] != now[b]) {
                    ++otherBytes;
                    break;
                }
            const std::int16_t was = costOf(recordFrom<FileRecord>(old));
            const std::int16_t is = costOf(recordFrom<FileRecord>(now));
            if (was == is)
                continue;
            ++changed;
            if (samples.size() < 3)
                samples.push_back(list.name + " record " + std::to_string(i) + " " +
                                  shown(readCountedString(now, 0, kFileNameCapacity)) + ", " +
                                  std::to_string(fileSizeOf(recordFrom<FileRecord>(now))) +
                                  " bytes: cost " + std::to_string(was) + " -> " +
                                  std::to_string(is));
        }
        if (changed != changedBefore)
            byList.push_back(list.name + " " + std::to_string(changed - changedBefore));
    }
    const Costs costsBefore = costsOf(before, uploadFactor(config.record));
    const Costs costsAfter = costsOf(after, uploadFactor(config.record));
    out << "file lists   " << changed << " of " << records << " costs changed; by the formula "
        << costsBefore.byFormula << " -> " << costsAfter.byFormula << "; points "
        << costsBefore.points << " -> " << costsAfter.points << '\n';
    if (otherBytes != 0)
        out << "             " << otherBytes << " records CHANGED outside their cost\n";
    if (!byList.empty()) {
        out << "             costs changed by list:";
        listSome(out, byList);
    }
    for (const std::string& sample : samples)
        out << "  " << sample << '\n';
}

} // namespace

std::string reportBoard(const std::string& folder) {
    std::ostringstream out;
    const Config config = readConfig(folder);
    const Users users = readUsers(folder);
    out << "Board in " << folder << '\n';
    describeConfig(out, config);
    describeUsers(out, users);
    describeIndex(out, folder, users);
    describeMail(out, readMail(folder, config), users);
    describeAreaLists(out, folder, config);
    describeFileLists(out, readFileLists(folder), config);
    return out.str();
}

std::string diffBoards(const std::string& before, const std::string& after) {
    std::ostringstream out;
    const auto filesBefore = listFiles(before);
    const auto filesAfter = listFiles(after);
    std::vector<std::string> changed, added, removed;
    for (const auto& [name, size] : filesBefore) {
        const auto other = filesAfter.find(name);
        if (other == filesAfter.end())
            removed.push_back(name);
        else if (other->second != size ||
                 readAll(before + "/" + name) != readAll(after + "/" + name))
            changed.push_back(name);
    }
    for (const auto& [name, size] : filesAfter)
        if (filesBefore.count(name) == 0)
            added.push_back(name);
    joinNames(out, "Changed:", changed);
    joinNames(out, "Added:  ", added);
    joinNames(out, "Removed:", removed);

    const Config config = readConfig(after);
    const Users usersBefore = readUsers(before);
    const Users usersAfter = readUsers(after);
    diffUsers(out, usersBefore, usersAfter);
    if (usersAfter.found)
        describeIndex(out, after, usersAfter);
    diffMail(out, readMail(before, readConfig(before)), readMail(after, config), usersBefore,
             usersAfter);
    diffFileLists(out, readFileLists(before), readFileLists(after), config);
    return out.str();
}

} // namespace mvx::board
