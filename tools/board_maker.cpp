// Writes a believable sample board: configuration, users, index, e-mail, area lists, file lists.
#include "board_maker.h"

#include "byte_fields.h"
#include "config_record.h"
#include "dos_path.h"
#include "email_record.h"
#include "file_records.h"
#include "user_record.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <span>
#include <string_view>
#include <vector>

namespace mvx::board {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The directories have no capacity of their own; these keep each text short
// of the next field the tools use.
constexpr std::size_t kAreaListDirCapacity =
    ConfigRecord::kEmailDirOffset - ConfigRecord::kAreaListDirOffset - 1;
// The length of a counted string sits in one byte, so 255 characters is the most such a text can
// hold.
constexpr std::size_t kEmailDirCapacity = 255;

// splitmix64: tiny, fast, and the same sequence on every platform, unlike the
// standard distributions.
class Random {
public:
    // The seed is the whole state, so two generators with one seed give the same numbers for as
    // long as they are asked in the same order. An added, dropped or moved draw changes what
    // follows it in that stream.
    explicit Random(std::uint64_t seed) : state_(seed) {}
    // The state moves on by a fixed odd step and the shifts and multiplications scramble a copy of
    // it. The sums and products are meant to wrap at 64 bits, which unsigned arithmetic
    // guarantees.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in 0..bound-1 (bound at least 1); the slight bias is of no concern here.
    std::uint32_t below(std::uint32_t bound) {
        // The upper half of the word is reduced by the bound. A bound of 0 would divide by zero,
        // so a caller choosing from a list must first know that the list is not empty.
        return static_cast<std::uint32_t>((next() >> 32) % bound);
    }
    // Both ends can come up: between(10, 999) asks below(990) for 0 to 989 and adds 10. High must
    // not be less than low.
    int between(int low, int high) {
        return low + static_cast<int>(below(static_cast<std::uint32_t>(high - low + 1)));
    }
    // One number is drawn whatever the percentage; 0 is never true and 100 always is.
    bool chance(std::uint32_t percent) { return below(100) < percent; }
    // Each word is laid down lowest byte first by shifting, not by copying memory, so the byte
    // order of the host does not matter.
    void fill(std::span<std::uint8_t> bytes) {
        std::size_t i = 0;
        for (; i + 8 <= bytes.size(); i += 8) {
            const std::uint64_t word = next();
            for (std::size_t b = 0; b < 8; ++b)
                bytes[i + b] = static_cast<std::uint8_t>(word >> (8 * b));
        }
        // The tail takes the low bytes of one more word: for 20 bytes, two words fill 0 to 15 and
        // a third fills 16 to 19. That word is drawn even when nothing is left to fill, so
        // skipping it then would shift the later draws of the stream.
        const std::uint64_t word = next();
        for (std::size_t b = 0; i < bytes.size(); ++i, ++b)
            bytes[i] = static_cast<std::uint8_t>(word >> (8 * b));
    }
    template <std::size_t N> const char* pick(const std::array<const char*, N>& words) {
        return words[below(N)];
    }

private:
    std::uint64_t state_;
};

// Each file draws from its own stream, so that a change of one size leaves
// the other files of the board as they were.
std::uint64_t streamSeed(std::uint64_t seed, std::uint64_t a, std::uint64_t b = 0) {
    // The multipliers spread small numbers over all 64 bits before they are combined with the
    // seed. Users draw from stream 1, e-mail from 2, area lists from 10 with the section as b, and
    // file lists from 101 to 105 with the area as b, so no two kinds of file share a pair. A new
    // kind of file needs a number of its own.
    Random mix(seed ^ (a * 0xD6E8FEB86659FD93ULL) ^ (b * 0xA0761D6478BD642FULL));
    return mix.next();
}

// The draws index this table and the ones below by position and size, so adding, removing or
// reordering words changes the boards that existing seeds give.
constexpr std::array<const char*, 32> kHandleFirst{
    "Night",    "Dark",     "Silver",  "Iron",    "Cyber",   "Neon",    "Shadow", "Crimson",
    "Electric", "Midnight", "Phantom", "Lone",    "Captain", "Doctor",  "Mad",    "Lord",
    "Lady",     "Dread",    "Frost",   "Turbo",   "Acid",    "Quantum", "Data",   "Modem",
    "Byte",     "Pixel",    "Star",    "Thunder", "Razor",   "Ghost",   "Black",  "Atomic"};
constexpr std::array<const char*, 28> kHandleSecond{
    "Rider",  "Wolf",  "Hacker",  "Wizard", "Knight", "Fox",     "Hawk",
    "Raven",  "Viper", "Baron",   "Runner", "Blade",  "Storm",   "Falcon",
    "Jester", "Monk",  "Pirate",  "Ranger", "Dragon", "Phreak",  "Coder",
    "Lynx",   "Cobra", "Spectre", "Nomad",  "Bandit", "Voyager", "Sorcerer"};
// A few carry code page 437 letters, as European callers' names did.
constexpr std::array<const char*, 24> kFirstNames{
    "Mike",  "Sandra", "Tom",       "Karen",    "Steve",   "Linda",       "Dave", "Julie",
    "Paul",  "Nancy",  "Chris",     "Lisa",     "Mark",    "Donna",       "Gary", "Wendy",
    "Frank", "Helen",  "J\x81rgen", "Bj\x94rn", "Ren\x82", "Fran\x87ois", "Ines", "Otto"};
// A hexadecimal escape takes in every hex digit that follows it. These names work because the next
// letter, l or n, is none; before a letter from a to f the string would have to be split in two.
constexpr std::array<const char*, 20> kLastNames{
    "Smith",     "Brennan",  "Walker", "Novak",  "Kowalski", "Miller", "Jensen",
    "Dubois",    "Rossi",    "Chen",   "Murphy", "Becker",   "Larsen", "Garcia",
    "M\x81ller", "Sch\x94n", "Tanaka", "Okafor", "Price",    "Hale"};

// The number of topics also sets when areaName starts a new volume, so a longer list renames areas
// past the 48th and changes where the topics wrap.
constexpr std::array<const char*, 48> kAreaTopics{"MS-DOS Utilities",
                                                  "Archivers",
                                                  "Communications",
                                                  "BBS Doors",
                                                  "Adventure Games",
                                                  "Arcade Games",
                                                  "Strategy Games",
                                                  "Sports Games",
                                                  "GIF Images",
                                                  "Sound Blaster",
                                                  "MOD Music",
                                                  "Turbo Pascal",
                                                  "C and C++",
                                                  "Assembler",
                                                  "BASIC Programs",
                                                  "Windows 3.x",
                                                  "OS/2",
                                                  "Amiga",
                                                  "Atari ST",
                                                  "Ham Radio",
                                                  "Science",
                                                  "Education",
                                                  "Business",
                                                  "Spreadsheets",
                                                  "Word Processing",
                                                  "Databases",
                                                  "Virus Scanners",
                                                  "Hard Disk Tools",
                                                  "Printer Utilities",
                                                  "Fonts",
                                                  "Clip Art",
                                                  "Humor",
                                                  "Nodelists",
                                                  "Echomail Tools",
                                                  "Mailers",
                                                  "New Uploads",
                                                  "Sysop Only",
                                                  "Disk Magazines",
                                                  "ANSI Art",
                                                  "Screen Savers",
                                                  "Memory Managers",
                                                  "Menu Systems",
                                                  "Flight Simulators",
                                                  "Role Playing",
                                                  "Demos",
                                                  "Scanned Photos",
                                                  "Legal Texts",
                                                  "Recipes"};
// .ZIP stands here four times in twelve, which gives it a third of the files. Each extension is
// four characters, so a stem of up to eight keeps the name within the 12 that makeFileList allows.
constexpr std::array<const char*, 12> kFileExtensions{
    ".ZIP", ".ARJ", ".LZH", ".ZIP", ".EXE", ".ZIP", ".TXT", ".GIF", ".MOD", ".ARC", ".ZOO", ".ZIP"};
constexpr std::array<const char*, 10> kSyllables{"PK",  "TEL", "QM",  "ARJ", "DO",
                                                 "SCN", "WIN", "VGA", "DSK", "BBS"};
constexpr std::array<const char*, 12> kDescribing{
    "Fast",    "Tiny",     "Super",  "Ultimate", "Shareware",   "Freeware",
    "Classic", "Improved", "Deluxe", "Pro",      "Menu-driven", "Colour"};
constexpr std::array<const char*, 14> kThings{
    "file manager",   "archiver",     "terminal program", "door game",    "text editor",
    "picture viewer", "disk cache",   "virus scanner",    "font pack",    "mailer",
    "QWK reader",     "music player", "unpacker",         "space shooter"};
constexpr std::array<const char*, 10> kSubjects{"Re: your upload",  "Hello!",
                                                "Door game scores", "Welcome to the board",
                                                "Validation",       "Meeting friday?",
                                                "New file areas",   "Re: Re: modem settings",
                                                "Ratio question",   "Thanks for the files"};

// Two draws in six give two words with a space; the joined, "The" and numbered forms and the plain
// first and last name get one in six each. Nothing checks for duplicates, so two users can end up
// with the same handle.
std::string believableHandle(Random& random) {
    std::string handle;
    switch (random.below(6)) {
    case 0:
    case 1:
        handle = std::string(random.pick(kHandleFirst)) + " " + random.pick(kHandleSecond);
        break;
    case 2:
        handle = std::string(random.pick(kHandleFirst)) + random.pick(kHandleSecond);
        break;
    case 3:
        handle = std::string("The ") + random.pick(kHandleFirst) + " " + random.pick(kHandleSecond);
        break;
    case 4:
        handle = std::string(random.pick(kHandleFirst)) + " " + random.pick(kHandleSecond) + " " +
                 std::to_string(random.between(1, 99));
        break;
    default:
        handle = std::string(random.pick(kFirstNames)) + " " + random.pick(kLastNames);
        break;
    }
    // A handle longer than the field is cut at its end, which can take off part of the last word
    // or number; a shorter one passes whole.
    return handle.substr(0, UserRecord::kHandleCapacity);
}

// Section and area both count from 1. Area 1 of section 2 gets topic (0 + 9) % 48 = 9, "Sound
// Blaster". Any 48 areas in a row within a section use each topic once, so the volume number is
// enough to keep the names of one section apart.
std::string areaName(int section, int area) {
    // Sections start at different topics so that their lists differ.
    const std::size_t topic =
        (static_cast<std::size_t>(area - 1) + static_cast<std::size_t>(section - 1) * 9) %
        kAreaTopics.size();
    // The round counts areas, not wraps of the topic list: area 49 of section 1 is "MS-DOS
    // Utilities Vol. 2", while area 40 of section 2 also lands on topic 0 but stays in round 0 and
    // gets no volume.
    const int round = (area - 1) / static_cast<int>(kAreaTopics.size());
    std::string name = kAreaTopics[topic];
    if (round > 0)
        name += " Vol. " + std::to_string(round + 1);
    return name;
}

// A syllable of two or three letters is filled up to four with random ones and gets two or three
// digits: "PK" can become "PKQD", then "PKQD57.ZIP". The stem is thus six or seven characters, and
// the cut to eight matters only if the syllables or the number grow. Names may repeat within a
// list.
std::string fileName(Random& random) {
    std::string stem = random.pick(kSyllables);
    while (stem.size() < 4)
        stem += static_cast<char>('A' + random.below(26));
    stem += std::to_string(random.between(10, 999));
    return stem.substr(0, 8) + random.pick(kFileExtensions);
}

// The two digits after the point are drawn apart, so that a version such as "v2.07" keeps its
// zero. The longest text these tables can make is 34 characters, well within the 60 of the field.
std::string fileDescription(Random& random) {
    return std::string(random.pick(kDescribing)) + " " + random.pick(kThings) + " v" +
           std::to_string(random.between(1, 4)) + "." + std::to_string(random.between(0, 9)) +
           std::to_string(random.between(0, 9));
}

// Sizes spread over five decades, 100 bytes to just under 10 MB, the way a
// board's uploads do; now and then an empty file.
std::int32_t fileSize(Random& random) {
    if (random.below(400) == 0)
        return 0;
    // Three leading digits are scaled by 1 to 10000, each power of ten being equally likely: 250
    // with three steps becomes 250000. The largest result is 999 * 10000 + 99 = 9990099, which
    // fits 32 bits with room to spare.
    std::int32_t size = random.between(100, 999);
    for (std::uint32_t decade = random.below(5); decade > 0; --decade)
        size *= 10;
    // The small addition keeps large sizes from all ending in zeros, so 250000 may become 250037.
    return size + random.between(0, 99);
}

// An existing file is replaced, and empty content still makes a file of length zero. When a write
// fails, what reached the disk stays there and the caller gets the message.
bool writeFile(const std::string& path, const Bytes& bytes, std::string& error) {
    // A failure to make the parent folder is not reported by itself: the file then cannot be
    // opened, and that gives the message.
    std::error_code ignored;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent, ignored);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot create " + path;
        return false;
    }
    const bool written =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing flushes what the library still buffers, so a full disk may show up only here. The
    // file is closed before either result is looked at, so that a failed write does not leave it
    // open.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// Writes a file the board keeps in one of its directories (a DOS-style prefix);
