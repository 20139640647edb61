// Reads a board's data files back and describes them, alone or against an earlier copy.
#include "board_report.h"
#include "system_calls.h"

#include "board_files.h"
#include "board_lock.h"
#include "byte_fields.h"
#include "common_lines.h"
#include "config_record.h"
#include "cp437.h"
#include "dos_codes.h"
#include "dos_path.h"
#include "email_record.h"
#include "file_cost.h"
#include "file_records.h"
#include "fnv_hash.h"
#include "json_report.h"
#include "user_record.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <sstream>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace mvx::board {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;
using boardcheck::filesystemPath;
using boardcheck::hostPathOf;

// The whole file, read through the seam's look that changes nothing (its
// access time included, where the system lets it) and waits on nothing that
// is no plain file.
std::optional<Bytes> readAll(const std::string& path) {
    std::error_code error;
    // An empty path is how locate says that it found nothing, so a missing file passes straight
    // through both calls as nullopt. An empty file is different: it comes back as an empty vector,
    // and the callers then count it as found.
    if (path.empty() || !fs::is_regular_file(filesystemPath(path), error))
        return std::nullopt;
    sys::FileHandle file = sys::kNoHandle;
    if (sys::open(path.c_str(), sys::OpenMode::ReadOnly, file) != 0)
        return std::nullopt;
    sys::FileOffset size = 0;
    Bytes bytes;
    // The size is asked once and fixes how much is read; bytes added to the file later are not
    // picked up.
    bool whole = sys::fileSize(file, size) == 0;
    if (whole) {
        bytes.resize(static_cast<std::size_t>(size));
        std::size_t done = 0;
        // A read may bring fewer bytes than asked, so the loop goes on from done. A read of 0
        // bytes before the expected end clears whole: this stops the loop on a file that shrank
        // meanwhile, and keeps the zeroed rest of the buffer from passing as file content.
        while (whole && done < bytes.size()) {
            std::size_t got = 0;
            whole = sys::readAt(file, bytes.data() + done, bytes.size() - done,
                                static_cast<sys::FileOffset>(done), got) == 0 &&
                    got > 0;
            done += got;
        }
    }
    // Reached on success and on failure alike, so the handle is released before either return
    // below.
    sys::close(file);
    if (!whole)
        return std::nullopt;
    return bytes;
}

// Where a tool started in folder finds the name, matched as the tools match names.
std::string locate(const std::string& folder, const std::string& dosName) {
    // A name with a drive colon in second place or a leading separator stands for itself and is
    // resolved without folder. Anything else, such as USERS, is looked up inside folder. This lets
    // CONFIG.BBS name folders in either form.
    const bool anchored = (dosName.size() >= 2 && dosName[1] == ':') ||
                          (!dosName.empty() && (dosName[0] == '\\' || dosName[0] == '/'));
    const HostPath found = anchored ? resolveDosPath(dosName, Lookup::Existing)
                                    : resolveDosPathIn(folder, dosName, Lookup::Existing);
    // Failure and absence both become the empty string, which readAll turns into nullopt.
    return found.code == 0 && found.facts.exists ? found.path : std::string();
}

// Code page 437 text as a UTF-8 terminal shows it, in quotes.
std::string shown(const std::string& text) {
    return boardcheck::quotedBoardText(text);
}

// The file's name the board keeps at the start of a file record (a counted
// string of up to 12 characters); the tools never read it.
constexpr std::size_t kFileNameCapacity = 12;

// Copies raw bytes into a typed record, so that field readers such as isDeleted and costOf can
// take it. The copy has no bounds check: bytes must not be longer than the record's own array.
// Callers pass views of exactly Record::kSize.
template <typename Record> Record recordFrom(std::span<const std::uint8_t> bytes) {
    Record record;
    std::copy(bytes.begin(), bytes.end(), record.bytes.begin());
    return record;
}

// A view of record k, not a copy: it is valid only while bytes lives and isn't resized. Nothing is
// checked here, so k must be below bytes.size() / size, which is how the callers bound their
// loops.
std::span<const std::uint8_t> recordOf(const Bytes& bytes, std::size_t size, std::size_t k) {
    return {bytes.data() + k * size, size};
}

// The record is usable whether or not the file was found; found and length tell how much of it
// really came from CONFIG.BBS.
struct Config {
    bool found = false;
    std::size_t length = 0;
    ConfigRecord record;
};

Config readConfig(const std::string& folder) {
    Config config;
    // The presets must go in before the file's bytes. A file shorter than the record then
    // overwrites only its own part and the remaining fields keep their presets, and with no file
    // at all the folders and the upload factor are the preset ones. Bytes past the record's size
    // are ignored.
    presetConfig(config.record);
    if (const auto bytes = readAll(locate(folder, "CONFIG.BBS"))) {
        config.found = true;
        config.length = bytes->size();
        std::copy_n(bytes->begin(), std::min(bytes->size(), ConfigRecord::kSize),
                    config.record.bytes.begin());
    }
    return config;
}

// A user has read marks when a byte of either field, the last-read pointers or the new-scan
// choices, is not zero. The two fields are tested separately because they are addressed by their
// own offsets.
bool hasReadMarks(std::span<const std::uint8_t> user) {
    const auto marks = [&](std::size_t offset, std::size_t count) {
        return std::any_of(user.begin() + static_cast<std::ptrdiff_t>(offset),
                           user.begin() + static_cast<std::ptrdiff_t>(offset + count),
                           [](std::uint8_t b) { return b != 0; });
    };
    return marks(UserRecord::kLastReadOffset, UserRecord::kLastReadBytes) ||
           marks(UserRecord::kNewscanSkipOffset, UserRecord::kNewscanSkipBytes);
}

// deletedSlot has one entry per whole record, so a record number below records indexes it
// directly. With at least one record, inUse plus deleted is records - 1, as record 0 is counted in
// neither.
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
        // Integer division leaves a partial last record out of records, and the remainder is kept
        // as tail for the report. Code that walks the records never touches these last bytes.
        users.records = users.bytes.size() / UserRecord::kSize;
        users.tail = users.bytes.size() % UserRecord::kSize;
        for (std::size_t k = 0; k < users.records; ++k) {
            const auto record = recordOf(users.bytes, UserRecord::kSize, k);
            // Record 0 is included in this count, though not in the counts of users below, so
            // withMarks can be one more than the number of users.
            if (hasReadMarks(record))
                ++users.withMarks;
            // Record 0 is never tested for deletion. Its entry is still pushed, as false, which
            // keeps deletedSlot aligned with the record numbers and makes packed keep record 0.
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
    // diffUsers asks for the same number in both copies, and one of them may be shorter. The test
    // must precede recordOf and deletedSlot, which don't check the range.
    if (k >= users.records)
        return "(no record)";
    const auto record = recordOf(users.bytes, UserRecord::kSize, k);
    std::ostringstream out;
    out << (users.deletedSlot[k] ? "(deleted)" : shown(handleOf(record))) << " last-read pointers";
    // Only the first four pointers are shown, two bytes apart; the dots after them stand for the
    // rest.
    for (std::size_t i = 0; i < 4; ++i)
        out << ' ' << readInt16(record, UserRecord::kLastReadOffset + 2 * i);
    // Counts the bytes that are not zero, not the bits set in them.
    const auto skipped = std::count_if(record.begin() + UserRecord::kNewscanSkipOffset,
                                       record.begin() + UserRecord::kNewscanSkipOffset +
                                           UserRecord::kNewscanSkipBytes,
                                       [](std::uint8_t b) { return b != 0; });
    out << " ..., new-scan choices set " << skipped;
    return out.str();
}