// what names the directory in the message when its drive is not mapped.
bool writeInDirectory(const std::string& folder, const std::string& directory,
                      const std::string& name, const char* what, const Bytes& bytes,
                      std::string& error) {
    // Directory and name are joined with nothing between them, so the prefix must bring its own
    // separator: "DATA\" gives "DATA\EMAIL", but "DATA" gives "DATAEMAIL". The names passed in are
    // not empty, so an empty path can only mean an unmapped drive, whose letter is the first
    // character of the directory.
    const std::string path = hostPathOnBoard(folder, directory + name);
    if (path.empty()) {
        error = std::string("the drive of the ") + what +
                " directory is not mapped (MORVALUX_DRIVE_" + directory.substr(0, 1) + ")";
        return false;
    }
    return writeFile(path, bytes, error);
}

// Entry 0 always gets a value from 1 to 3000, so every record has at least one place that was
// visited; the others are 0 about three times in ten.
void setLastRead(std::span<std::uint8_t> record, Random& random) {
    for (std::size_t i = 0; i < UserRecord::kLastReadEntries; ++i) {
        const bool visited = i == 0 || random.chance(70);
        writeInt16(record, UserRecord::kLastReadOffset + 2 * i,
                   static_cast<std::int16_t>(visited ? random.between(1, 3000) : 0));
    }
    for (std::size_t i = 0; i < UserRecord::kNewscanSkipBytes; ++i)
        record[UserRecord::kNewscanSkipOffset + i] =
            random.chance(30) ? static_cast<std::uint8_t>(random.between(1, 255)) : 0;
    record[UserRecord::kNewscanSkipOffset] |= 0x01; // at least one sub-board left out
}

// The list of deleted slots goes back to the caller indexed by record number, with users + 1
// entries of which entry 0 stays false. makeEmail relies on that layout.
Bytes makeUsers(const BoardPlan& plan, std::vector<bool>& deleted) {
    Random random(streamSeed(plan.seed, 1));
    const auto records = static_cast<std::size_t>(plan.users) + 1;
    Bytes bytes(records * UserRecord::kSize);
    // Random bytes go in first, so that fields nothing writes later hold arbitrary values instead
    // of zeros. Filling after the fields were set would wipe them out.
    random.fill(bytes);

    // Which slots are deleted: a partial shuffle picks exactly deletedCount of them.
    std::vector<int> order(static_cast<std::size_t>(plan.users));
    // The order holds user numbers 1 to users and not record 0, which therefore cannot be picked
    // for deletion.
    std::iota(order.begin(), order.end(), 1);
    const int toDelete = deletedCount(plan);
    deleted.assign(records, false);
    // Step i swaps in a number from position i or later, so those already picked stay in front and
    // cannot come up again. With 40 users and a fraction of 0.15 this takes 6 steps. deletedCount
    // never exceeds the number of users, so the range drawn from holds at least one.
    for (int i = 0; i < toDelete; ++i) {
        const auto j =
            static_cast<std::size_t>(i) + random.below(static_cast<std::uint32_t>(plan.users - i));
        std::swap(order[static_cast<std::size_t>(i)], order[j]);
        deleted[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])] = true;
    }

    for (std::size_t k = 0; k < records; ++k) {
        const std::span<std::uint8_t> record(bytes.data() + k * UserRecord::kSize,
                                             UserRecord::kSize);
        setLastRead(record, random);
        if (k == 0) {
            // The board's own record, no user's: a template it keeps for new users.
            writeCountedString(record, 0, UserRecord::kHandleCapacity, "");
            continue;
        }
        // A deleted slot keeps its old handle's characters behind a zero length byte,
        // as the board leaves it.
        writeCountedString(record, 0, UserRecord::kHandleCapacity, believableHandle(random));
        // The length byte is cleared after the handle is written; the other way round, the handle
        // would bring its length back and the slot would count as in use.
        if (deleted[k])
            record[0] = 0;
    }
    return bytes;
}