// path is the DOS name formed from the configuration, not the host path found. It is filled in
// even when the file is missing, so that the report can say where EMAIL was expected.
struct Mail {
    bool found = false;
    std::string path;
    Bytes bytes;
    std::size_t records = 0;
};

Mail readMail(const std::string& folder, const Config& config) {
    Mail mail;
    // The folder comes from the configuration, so readConfig must have run for the same board.
    // Without a CONFIG.BBS this is the preset folder.
    mail.path = emailDir(config.record) + "EMAIL";
    if (auto bytes = readAll(locate(folder, mail.path))) {
        mail.found = true;
        mail.bytes = std::move(*bytes);
        mail.records = mail.bytes.size() / EmailRecord::kSize;
    }
    return mail;
}

// The number is signed and comes raw from the file: it can be negative or beyond the last user, so
// callers check it before they index with it. i must be below mail.records.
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
    // With the error code, a folder that cannot be opened gives an empty loop and so no lists,
    // instead of an exception.
    for (const auto& entry : fs::directory_iterator(filesystemPath(folder), error)) {
        const std::string name = hostPathOf(entry.path().filename());
        // Seven characters is the shortest name that fits: AREA, one digit, a dot and a section
        // digit, as in AREA1.1.
        if (name.size() < 7 || !sameNameIgnoringCase(name.substr(0, 4), "AREA"))
            continue;
        const std::size_t dot = name.find('.');
        // Needs at least one character between AREA and the first dot, all of them digits, and
        // exactly one after it, 1 to 5. AREA12.3 has its dot at 6 and 8 characters, so it is area
        // 12 of section 3. AREADIR.1 passes the tests of length and section but fails on the
        // letters DIR, which keeps the area lists out.
        if (dot == std::string::npos || dot == 4 || dot + 2 != name.size() || name[dot + 1] < '1' ||
            name[dot + 1] > '5' ||
            !std::all_of(name.begin() + 4, name.begin() + static_cast<std::ptrdiff_t>(dot),
                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }))
            continue;
        // The seam takes UTF-8, whatever the host's own code page is.
        const std::u8string path = entry.path().u8string();
        if (auto bytes = readAll(std::string(path.begin(), path.end())))
            lists[{name[dot + 1] - '0', std::stoi(name.substr(4, dot - 4))}] =
                FileList{name, std::move(*bytes)};
    }
    return lists;
}

// points is the plain sum of the stored costs. byFormula counts the files whose stored cost equals
// what fileCost gives for their size.
struct Costs {
    std::size_t files = 0;
    std::size_t byFormula = 0;
    std::int64_t points = 0;
};