// An index record is the leading part of the user record at the same position, so both files have
// equally many records in the same order. It has to be made from the finished users, or the zero
// length bytes of deleted slots would be missing from it.
Bytes makeIndex(const Bytes& users) {
    const std::size_t records = users.size() / UserRecord::kSize;
    Bytes bytes(records * UserIndexRecord::kSize);
    for (std::size_t k = 0; k < records; ++k)
        std::copy_n(users.begin() + static_cast<std::ptrdiff_t>(k * UserRecord::kSize),
                    UserIndexRecord::kSize,
                    bytes.begin() + static_cast<std::ptrdiff_t>(k * UserIndexRecord::kSize));
    return bytes;
}

// The deleted list must come from makeUsers for the same plan, because it is read at every number
// from 1 to users.
Bytes makeEmail(const BoardPlan& plan, const std::vector<bool>& deleted) {
    Random random(streamSeed(plan.seed, 2));
    const auto records = static_cast<std::size_t>(mailCount(plan));
    Bytes bytes(records * EmailRecord::kSize);
    random.fill(bytes);
    std::vector<int> inUse;
    std::vector<int> gone;
    for (int k = 1; k <= plan.users; ++k)
        (deleted[static_cast<std::size_t>(k)] ? gone : inUse).push_back(k);

    for (std::size_t i = 0; i < records; ++i) {
        const std::span<std::uint8_t> record(bytes.data() + i * EmailRecord::kSize,
                                             EmailRecord::kSize);
        writeCountedString(record, 0, 40, random.pick(kSubjects));
        // Mostly mail for users on the board, some for deleted slots, and some
        // for numbers that no user has (past the end, or 0).
        const std::uint32_t kind = random.below(100);
        int number = 0;
        // About 80 in 100 go to users in use and 10 to deleted slots. The last 10 split into about
        // 2 with number 0 and 8 past the end. If no user is in use, the first share falls through
        // to the deleted slots, and on a board without users every mail takes the last two
        // branches. The tests for an empty list also keep below from getting a bound of 0.
        if (kind < 80 && !inUse.empty())
            number = inUse[random.below(static_cast<std::uint32_t>(inUse.size()))];
        else if (kind < 90 && !gone.empty())
            number = gone[random.below(static_cast<std::uint32_t>(gone.size()))];
        else if (random.chance(20))
            number = 0;
        else
            number = std::min(plan.users + random.between(1, 50), 32767);
        // The field has 16 bits with a sign, which is why a number past the end is capped at
        // 32767: with 32760 users, 32760 + 50 would otherwise turn negative in the cast.
        writeInt16(record, EmailRecord::kUserNumberOffset, static_cast<std::int16_t>(number));
    }
    return bytes;
}

Bytes makeAreaList(const BoardPlan& plan, int section) {
    Random random(streamSeed(plan.seed, 10, static_cast<std::uint64_t>(section)));
    const auto records = static_cast<std::size_t>(plan.areasPerSection);
    Bytes bytes(records * AreaDirRecord::kSize);
    random.fill(bytes);
    for (std::size_t k = 0; k < records; ++k) {
        const std::span<std::uint8_t> record(bytes.data() + k * AreaDirRecord::kSize,
                                             AreaDirRecord::kSize);
        // The record at index k describes area k + 1, the number that also stands in the name of
        // its file list.
        writeCountedString(record, AreaDirRecord::kAreaNameOffset, 40,
                           areaName(section, static_cast<int>(k) + 1));
    }
    return bytes;
}

Bytes makeFileList(const BoardPlan& plan, int section, int area) {
    // The section is added to 100 and the area goes in as the second number, so each list can be
    // made without the ones before it. The fill draws from this stream too, so another
    // filesPerArea gives new names and sizes to all records of the list, not just to those added.
    Random random(streamSeed(plan.seed, 100 + static_cast<std::uint64_t>(section),
                             static_cast<std::uint64_t>(area)));
    const auto records = static_cast<std::size_t>(plan.filesPerArea);
    Bytes bytes(records * FileRecord::kSize);
    random.fill(bytes);
    for (std::size_t i = 0; i < records; ++i) {
        const std::span<std::uint8_t> record(bytes.data() + i * FileRecord::kSize,
                                             FileRecord::kSize);
        // A counted string of 12 characters takes 13 bytes with its length, which is why the
        // description starts at 13.
        writeCountedString(record, 0, 12, fileName(random));
        writeCountedString(record, 13, 60, fileDescription(random));
        const std::int32_t size = fileSize(random);
        writeInt32(record, FileRecord::kSizeOffset, size);
        // Most files are still free, as uploads arrive; the rest carry costs
        // set by hand that rarely match the formula.
        const auto cost = static_cast<std::int16_t>(random.chance(60) ? 0 : random.between(1, 50));
        // The cost is drawn without regard to the size just written, so that a run of the cost
        // tool finds something to change.
        writeInt16(record, FileRecord::kCostOffset, cost);
    }
    return bytes;
}