Costs costsOf(const FileLists& lists, std::int16_t factor) {
    Costs costs;
    // Goes over the whole records of each list; a partial record at a list's end is not counted.
    for (const auto& [key, list] : lists) {
        for (std::size_t i = 0; i < list.bytes.size() / FileRecord::kSize; ++i) {
            const auto record = recordOf(list.bytes, FileRecord::kSize, i);
            const std::int16_t cost = costOf(recordFrom<FileRecord>(record));
            ++costs.files;
            costs.points += cost;
            // The factor is tested first, so fileCost isn't called with one below 1. No file then
            // counts as costed by the formula, while files and points are still added up.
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
    out << "CONFIG.BBS   " << config.length << " bytes; the upload factor "
        << uploadFactor(config.record) << "\n             the folder of the area lists "
        << shown(areaListDir(config.record)) << ", of the e-mail " << shown(emailDir(config.record))
        << "\n             sections:";
    // Sections are numbered from 1, as the AREADIR.n names are, so the bound is inclusive.
    for (int n = 1; n <= ConfigRecord::kSections; ++n)
        out << (n == 1 ? " " : ", ") << n << ' ' << shown(sectionName(config.record, n));
    out << '\n';
}

void describeUsers(std::ostream& out, const Users& users) {
    if (!users.found) {
        out << "USERS        missing\n";
        return;
    }
    // Record 0 is told apart from the users. The test for an empty file matters: records is
    // unsigned, and 0 - 1 would wrap to a huge count.
    out << "USERS        " << users.records << " records (record 0 and "
        << (users.records > 0 ? users.records - 1 : 0) << " users: " << users.inUse << " in use, "
        << users.deleted << " deleted)";
    if (users.tail != 0)
        out << " and a partial record of " << users.tail << " bytes";
    out << "; " << users.withMarks << " with read marks\n";
}

// USERINDX as read: its records, and how many hold the handle bytes of the same USERS record.
struct Index {
    bool found = false;
    std::size_t records = 0;
    std::size_t matching = 0;
};

// Needs the Users of the same folder, read before. If USERS is missing its record count is 0, so
// nothing matches, but the index's own records are still counted.
Index readIndex(const std::string& folder, const Users& users) {
    Index look;
    const auto index = readAll(locate(folder, "USERINDX"));
    if (!index)
        return look;
    look.found = true;
    look.records = index->size() / UserIndexRecord::kSize;
    // Compares only record numbers both files have. An index record is set against the first
    // UserIndexRecord::kSize bytes of the USERS record with the same number, hence the two
    // different strides. With 10 index records and 8 users, 8 pairs are compared and matching can
    // be 8 at most.
    for (std::size_t k = 0; k < std::min(look.records, users.records); ++k)
        if (std::equal(index->begin() + static_cast<std::ptrdiff_t>(k * UserIndexRecord::kSize),
                       index->begin() +
                           static_cast<std::ptrdiff_t>((k + 1) * UserIndexRecord::kSize),
                       users.bytes.begin() + static_cast<std::ptrdiff_t>(k * UserRecord::kSize)))
            ++look.matching;
    return look;
}

void describeIndex(std::ostream& out, const Index& index) {
    if (!index.found) {
        out << "USERINDX     missing\n";
        return;
    }
    out << "USERINDX     " << index.records << " records; " << index.matching
        << " equal to the handle bytes of the same USERS record\n";
}

// Whom EMAIL's records are for: users in use, deleted slots, no user.
struct MailUsers {
    std::size_t live = 0;
    std::size_t gone = 0;
    std::size_t nobody = 0;
};

MailUsers mailUsersOf(const Mail& mail, const Users& users) {
    MailUsers tally;
    for (std::size_t i = 0; i < mail.records; ++i) {
        const std::int16_t number = mailUser(mail, i);
        // The range test comes before the lookup because deletedSlot is indexed without a check.
        // With 4 records, numbers 1 to 3 are looked up, while 4, 0 and -1 all count as nobody; 0
        // is out because record 0 belongs to no user.
        if (number <= 0 || static_cast<std::size_t>(number) >= users.records)
            ++tally.nobody;
        else
            ++(users.deletedSlot[static_cast<std::size_t>(number)] ? tally.gone : tally.live);
    }
    return tally;
}

void describeMail(std::ostream& out, const Mail& mail, const Users& users) {
    if (!mail.found) {
        out << "EMAIL        missing at " << shown(mail.path) << '\n';
        return;
    }
    const MailUsers tally = mailUsersOf(mail, users);
    out << "EMAIL        " << mail.records << " records at " << shown(mail.path) << ": "
        << tally.live << " for users in use, " << tally.gone << " for deleted slots, "
        << tally.nobody << " for no user\n";
}

// One section's area list as read: its name, and the names of its areas.
struct AreaList {
    int section = 0;
    std::string name;
    bool found = false;
    std::vector<std::string> areas;
};

// Gives one entry per section, in order, also where the file is missing. The entry then has found
// false and no areas but still its name, so the text and the JSON can both say which file was
// looked for.
std::vector<AreaList> readAreaLists(const std::string& folder, const Config& config) {
    std::vector<AreaList> lists;
    for (int n = 1; n <= ConfigRecord::kSections; ++n) {
        AreaList list{n, areaListDir(config.record) + "AREADIR." + std::to_string(n), false, {}};
        if (const auto bytes = readAll(locate(folder, list.name))) {
            list.found = true;
            // The division drops a partial last record, so the area names come from whole records
            // only.
            for (std::size_t k = 0; k < bytes->size() / AreaDirRecord::kSize; ++k)
                list.areas.push_back(
                    areaName(recordFrom<AreaDirRecord>(recordOf(*bytes, AreaDirRecord::kSize, k))));
        }
        lists.push_back(std::move(list));
    }
    return lists;
}

void describeAreaLists(std::ostream& out, const std::vector<AreaList>& lists) {
    for (const AreaList& list : lists) {
        if (!list.found) {
            out << "AREADIR." << list.section << "    missing at " << shown(list.name) << '\n';
            continue;
        }
        out << "AREADIR." << list.section << "    " << list.areas.size() << " areas";
        // Shows at most three names. Five areas print as the count, three names and ", ..."; three
        // areas print without the dots.
        for (std::size_t k = 0; k < std::min<std::size_t>(list.areas.size(), 3); ++k)
            out << (k == 0 ? ": " : ", ") << shown(list.areas[k]);
        out << (list.areas.size() > 3 ? ", ...\n" : "\n");
    }
}

void describeFileLists(std::ostream& out, const FileLists& lists, const Costs& costs) {
    out << "file lists   " << lists.size() << " lists, " << costs.files << " files; "
        << costs.byFormula << " cost what their size and the upload factor give; " << costs.points
        << " points in all\n";
}

// Everything the report tells of a board, read once for its text and its JSON.
struct BoardLook {
    Config config;
    Users users;
    Index index;
    Mail mail;
    std::vector<AreaList> areaLists;
    FileLists fileLists;
    Costs costs;
};

BoardLook lookAt(const std::string& folder) {
    BoardLook look;
    // The order matters. The configuration gives the folders for the mail and the area lists and
    // the factor for the costs, the index is compared with the users, and the costs are summed
    // over the file lists, so each of these must be read before what depends on it.
    look.config = readConfig(folder);
    look.users = readUsers(folder);
    look.index = readIndex(folder, look.users);
    look.mail = readMail(folder, look.config);
    look.areaLists = readAreaLists(folder, look.config);
    look.fileLists = readFileLists(folder);
    look.costs = costsOf(look.fileLists, uploadFactor(look.config.record));
    return look;
}

// JSON numbers are filled with signed values here, so sizes are converted in this one place.
std::int64_t counted(std::size_t n) {
    return static_cast<std::int64_t>(n);
}

// Board text (names the files hold) as its code page 437 characters.
std::string boardText(const std::string& cp437Text) {
    return mvx::boardText(cp437Text);
}

// The report's own member: one object per data file, in the text's order.
void writeFiles(JsonWriter& json, const BoardLook& look) {
    json.key("files");
    json.beginArray();
    // This object is written call by call because it holds an array; the flat ones further down
    // use json.object. Each begin here needs its end, in the right nesting.
    json.beginObject();
    json.key("type");
    json.string("config");
    json.key("found");
    json.boolean(look.config.found);
    json.key("bytes");
    json.number(counted(look.config.length));
    json.key("areaListDir");
    json.string(boardText(areaListDir(look.config.record)));
    json.key("emailDir");
    json.string(boardText(emailDir(look.config.record)));
    json.key("uploadFactor");
    json.number(uploadFactor(look.config.record));
    json.key("sections");
    json.beginArray();
    for (int n = 1; n <= ConfigRecord::kSections; ++n)
        json.string(boardText(sectionName(look.config.record, n)));
    json.endArray();
    json.endObject();
    const Users& users = look.users;
    json.object({{"type", "users"},
                 {"found", users.found},
                 {"records", counted(users.records)},
                 {"inUse", users.inUse},
                 {"deleted", users.deleted},
                 {"partialRecordBytes", counted(users.tail)},
                 {"withReadMarks", users.withMarks}});
    json.object({{"type", "userindex"},
                 {"found", look.index.found},
                 {"records", counted(look.index.records)},
                 {"equalToUsersHandles", counted(look.index.matching)}});
    // The tally isn't kept in BoardLook; describeMail and this function each work it out from the
    // same mail and users, so the text and the JSON agree.
    const MailUsers mail = mailUsersOf(look.mail, users);
    json.object({{"type", "email"},
                 {"found", look.mail.found},
                 {"path", boardText(look.mail.path)},
                 {"records", counted(look.mail.records)},
                 {"forUsersInUse", counted(mail.live)},
                 {"forDeletedSlots", counted(mail.gone)},
                 {"forNoUser", counted(mail.nobody)}});
    // One object per section, missing lists included: those have found false and an empty areas
    // array, so a consumer finds the same number of arealist objects whatever the board holds.
    for (const AreaList& list : look.areaLists) {
        json.beginObject();
        json.key("type");
        json.string("arealist");
        json.key("section");
        json.number(list.section);
        json.key("found");
        json.boolean(list.found);
        json.key("path");
        json.string(boardText(list.name));
        json.key("areas");
        json.beginArray();
        for (const std::string& area : list.areas)
            json.string(boardText(area));
        json.endArray();
        json.endObject();
    }
    json.object({{"type", "filelists"},
                 {"lists", counted(look.fileLists.size())},
                 {"files", counted(look.costs.files)},
                 {"costsByFormula", counted(look.costs.byFormula)},
                 {"points", look.costs.points}});
    json.endArray();
}

JsonMembers reportCounts(const BoardLook& look) {
    std::size_t areas = 0;
    for (const AreaList& list : look.areaLists)
        areas += list.areas.size();
    // The users counted exclude record 0, and the test keeps an empty USERS at 0 instead of
    // wrapping round.
    return {{"users", counted(look.users.records > 0 ? look.users.records - 1 : 0)},
            {"usersInUse", look.users.inUse},
            {"usersDeleted", look.users.deleted},
            {"mailRecords", counted(look.mail.records)},
            {"areas", counted(areas)},
            {"fileLists", counted(look.fileLists.size())},
            {"files", counted(look.costs.files)},
            {"costsByFormula", counted(look.costs.byFormula)}};
}

// Every regular file below folder, by its path relative to folder; the
// board's lock files are the runs' business, not the board's.
std::map<std::string, std::uintmax_t> listFiles(const std::string& folder) {
    std::map<std::string, std::uintmax_t> files;
    std::error_code error;
    const fs::path top = filesystemPath(folder);
    // Construction and stepping both report through error. A folder that cannot be opened
    // therefore gives an empty map, and a failing step ends the walk with the files listed so far.
    for (auto it = fs::recursive_directory_iterator(top, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error))
        if (it->is_regular_file(error) && !isBoardLockName(hostPathOf(it->path().filename())))
            files[hostPathOf(fs::relative(it->path(), top, error))] = it->file_size(error);
    return files;
}

void joinNames(std::ostream& out, const char* label, const std::vector<std::string>& names) {
    out << label;
    if (names.empty())
        out << " none";
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The index is also the number of names already written, so 15 names print as twelve and
        // then "and 3 more".
        if (i == 12) {
            out << " and " << names.size() - i << " more";
            break;
        }
        out << ' ' << names[i];
    }
    out << '\n';
}

bool sameOutsideReadMarks(const Users& before, const Users& after) {
    // The loop below indexes both files with one counter, so their lengths must be equal. Equal
    // record counts are not enough: a partial last record can still make the lengths differ, and
    // that counts as a change.
    if (before.bytes.size() != after.bytes.size())
        return false;
    for (std::size_t i = 0; i < before.bytes.size(); ++i) {
        // The position inside the record, so one pair of ranges covers the read marks of all
        // records. Record 0 and a partial last record are measured the same way.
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

// The users with the bytes of their read marks zeroed, which the tools rewrite.
Users withoutReadMarks(const Users& users) {
    // Works on a copy, since the originals are still needed for the report. Only bytes changes:
    // withMarks, the other counts and deletedSlot stay as they were read, and records keep their
    // numbers. A partial last record is not cleared, because the loop covers whole records.
    Users cleared = users;
    for (std::size_t k = 0; k < cleared.records; ++k) {
        const std::size_t at = k * UserRecord::kSize;
        std::fill_n(cleared.bytes.begin() +
                        static_cast<std::ptrdiff_t>(at + UserRecord::kLastReadOffset),
                    UserRecord::kLastReadBytes, 0);
        std::fill_n(cleared.bytes.begin() +
                        static_cast<std::ptrdiff_t>(at + UserRecord::kNewscanSkipOffset),
                    UserRecord::kNewscanSkipBytes, 0);
    }
    return cleared;
}

// Record 0 and the users in use, in their order: what a packed USERS holds.
Bytes packed(const Users& users) {
    Bytes out;
    // Record 0 stays because its deletedSlot entry is false. A partial last record is left out, so
    // a copy that still ends in one does not compare equal to this result.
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

// Only narrows the search in movesOf; a match is confirmed there byte by byte, so two records that
// share a hash are not taken for the same user.
std::uint64_t hashOf(std::span<const std::uint8_t> bytes) {
    Fnv1a64 hash;
    hash.add(bytes);
    return hash.value();
}

UserMoves movesOf(const Users& before, const Users& after) {
    // The old records that share one hash. next points past those already looked at, so across the
    // whole run each old record is examined at most once and can be matched to one new record
    // only.
    struct Candidates {
        std::vector<std::size_t> records; // ascending
        std::size_t next = 0;
    };
    std::unordered_map<std::uint64_t, Candidates> byHash;
    // Record 0 is left out on both sides, as it belongs to no user. Adding in rising order is what
    // makes the first candidate the lowest old number.
    for (std::size_t k = 1; k < before.records; ++k)
        byHash[hashOf(recordOf(before.bytes, UserRecord::kSize, k))].records.push_back(k);
    std::vector<bool> kept(before.records, false);
    UserMoves moves;
    // The old number of the latest match. Starting from 0 lets record 1 match, since a match must
    // be greater than last.
    std::size_t last = 0;
    for (std::size_t k = 1; k < after.records; ++k) {
        const auto record = recordOf(after.bytes, UserRecord::kSize, k);
        const auto found = byHash.find(hashOf(record));
        std::optional<std::size_t> match;
        if (found != byHash.end()) {
            Candidates& candidates = found->second;
            // A candidate at or before last is passed over for good, which is right because last
            // only grows. Take before A, B, C and after A, C: record 1 matches old 1, record 2
            // matches old 3, and old 2 stays unmatched. With before A, B and after B, A, B matches
            // old 2, and A can then no longer match old 1.
            while (candidates.next < candidates.records.size() && !match) {
                const std::size_t old = candidates.records[candidates.next++];
                const auto oldRecord = recordOf(before.bytes, UserRecord::kSize, old);
                if (old > last && std::equal(record.begin(), record.end(), oldRecord.begin()))
                    match = old;
            }
        }
        // last is left as it was, so a record of no old user doesn't stop the ones behind it from
        // matching.
        if (!match) {
            ++moves.unmatched;
            continue;
        }
        kept[*match] = true;
        last = *match;
        // Users who keep their number are not listed. In the example of A, B, C becoming A, C,
        // only the pair 3 and 2 goes in here.
        if (*match != k)
            moves.renumbered.emplace_back(*match, k);
    }
    // Whatever no new record claimed is dropped, deleted slots and users in use alike; callers
    // tell them apart by deletedSlot.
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

std::string droppedText(const Users& before, std::size_t k) {
    return std::to_string(k) + ' ' +
           (before.deletedSlot[k] ? std::string("(deleted slot)") : shown(handleOf(before, k)));
}

// The numbers in moves were found on copies with cleared read marks. Those copies keep the records
// in place, so the numbers index the original before and after passed in here.
void describeMoves(std::ostream& out, const Users& before, const Users& after,
                   const UserMoves& moves) {
    std::vector<std::string> dropped;
    for (const std::size_t k : moves.dropped)
        dropped.push_back(droppedText(before, k));
    out << "             users dropped " << dropped.size() << ":";
    listSome(out, dropped);
    std::vector<std::string> renumbered;
    // The handle is read from the new copy under its new number, which is the record that was
    // matched.
    for (const auto& [old, now] : moves.renumbered)
        renumbered.push_back(std::to_string(old) + " -> " + std::to_string(now) + " " +
                             shown(handleOf(after, now)));
    out << "             users renumbered " << renumbered.size() << ":";
    listSome(out, renumbered);
    if (moves.unmatched != 0)
        out << "             " << moves.unmatched
            << " records of the new USERS are no old user's\n";
}

// USERS before and after, compared: the checks that apply (none where the
// files are the same), and the moves of a USERS whose length changed.
struct UsersDiff {
    bool compared = false; // both are there
    bool same = false;
    std::optional<bool> outsideReadMarksKept; // the same length: only the read marks changed
    std::optional<bool> packedInOrder;        // another length: the old without its deleted slots
    UserMoves moves;
};

UsersDiff compareUsers(const Users& before, const Users& after) {
    UsersDiff diff;
    diff.compared = before.found && after.found;
    if (!diff.compared)
        return diff;
    diff.same = before.bytes == after.bytes;
    if (diff.same)
        return diff;
    // The record count decides which promise is checked. With the same count only read marks may
    // differ and moves stays empty; with another count the change is judged as a pack.
    if (before.records == after.records) {
        diff.outsideReadMarksKept = sameOutsideReadMarks(before, after);
    } else {
        // A pack may be followed by ZEROMARK's pass: the read marks are no user's identity.
        const Users keptBefore = withoutReadMarks(before);
        // Both sides must be cleared before they are compared. With the marks left in, a user
        // whose marks were zeroed after the pack would match no old record and would show up as
        // dropped and as unmatched.
        const Users keptAfter = withoutReadMarks(after);
        diff.packedInOrder = packed(keptBefore) == keptAfter.bytes;
        diff.moves = movesOf(keptBefore, keptAfter);
    }
    return diff;
}

void diffUsers(std::ostream& out, const Users& before, const Users& after, const UsersDiff& diff) {
    if (!diff.compared)
        return;
    out << "USERS        records " << before.records << " -> " << after.records << "; deleted "
        << before.deleted << " -> " << after.deleted << "; with read marks " << before.withMarks
        << " -> " << after.withMarks << '\n';
    if (diff.same)
        return;
    // Tests whether the check was made, not its result. The other branch may read packedInOrder
    // without a test: the files are both there and differ, so compareUsers has set one of the two.
    if (diff.outsideReadMarksKept)
        out << "             bytes outside the read marks: "
            << (*diff.outsideReadMarksKept ? "unchanged" : "CHANGED") << '\n';
    else {
        out << "             the old file without its deleted slots, read marks aside: "
            << (*diff.packedInOrder ? "yes" : "NO") << '\n';
        describeMoves(out, before, after, diff.moves);
    }
    // Goes on while either copy has the record, up to number 3; userLine answers for the copy that
    // ends earlier.
    for (std::size_t k = 1; k <= 3 && (k < before.records || k < after.records); ++k)
        out << "  record " << k << "  before " << userLine(before, k) << "\n            after  "
            << userLine(after, k) << '\n';
}

// EMAIL before and after: the records whose user number changed, and where
// USERS was packed, whether the mail follows the users to their new numbers.
struct MailDiff {
    bool compared = false;
    std::vector<std::size_t> changed;
    bool usersPacked = false; // the counts below are known
    std::size_t toNoUser = 0; // of dropped users, given to no user
    std::size_t left = 0;     // addressed to no user, kept as they were
    std::size_t wrong = 0;    // not where the users went
};

MailDiff compareMail(const Mail& before, const Mail& after, const Users& usersBefore,
                     const Users& usersAfter) {
    MailDiff diff;
    diff.compared = before.found && after.found;
    if (!diff.compared)
        return diff;
    // Mail is compared by position, as far as both copies reach. Records that only one copy has
    // show in the record counts alone.
    for (std::size_t i = 0; i < std::min(before.records, after.records); ++i)
        if (mailUser(before, i) != mailUser(after, i))
            diff.changed.push_back(i);
    // A different number of USERS records is taken as the sign of a pack. Without it the user
    // numbers have nothing to follow, and the rest is skipped.
    diff.usersPacked =
        usersBefore.found && usersAfter.found && usersBefore.records != usersAfter.records;
    if (!diff.usersPacked)
        return diff;
    // Where each kept user went; mail for anyone else keeps its number.
    std::vector<std::int16_t> moved(usersBefore.records, -1);
    std::int16_t next = 0;
    // Works out the new numbers from the old deleted slots alone, without looking at the new
    // USERS, so the mail is checked against what a pack should give. If user 2 of 3 was deleted, 1
    // stays 1, 2 keeps the mark -1 and 3 becomes 2.
    for (std::size_t k = 1; k < usersBefore.records; ++k)
        if (!usersBefore.deletedSlot[k])
            moved[k] = ++next;
    // Mail of a dropped user goes to no user (0); mail naming no user keeps its number.
    for (std::size_t i = 0; i < std::min(before.records, after.records); ++i) {
        const std::int16_t old = mailUser(before, i);
        // The range test guards the lookup in moved and leaves out 0, whose entry is never filled.
        const bool ofAUser = old > 0 && static_cast<std::size_t>(old) < moved.size();
        // The -1 of a dropped user becomes 0. In the example above, with users 1 to 3, mail for 3
        // should now name 2, mail for 2 should name 0, and mail for 9 should still name 9.
        const std::int16_t expected =
            ofAUser ? std::max<std::int16_t>(moved[static_cast<std::size_t>(old)], 0) : old;
        // Counts what is expected from the old copy, not what the new one holds; a record that
        // differs is counted as wrong below.
        diff.toNoUser += ofAUser && expected == 0 ? 1 : 0;
        diff.left += ofAUser ? 0 : 1;
        if (mailUser(after, i) != expected)
            ++diff.wrong;
    }
    return diff;
}

void diffMail(std::ostream& out, const Mail& before, const Mail& after, const MailDiff& diff) {
    if (!diff.compared)
        return;
    out << "EMAIL        records " << before.records << " -> " << after.records << "; "
        << diff.changed.size() << " with a new user number\n";
    if (diff.usersPacked) {
        // In the words SLIMROLL's own summary counts them, from what the second copy holds.
        std::size_t givenToNoUser = 0;
        // Only changed records are looked at, so mail that already named user 0 is not counted as
        // given away. The count can't exceed the number of changed records, which keeps the
        // subtraction below from wrapping.
        for (const std::size_t i : diff.changed)
            givenToNoUser += mailUser(after, i) == 0 ? 1 : 0;
        out << "             "
            << lines::mailCounts(after.records, diff.changed.size() - givenToNoUser, givenToNoUser)
            << "; " << lines::mailLeftAlone(diff.left) << '\n';
        out << "             follows the users to their new numbers: "
            << (diff.wrong == 0 ? std::string("yes")
                                : "NO, " + std::to_string(diff.wrong) + " records differ")
            << '\n';
    }
    for (std::size_t i = 0; i < std::min<std::size_t>(diff.changed.size(), 3); ++i)
        out << "  record " << diff.changed[i] << ": user " << mailUser(before, diff.changed[i])
            << " -> " << mailUser(after, diff.changed[i]) << '\n';
}

// One file whose cost changed between the copies.
struct CostChange {
    std::string list;
    std::size_t record = 0;
    std::string name; // the file's own name, as the record keeps it
    std::int32_t size = 0;
    std::int16_t before = 0;
    std::int16_t after = 0;
};

// The file lists of both copies, compared record by record where both have it.
struct CostsDiff {
    std::size_t records = 0;
    std::vector<CostChange> changed;
    std::size_t otherBytes = 0; // records changed outside their cost
    std::vector<std::pair<std::string, std::size_t>> byList;
    Costs before;
    Costs after;
};

CostsDiff compareCosts(const FileLists& before, const FileLists& after, const Config& config) {
    CostsDiff diff;
    for (const auto& [key, list] : before) {
        // A list that only one copy has is skipped here; it appears among the added or removed
        // files instead.
        const auto other = after.find(key);
        if (other == after.end())
            continue;
        // Only whole records present in both lists are paired, by position, so the loop stays
        // inside both buffers.
        const std::size_t count =
            std::min(list.bytes.size(), other->second.bytes.size()) / FileRecord::kSize;
        diff.records += count;
        const std::size_t changedBefore = diff.changed.size();
        for (std::size_t i = 0; i < count; ++i) {
            const auto old = recordOf(list.bytes, FileRecord::kSize, i);
            const auto now = recordOf(other->second.bytes, FileRecord::kSize, i);
            // Skips the two bytes of the cost and stops at the first other difference, so a record
            // counts once however many of its bytes changed.
            for (std::size_t b = 0; b < FileRecord::kSize; ++b)
                if (b != FileRecord::kCostOffset && b != FileRecord::kCostOffset + 1 &&
                    old[b] != now[b]) {
                    ++diff.otherBytes;
                    break;
                }
            const std::int16_t was = costOf(recordFrom<FileRecord>(old));
            const std::int16_t is = costOf(recordFrom<FileRecord>(now));
            if (was != is)
                diff.changed.push_back({list.name, i, readCountedString(now, 0, kFileNameCapacity),
                                        fileSizeOf(recordFrom<FileRecord>(now)), was, is});
        }
        // diff.changed grows across all lists, so the difference from its size at this list's
        // start is this list's share. A list with 7 changes before it and 10 after gets 3; lists
        // without changes are left out.
        if (diff.changed.size() != changedBefore)
            diff.byList.emplace_back(list.name, diff.changed.size() - changedBefore);
    }
    // Both copies are measured with the same upload factor, so a shift in byFormula comes from the
    // files and their costs, not from a changed factor.
    diff.before = costsOf(before, uploadFactor(config.record));
    diff.after = costsOf(after, uploadFactor(config.record));
    return diff;
}

void diffFileLists(std::ostream& out, const CostsDiff& diff) {
    out << "file lists   " << diff.changed.size() << " of " << diff.records
        << " costs changed; by the formula " << diff.before.byFormula << " -> "
        << diff.after.byFormula << "; points " << diff.before.points << " -> " << diff.after.points
        << '\n';
    if (diff.otherBytes != 0)
        out << "             " << diff.otherBytes << " records CHANGED outside their cost\n";
    if (!diff.byList.empty()) {
        std::vector<std::string> byList;
        for (const auto& [name, count] : diff.byList)
            byList.push_back(name + " " + std::to_string(count));
        out << "             costs changed by list:";
        listSome(out, byList);
    }
    for (std::size_t i = 0; i < std::min<std::size_t>(diff.changed.size(), 3); ++i) {
        const CostChange& change = diff.changed[i];
        out << "  " << change.list << " record " << change.record << " " << shown(change.name)
            << ", " << change.size << " bytes: cost " << change.before << " -> " << change.after
            << '\n';
    }
}

// The files of both copies: changed, added, removed.
struct FilesDiff {
    std::vector<std::string> changed;
    std::vector<std::string> added;
    std::vector<std::string> removed;
};

FilesDiff compareFiles(const std::string& before, const std::string& after) {
    FilesDiff diff;
    const auto filesBefore = listFiles(before);
    const auto filesAfter = listFiles(after);
    for (const auto& [name, size] : filesBefore) {
        // Sizes are compared first, so the contents are read only where the sizes agree. Comparing
        // the optionals also counts a file as changed when just one of its copies can be read.
        const auto other = filesAfter.find(name);
        if (other == filesAfter.end())
            diff.removed.push_back(name);
        else if (other->second != size ||
                 readAll(before + "/" + name) != readAll(after + "/" + name))
            diff.changed.push_back(name);
    }
    for (const auto& [name, size] : filesAfter)
        if (filesBefore.count(name) == 0)
            diff.added.push_back(name);
    return diff;
}

// Everything the diff tells, worked out once for its text and its JSON.
struct BoardDiff {
    FilesDiff files;
    Users usersBefore;
    Users usersAfter;
    UsersDiff users;
    Index indexAfter;
    Mail mailBefore;
    Mail mailAfter;
    MailDiff mail;
    CostsDiff costs;
};

BoardDiff compareBoards(const std::string& before, const std::string& after) {
    BoardDiff diff;
    diff.files = compareFiles(before, after);
    // The later copy's configuration locates its mail and supplies the factor for both cost
    // tallies. The earlier mail is found through the earlier configuration, as its folder may have
    // been another one.
    const Config config = readConfig(after);
    diff.usersBefore = readUsers(before);
    diff.usersAfter = readUsers(after);
    // Both USERS are read by now, and they must be: this comparison, the index and the mail
    // comparison all work on them.
    diff.users = compareUsers(diff.usersBefore, diff.usersAfter);
    diff.indexAfter = readIndex(after, diff.usersAfter);
    diff.mailBefore = readMail(before, readConfig(before));
    diff.mailAfter = readMail(after, config);
    diff.mail = compareMail(diff.mailBefore, diff.mailAfter, diff.usersBefore, diff.usersAfter);
    diff.costs = compareCosts(readFileLists(before), readFileLists(after), config);
    return diff;
}

// Why after is not what a sound run of a tool makes of before: each promise a run keeps that the
// copies break. Empty when after is such a copy (or the same).
std::vector<std::string> unsoundBy(const BoardDiff& diff) {
    std::vector<std::string> why;
    // A file counts as gone only if the earlier copy had it; a board that never had a USERS breaks
    // no promise.
    if (diff.usersBefore.found && !diff.usersAfter.found)
        why.push_back("USERS is gone");
    // Dropped deleted slots are what a pack is for, so only dropped records of users in use count
    // as lost. moves is empty when the record count did not change, and then nothing is lost here.
    std::size_t lost = 0;
    for (const std::size_t k : diff.users.moves.dropped)
        lost += diff.usersBefore.deletedSlot[k] ? 0 : 1;
    if (lost != 0)
        why.push_back(std::to_string(lost) + (lost == 1 ? " user in use is" : " users in use are") +
                      " lost");
    // Comparing an optional with false holds only for a check that was made and failed. An empty
    // one does not equal false, so checks that don't apply add no reason. Writing !packedInOrder
    // would turn this round.
    if (diff.users.packedInOrder == false)
        why.push_back("USERS is not the old one without its deleted users");
    if (diff.users.outsideReadMarksKept == false)
        why.push_back("USERS changed outside its read marks");
    if (diff.mailBefore.found && !diff.mailAfter.found)
        why.push_back("EMAIL is gone");
    // wrong is meaningful only after a pack, so usersPacked is tested with it.
    if (diff.mail.usersPacked && diff.mail.wrong != 0)
        why.push_back("the mail does not follow its users (" + std::to_string(diff.mail.wrong) +
                      (diff.mail.wrong == 1 ? " record)" : " records)"));
    if (diff.costs.otherBytes != 0)
        why.push_back(std::to_string(diff.costs.otherBytes) +
                      (diff.costs.otherBytes == 1 ? " file-list record" : " file-list records") +
                      " changed outside the cost");
    return why;
}

// The diff's last line.
std::string verdictLine(const std::vector<std::string>& unsound) {
    if (unsound.empty())
        return "Verdict: AFTER is what a sound run makes of BEFORE\n";
    std::string line = "Verdict: AFTER is NOT what a sound run makes of BEFORE:";
    // The first reason follows the colon after a space and the others are joined by semicolons, so
    // the verdict remains one line until fitted breaks it.
    for (std::size_t i = 0; i < unsound.size(); ++i)
        line += (i == 0 ? " " : "; ") + unsound[i];
    return line + '\n';
}

JsonMembers diffCounts(const BoardDiff& diff) {
    return {{"filesChanged", counted(diff.files.changed.size())},
            {"filesAdded", counted(diff.files.added.size())},
            {"filesRemoved", counted(diff.files.removed.size())},
            {"usersDropped", counted(diff.users.moves.dropped.size())},
            {"usersRenumbered", counted(diff.users.moves.renumbered.size())},
            {"usersOfNoOldUser", counted(diff.users.moves.unmatched)},
            {"mailWithNewUserNumber", counted(diff.mail.changed.size())},
            {"mailGivenToNoUser", counted(diff.mail.toNoUser)},
            {"costsChanged", counted(diff.costs.changed.size())},
            {"fileRecordsChangedOutsideTheirCost", counted(diff.costs.otherBytes)}};
}

std::vector<JsonMembers> diffChanges(const BoardDiff& diff) {
    std::vector<JsonMembers> changes;
    // The three lists are paired with their type names by pointer, so no vector of names is copied
    // just to loop over them.
    for (const auto& [kind, names] : {std::pair{"file-changed", &diff.files.changed},
                                      std::pair{"file-added", &diff.files.added},
                                      std::pair{"file-removed", &diff.files.removed}})
        for (const std::string& name : *names)
            changes.push_back({{"type", kind}, {"file", name}});
    // A deleted slot is reported with an empty handle, whatever bytes its record still holds;
    // deletedSlot tells a consumer why.
    for (const std::size_t k : diff.users.moves.dropped) {
        const bool deletedSlot = diff.usersBefore.deletedSlot[k];
        changes.push_back(
            {{"type", "user-dropped"},
             {"user", counted(k)},
             {"deletedSlot", deletedSlot},
             {"handle", deletedSlot ? std::string() : boardText(handleOf(diff.usersBefore, k))}});
    }
    // The handle comes from the later copy and so is looked up by the new number, not the old one.
    for (const auto& [old, now] : diff.users.moves.renumbered)
        changes.push_back({{"type", "user-renumbered"},
                           {"from", counted(old)},
                           {"to", counted(now)},
                           {"handle", boardText(handleOf(diff.usersAfter, now))}});
    for (const std::size_t i : diff.mail.changed)
        changes.push_back({{"type", "mail-renumbered"},
                           {"record", counted(i)},
                           {"before", mailUser(diff.mailBefore, i)},
                           {"after", mailUser(diff.mailAfter, i)}});
    for (const CostChange& change : diff.costs.changed)
        changes.push_back({{"type", "cost"},
                           {"list", change.list},
                           {"record", counted(change.record)},
                           {"file", boardText(change.name)},
                           {"size", change.size},
                           {"before", change.before},
                           {"after", change.after}});
    return changes;
}

// The diff's own member: the promises the tools keep, checked where they apply (null where not).
void writeChecks(JsonWriter& json, const BoardDiff& diff) {
    // Writes a check in three states: true or false where it was made, null where it does not
    // apply. The key is written in all three cases, so the object has the same members for any
    // pair of boards.
    const auto check = [&](const char* name, std::optional<bool> kept) {
        json.key(name);
        if (kept)
            json.boolean(*kept);
        else
            json.null();
    };
    json.key("checks");
    json.beginObject();
    check("usersKeepEveryByteButTheReadMarks", diff.users.outsideReadMarksKept);
    check("usersArePackedInOrder", diff.users.packedInOrder);
    check("mailFollowsTheUsers",
          diff.mail.usersPacked ? std::optional<bool>(diff.mail.wrong == 0) : std::nullopt);
    // Without a compared file record there is nothing to vouch for, so the result is null and not
    // true.
    check("fileRecordsKeepEveryByteButTheCost",
          diff.costs.records != 0 ? std::optional<bool>(diff.costs.otherBytes == 0) : std::nullopt);
    json.endObject();
}

// The columns a line takes: its characters, UTF-8's continuation bytes not counted.
std::size_t columnsOf(std::string_view text) {
    // An accented letter stored as two bytes has one lead byte and one continuation byte, so it
    // counts as one column. Plain byte counts would break lines with such names too early.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// The text with each line longer than a terminal's 80 columns broken at spaces, its further lines
// set in deeper than any line of the text begins, so that a reader tells them apart.
std::string fitted(const std::string& text) {
    constexpr std::size_t kColumns = 80;
    const std::string indent(15, ' ');
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a newline is treated like the others and gets one in the output.
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + start, end - start);
        bool first = true;
        // The first piece may fill 80 columns. Later pieces carry the indent of 15, which leaves
        // them 65.
        while (columnsOf(line) + (first ? 0 : indent.size()) > kColumns) {
            const std::size_t room = kColumns - (first ? 0 : indent.size());
            // The last space within room columns, past the line's own indent.
            std::size_t cut = std::string_view::npos;
            std::size_t columns = 0;
            for (std::size_t i = 0; i < line.size() && columns <= room; ++i) {
                // The column count rises at a character's first byte only, while i goes byte by
                // byte. So room is measured in columns and cut is a byte position.
                if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80)
                    ++columns;
                // A space in the column just past the room is still a good place to cut, since it
                // is dropped itself: with a room of 80, a space in column 81 leaves 80 columns
                // before it. Requiring a character that is no space before it rules out the line's
                // own indent, where a cut would give a blank piece and push the text no further.
                if (line[i] == ' ' && columns <= room + 1 && i > 0 && line[i - 1] != ' ')
                    cut = i;
            }
            if (cut == std::string_view::npos)
                break; // one word longer than a line: left whole
            out += (first ? "" : indent) + std::string(line.substr(0, cut)) + '\n';
            // Drops the piece and the one space at the cut. cut is at least 1, so the line gets
            // shorter in each round and the loop ends.
            line.remove_prefix(cut + 1);
            first = false;
        }
        // Writes what is left: the whole line if it was short enough, the last piece of a broken
        // one, or the rest that has no place to cut. An empty line comes through as an empty line.
        out += (first ? "" : indent) + std::string(line) + '\n';
        start = end + 1;
    }
    return out;
}

} // namespace

bool holdsBoard(const std::string& folder) {
    for (const char* name : {kConfigFileName, kUsersFileName}) {
        const std::uint16_t code = resolveDosPathIn(folder, name, Lookup::Existing).code;
        // Only the two not-found codes count as absence. Success and other failures alike mean
        // that something stands under the name, so a board whose files can't be reached is still
        // taken for one.
        if (code != dos::kFileNotFound && code != dos::kPathNotFound)
            return true;
    }
    return false;
}

std::string reportBoard(const std::string& folder) {
    std::ostringstream out;
    // The board is read completely before a line about it is written, so the lines below describe
    // one reading.
    const BoardLook look = lookAt(folder);
    out << "Board in " << folder << '\n';
    describeConfig(out, look.config);
    describeUsers(out, look.users);
    describeIndex(out, look.index);
    describeMail(out, look.mail, look.users);
    describeAreaLists(out, look.areaLists);
    describeFileLists(out, look.fileLists, look.costs);
    // Lines are broken here, over the finished text, so the functions above may write them at any
    // length.
    return fitted(out.str());
}

std::string reportBoardJson(const std::string& folder) {
    // The counts and the files member are taken from this one look, so the numbers in both parts
    // agree.
    const BoardLook look = lookAt(folder);
    return program::jsonReportText(
        {"boardcheck", "report", 0, {}, reportCounts(look), {}, program::absoluteFolder({folder})},
        [&](JsonWriter& json) {
            json.key("folder");
            json.string(folder);
            writeFiles(json, look);
        });
}

std::string diffBoards(const std::string& before, const std::string& after, bool& sound) {
    std::ostringstream out;
    // Works out all comparisons first; the calls below only print them. The verdict at the end is
    // drawn from the same diff.
    const BoardDiff diff = compareBoards(before, after);
    joinNames(out, "Changed:", diff.files.changed);
    joinNames(out, "Added:  ", diff.files.added);
    joinNames(out, "Removed:", diff.files.removed);
    diffUsers(out, diff.usersBefore, diff.usersAfter, diff.users);
    // The index is described for the later copy only, and only if that copy has a USERS to compare
    // it with.
    if (diff.usersAfter.found)
        describeIndex(out, diff.indexAfter);
    diffMail(out, diff.mailBefore, diff.mailAfter, diff.mail);
    diffFileLists(out, diff.costs);
    const std::vector<std::string> unsound = unsoundBy(diff);
    // Set from the same list of reasons the verdict line prints, so the caller's flag and the text
    // can't disagree.
    sound = unsound.empty();
    out << verdictLine(unsound);
    return fitted(out.str());
}

// For callers that want the text alone; the flag is dropped, while the verdict line still tells
// it.
std::string diffBoards(const std::string& before, const std::string& after) {
    bool sound = true;
    return diffBoards(before, after, sound);
}

std::string diffBoardsJson(const std::string& before, const std::string& after, bool& sound) {
    const BoardDiff diff = compareBoards(before, after);
    const std::vector<std::string> unsound = unsoundBy(diff);
    // Must be set before the report is built: the status below, 0 for sound and 1 otherwise, and
    // the soundRun member are both taken from it.
    sound = unsound.empty();
    return program::jsonReportText({"boardcheck",
                                    "diff",
                                    sound ? 0 : 1,
                                    {},
                                    diffCounts(diff),
                                    diffChanges(diff),
                                    program::absoluteFolder({after})},
                                   [&](JsonWriter& json) {
                                       json.key("before");
                                       json.string(before);
                                       json.key("after");
                                       json.string(after);
                                       writeChecks(json, diff);
                                       json.key("soundRun");
                                       json.boolean(sound);
                                   });
}

} // namespace mvx::board