Bytes makeConfig(const BoardPlan& plan) {
    ConfigRecord config;
    // The presets go in before the plan's own values, which would otherwise be overwritten by
    // them.
    presetConfig(config);
    writeCountedString(config.bytes, ConfigRecord::kAreaListDirOffset, kAreaListDirCapacity,
                       plan.areaListDir);
    writeCountedString(config.bytes, ConfigRecord::kEmailDirOffset, kEmailDirCapacity,
                       plan.emailDir);
    writeInt16(config.bytes, ConfigRecord::kUploadFactorOffset, plan.uploadFactor);
    for (int n = 0; n < kSections; ++n)
        writeCountedString(config.bytes,
                           ConfigRecord::kSectionNamesOffset +
                               static_cast<std::size_t>(n) * ConfigRecord::kSectionNameBytes,
                           ConfigRecord::kSectionNameCapacity,
                           plan.sectionNames[static_cast<std::size_t>(n)]);
    // The cut comes last, so fields beyond it are simply absent from the file. checkPlan has to
    // have limited configBytes to 0 up to the record's size, or the end would lie outside the
    // array.
    return Bytes(config.bytes.begin(), config.bytes.begin() + plan.configBytes);
}

} // namespace

int deletedCount(const BoardPlan& plan) {
    // A fraction outside 0 to 1 is pulled to the nearer end, so the count stays between 0 and
    // users. Halves round up: 0.5 of 5 users deletes 3.
    const double fraction = std::clamp(plan.deletedFraction, 0.0, 1.0);
    return static_cast<int>(std::lround(fraction * plan.users));
}

int mailCount(const BoardPlan& plan) {
    // Forty users get 120 mails and 20000 get 32767 instead of 60000. A number given in the plan
    // is passed on uncapped, for checkPlan to refuse if it is too large.
    return plan.mails >= 0 ? plan.mails : std::min(3 * plan.users, kMaxMails);
}

std::string hostPathOnBoard(const std::string& folder, const std::string& dosName) {
    std::string path;
    std::string_view rest = dosName;
    // A drive letter replaces the folder, and the added slash keeps "C:MAIL" from running into the
    // name of the drive's folder. A name that starts with a slash or backslash is used from the
    // host's root, without the folder; any other is put below the folder, so "DATA\AREADIR.1" on
    // "board" becomes "board/DATA/AREADIR.1".
    if (rest.size() >= 2 && rest[1] == ':') {
        path = driveFolder(rest[0]);
        if (path.empty())
            return {};
        rest.remove_prefix(2);
        path += "/";
    } else if (rest.empty() || (rest.front() != '\\' && rest.front() != '/')) {
        path = folder + "/";
    }
    for (const char c : rest)
        path += c == '\\' ? '/' : c;
    return path;
}

std::int32_t expectedCost(std::int32_t size, std::int16_t factor) {
    // Both sides are doubled so that half a unit stays a whole number. With factor 10 the divisor
    // is 20000: size 15000 gives (30000 + 10000) / 20000 = 2, and 14999 gives 39998 / 20000 = 1.
    const std::int64_t divisor = 2000 * static_cast<std::int64_t>(factor);
    // The rounding works on the magnitude and the sign is put back afterwards, so -15000 gives -2.
    // In 64 bits neither the lowest 32-bit size nor its double overflows.
    const std::int64_t magnitude = std::abs(static_cast<std::int64_t>(size));
    const auto cost = static_cast<std::int32_t>((2 * magnitude + divisor / 2) / divisor);
    return size < 0 ? -cost : cost;
}

bool checkPlan(const BoardPlan& plan, std::string& error) {
    // The number of users is tested before mailCount is called, so tripling it there cannot
    // overflow.
    if (plan.users < 0 || plan.users > kMaxUsers || plan.sections < 0 ||
        plan.sections > kSections || plan.areasPerSection < 0 || plan.areasPerSection > kMaxAreas ||
        plan.filesPerArea < 0 || plan.filesPerArea > kMaxFiles || mailCount(plan) > kMaxMails ||
        plan.configBytes < 0 || plan.configBytes > static_cast<int>(ConfigRecord::kSize)) {
        error = "board size out of range";
        return false;
    }
    const std::pair<const char*, const std::string&> folders[] = {
        {"the area-list directory", plan.areaListDir},
        {"the e-mail directory", plan.emailDir},
    };
    // Any folder would do for this test, since an empty path comes back only for an unmapped
    // drive. An empty directory text becomes "./" and passes.
    for (const auto& [what, dosFolder] : folders)
        if (hostPathOnBoard(".", dosFolder).empty()) {
            error = std::string("the drive of ") + what + " is not mapped (MORVALUX_DRIVE_" +
                    dosFolder.substr(0, 1) + ")";
            return false;
        }
    return true;
}

bool makeBoard(const BoardPlan& plan, const std::string& folder, std::string& error) {
    // The plan is checked before anything is created, so a refused one leaves the disk untouched.
    // Later failures stop at the first file that cannot be written and leave the earlier ones in
    // place.
    if (!checkPlan(plan, error))
        return false;
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    // The error code is tested and not the returned value, which is false for a folder that
    // already exists as well.
    if (made) {
        error = "cannot make folder " + folder + ": " + made.message();
        return false;
    }

    if (!writeFile(folder + "/CONFIG.BBS", makeConfig(plan), error))
        return false;
    std::vector<bool> deleted;
    // The users are made once and kept, because the index copies from them and the e-mail needs
    // their list of deleted slots.
    const Bytes users = makeUsers(plan, deleted);
    if (!writeFile(folder + "/USERS", users, error) ||
        !writeFile(folder + "/USERINDX", makeIndex(users), error))
        return false;

    if (!writeInDirectory(folder, plan.emailDir, "EMAIL", "e-mail", makeEmail(plan, deleted),
                          error))
        return false;

    // Each list is made, written and released before the next one, so memory holds one at a time.
    // At the upper limits this loop writes 5 * 32767 = 163835 file lists.
    for (int n = 1; n <= plan.sections; ++n) {
        if (!writeInDirectory(folder, plan.areaListDir, "AREADIR." + std::to_string(n), "area-list",
                              makeAreaList(plan, n), error))
            return false;
        // File lists are looked for in the board's own folder, whatever areaListDir says.
        for (int k = 1; k <= plan.areasPerSection; ++k)
            if (!writeFile(folder + "/AREA" + std::to_string(k) + "." + std::to_string(n),
                           makeFileList(plan, n, k), error))
                return false;
    }
    return true;
}

} // namespace mvx::board
