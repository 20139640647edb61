// Making, writing, reading and independently packing test boards.
#include "test_board.h"

#include "byte_fields.h"
#include "config_record.h"
#include "cp437.h"
#include "file_records.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>

namespace mvx::test {

// The failure is recorded with ADD_FAILURE, which does not stop the test, so a caller that needs
// the board has to check the answer and return by itself.
bool makeTestBoard(const board::BoardPlan& plan, const std::string& folder) {
    std::string error;
    if (board::makeBoard(plan, folder, error))
        return true;
    ADD_FAILURE() << "the board maker failed in " << folder << ": " << error;
    return false;
}

// The pattern goes in first and the two fields over it. Two records made with one seed therefore
// differ only in size and cost, and a test can tell whether any other byte was touched.
Bytes fileRecordBytes(std::int32_t size, std::int16_t cost, std::uint32_t seed) {
    Bytes bytes = patternBytes(FileRecord::kSize, seed);
    writeInt32(bytes, FileRecord::kSizeOffset, size);
    writeInt16(bytes, FileRecord::kCostOffset, cost);
    return bytes;
}

// Record i takes the pattern of seed + i, so neighbouring records differ even when their size and
// cost are equal.
Bytes fileListBytes(const std::vector<FileEntry>& files, std::uint32_t seed) {
    Bytes bytes;
    for (const FileEntry& file : files) {
        const Bytes record = fileRecordBytes(file.size, file.cost, seed++);
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return bytes;
}

// Records count from 0. The list must hold the whole record asked for, as nothing here checks it
// against the list's length.
std::int16_t costAt(const Bytes& list, std::size_t record) {
    return readInt16(list, record * FileRecord::kSize + FileRecord::kCostOffset);
}

// Byte 0 holds the name's length and the text follows from byte 1; what lies behind the text stays
// patterned. The copy is unchecked: the name must fit in the record after the length byte, and in
// a one-byte count.
Bytes areaRecordBytes(const std::string& name, std::uint32_t seed) {
    Bytes bytes = patternBytes(AreaDirRecord::kSize, seed);
    bytes[0] = static_cast<std::uint8_t>(name.size());
    std::copy(name.begin(), name.end(), bytes.begin() + 1);
    return bytes;
}

Bytes areaListBytes(const std::vector<std::string>& names) {
    Bytes bytes;
    std::uint32_t seed = 100;
    for (const std::string& name : names) {
        const Bytes record = areaRecordBytes(name, seed++);
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return bytes;
}

// The directory is written by hand as a length byte and its text, with no check against the
// field's room. Sections beyond the end of sectionNames keep their patterned bytes.
Bytes configBytes(const BoardConfig& board) {
    Bytes bytes = patternBytes(ConfigRecord::kSize, 42);
    writeInt16(bytes, ConfigRecord::kUploadFactorOffset, board.uploadFactor);
    bytes[ConfigRecord::kAreaListDirOffset] = static_cast<std::uint8_t>(board.areaListDir.size());
    std::copy(board.areaListDir.begin(), board.areaListDir.end(),
              bytes.begin() + ConfigRecord::kAreaListDirOffset + 1);
    for (std::size_t i = 0; i < board.sectionNames.size(); ++i) {
        // Section names lie at a fixed stride, so entry i, counted from 0, belongs to section i +
        // 1.
        const std::size_t offset =
            ConfigRecord::kSectionNamesOffset + i * ConfigRecord::kSectionNameBytes;
        writeCountedString(bytes, offset, ConfigRecord::kSectionNameCapacity,
                           board.sectionNames[i]);
    }
    return bytes;
}

// The empty braces give BoardConfig's defaults: upload factor 1, no area list directory and five
// section names. fullRunRows depends on these names and on the areas written here, so the two must
// change together.
void writeFullRunBoard(TempFolder& folder) {
    folder.write("CONFIG.BBS", configBytes({}));
    folder.write("AREADIR.1", areaListBytes({"Games Area", "Utilities"}));
    folder.write("AREADIR.3", areaListBytes({"Text files"}));
}

// Sections without an area list get no header. The second header reads "Utilities" because that is
// the default name of section 3, whose list is AREADIR.3; the "Utilities" above it is an area of
// section 1.
std::vector<std::string> fullRunRows(std::string_view square) {
    const std::string header = std::string(square) + " Processing ";
    const std::string working = "   Working on: ";
    return {
        "",
        "TOLLSET.EXE v1.0 - Allocates the appropriate file cost to all files.",
        "",
        "   This program will go through all your files and change the file value",
        "   from FREE to one based on it's size. The point factor is the same as",
        "   the one in your CONFIG.",
        "",
        "Proceed? (y/N): y",
        "",
        "",
        header + "Uploads",
        working + "Games Area",
        working + "Utilities",
        "",
        header + "Utilities",
        working + "Text files",
    };
}

// A host folder as CONFIG.BBS names it: in code page 437.
std::string boardSpelling(const std::string& hostFolder) {
    // A name for which boardName gives no value comes back unchanged.
    return cp437::boardName(hostFolder).value_or(hostFolder);
}
namespace {

// The layout is spelt out here in numbers, so the expected files do not follow a change in the
// packer's own constants. An index record is the first 36 bytes of its user record, and the mail
// number fills bytes 78 and 79 of a mail record.
constexpr std::size_t kUserSize = 2273;
constexpr std::size_t kIndexSize = 36;
constexpr std::size_t kMailSize = 84;
constexpr std::size_t kMailNumberOffset = 78;

std::string inFolder(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

// 3 * 36 + 5 = 113 bytes is no whole number of index records, so this can never equal the index
// packedFiles builds.
Bytes staleIndex() {
    return patternBytes(3 * kIndexSize + 5, 99);
}

} // namespace

Bytes userRecord(std::uint8_t handleLength, std::uint32_t seed) {
    Bytes bytes = patternBytes(kUserSize, seed);
    bytes[0] = handleLength;
    return bytes;
}

// With the same seed, two mail records differ only in their number, which lets packedFiles
// renumber a mail by rewriting that field alone.
Bytes mailRecord(std::int16_t number, std::uint32_t seed) {
    Bytes bytes = patternBytes(kMailSize, seed + 50000);
    writeInt16(bytes, kMailNumberOffset, number);
    return bytes;
}

// The same arguments give the same board. Each choice draws from one sequence, so adding, removing
// or moving a draw changes what follows it for every seed.
Board randomBoard(std::uint32_t seed, std::size_t users, std::size_t mails) {
    std::mt19937 random(seed);
    Board board;
    board.seed = seed;
    // Record 0 gets a handle length of 0 to 2. A length of 0 here looks like a deleted slot, yet
    // packing must keep the record.
    board.users.push_back(userRecord(static_cast<std::uint8_t>(random() % 3), seed * 1000));
    for (std::size_t i = 1; i <= users; ++i) {
        const bool deleted = random() % 4 == 0;
        const auto length = static_cast<std::uint8_t>(deleted ? 0 : 1 + random() % 255);
        board.users.push_back(userRecord(length, seed * 1000 + static_cast<std::uint32_t>(i)));
    }
    const int largest = static_cast<int>(users);
    for (std::size_t i = 0; i < mails; ++i) {
        int number = 0;
        switch (random() % 6) {
        case 0:
            // The second remainder folds draws of 32768 and up back into range: 35000 becomes 2232
            // and gives -2233. Results run from -1 to -32768, which just fits 16 bits.
            number = -static_cast<int>(random() % 40000 % 32768) - 1; // negative
            break;
        case 1:
            // With 5 users this gives 6 to 15. users may be at most 32757, or the number no longer
            // fits the 16-bit field.
            number = largest + 1 + static_cast<int>(random() % 10); // no such user
            break;
        case 2:
            number = 0;
            break;
        default:
            // Deleted slots are drawn as well as kept ones. Without users there is nothing to draw
            // from, and the check avoids a remainder by zero.
            number =
                largest == 0 ? 0 : 1 + static_cast<int>(random() % static_cast<unsigned>(largest));
            break;
        }
        board.mailNumbers.push_back(static_cast<std::int16_t>(number));
    }
    // About half the boards get a tail of 1 to 83 bytes, always short of a whole 84-byte mail
    // record.
    if (random() % 2 == 0)
        board.mailTail = patternBytes(1 + random() % 83, seed + 7);
    return board;
}

std::string usersName(const Board& board) {
    return inFolder(board.userFolder, "USERS");
}
std::string indexName(const Board& board) {
    return inFolder(board.userFolder, "USERINDX");
}
std::string emailName(const Board& board) {
    return inFolder(board.mailFolder, "EMAIL");
}

// Worked out from the board alone, so repeated calls give equal bytes; writeBoard, packedFiles and
// boardJournal rely on that to agree with each other.
BoardFiles originalFiles(const Board& board) {
    BoardFiles files;
    for (const Bytes& user : board.users)
        files.users.insert(files.users.end(), user.begin(), user.end());
    files.index = staleIndex();
    if (board.withEmail) {
        for (std::size_t i = 0; i < board.mailNumbers.size(); ++i) {
            const Bytes mail =
                mailRecord(board.mailNumbers[i], board.seed + static_cast<std::uint32_t>(i));
            files.email.insert(files.email.end(), mail.begin(), mail.end());
        }
        files.email.insert(files.email.end(), board.mailTail.begin(), board.mailTail.end());
    }
    return files;
}

// Starting from the original files keeps EMAIL's patterned bytes and its partial tail as they
// were; only the mail numbers are changed in it.
BoardFiles packedFiles(const Board& board) {
    BoardFiles files = originalFiles(board);
    files.users.clear();
    files.index.clear();
    // Maps old user numbers to new ones, with -1 for a dropped user. If user 2 of 4 is deleted, it
    // ends as 0, 1, -1, 2, 3.
    std::vector<int> newNumberOf(board.users.size(), -1);
    int kept = 0;
    for (std::size_t i = 0; i < board.users.size(); ++i) {
        const Bytes& user = board.users[i];
        // Record 0 stays whatever its handle length, so it keeps number 0 and the first kept user
        // after it becomes 1.
        if (i != 0 && user[0] == 0)
            continue;
        newNumberOf[i] = kept++;
        files.users.insert(files.users.end(), user.begin(), user.end());
        files.index.insert(files.index.end(), user.begin(), user.begin() + kIndexSize);
    }
    for (std::size_t r = 0; board.withEmail && r < board.mailNumbers.size(); ++r) {
        // With user 2 of 4 deleted, mail for 3 goes to 2 and mail for 2 goes to 0, while 0, -5 and
        // 9 stay as they are.
        const int number = board.mailNumbers[r];
        // A dropped user's mail goes to no user (0); a number no user has stays.
        if (number >= 1 && static_cast<std::size_t>(number) < board.users.size())
            writeInt16(files.email, r * kMailSize + kMailNumberOffset,
                       static_cast<std::int16_t>(
                           std::max(newNumberOf[static_cast<std::size_t>(number)], 0)));
    }
    return files;
}

void writeBoard(const TempFolder& folder, const Board& board) {
    writeBoard(folder, board, originalFiles(board));
}

void writeBoard(const TempFolder& folder, const Board& board, const BoardFiles& files) {
    if (!board.userFolder.empty())
        folder.makeFolder(board.userFolder);
    if (!board.mailFolder.empty())
        folder.makeFolder(board.mailFolder);
    folder.write(usersName(board), files.users);
    folder.write(indexName(board), files.index);
    // Without email no EMAIL is written, and one already in the folder is left there.
    if (board.withEmail)
        folder.write(emailName(board), files.email);
    ConfigRecord config;
    // With no mail folder the preset's own email directory stands. Otherwise it is replaced by the
    // code page 437 name with a closing backslash, the same spelling boardJournal records.
    presetConfig(config);
    if (!board.mailFolder.empty())
        writeCountedString(config.bytes, ConfigRecord::kEmailDirOffset, 100,
                           boardSpelling(board.mailFolder) + "\\");
    folder.write("CONFIG.BBS", Bytes(config.bytes.begin(), config.bytes.end()));
}

// A missing file reads as empty, so comparing the result cannot tell a lost file from one of no
// bytes. EMAIL is not looked at when the board has none.
BoardFiles readBoard(const TempFolder& folder, const Board& board) {
    BoardFiles files;
    files.users = folder.read(usersName(board));
    files.index = folder.read(indexName(board));
    if (board.withEmail)
        files.email = folder.read(emailName(board));
    return files;
}

namespace {

Fingerprint printOf(const Bytes& bytes, FingerprintScheme scheme) {
    FingerprintBuilder builder(scheme);
    builder.add(bytes);
    return builder.fingerprint();
}

} // namespace

// Each entry pairs a file's fingerprint before packing with the one after it, which tells a file
// still to be replaced from one already done.
Journal boardJournal(const Board& board, FingerprintScheme scheme) {
    const BoardFiles original = originalFiles(board);
    const BoardFiles packed = packedFiles(board);
    const auto print = [scheme](const Bytes& bytes) { return printOf(bytes, scheme); };
    Journal journal{board.mailFolder.empty() ? "" : boardSpelling(board.mailFolder) + "\\",
                    {{BoardFile::Users, print(original.users), print(packed.users)},
                     {BoardFile::UserIndex, print(original.index), print(packed.index)}},
                    scheme};
    if (board.withEmail)
        journal.entries.push_back({BoardFile::Email, print(original.email), print(packed.email)});
    return journal;
}

void writeHalfReplaced(const TempFolder& folder, const Board& board, FingerprintScheme scheme) {
    // The whole original board has to come first, since it writes USERS too and would undo the
    // packed one. USERS then has no temporary left, while USERINDX and EMAIL keep their old
    // contents beside their new ones.
    writeBoard(folder, board);
    const BoardFiles packed = packedFiles(board);
    folder.write(usersName(board), packed.users);
    folder.write(inFolder(board.userFolder, "USERINDX.TMP"), packed.index);
    if (board.withEmail)
        folder.write(inFolder(board.mailFolder, "EMAIL.TMP"), packed.email);
    // The journal lies with USERS even when EMAIL has a folder of its own.
    folder.write(inFolder(board.userFolder, "SLIMROLL.JNL"),
                 encodeJournal(boardJournal(board, scheme)));
}

std::vector<std::string> dialogueRows() {
    return {
        "",
        "SLIMROLL.EXE v1.1 - (c) 2026 The Morvalux maintainers",
        "",
        "   SLIMROLL will trim your user file and remove all deleted users.",
        "   The advantages to this are faster access times when calculating",
        "   file and message top 5 stats, deletion of msgs bases, etc.. You",
        "   should be aware that this will change a lot of your user's user",
        "   numbers. This version of SLIMROLL will adjust user email.",
        "",
        "Proceed to pack user file? (y/N)",
    };
}

// EMAIL's temporary and backup are looked for in the mail folder, the rest beside USERS.
std::vector<std::string> leftoverNames(const Board& board) {
    return {inFolder(board.userFolder, "USERS.TMP"),    inFolder(board.userFolder, "USERINDX.TMP"),
            inFolder(board.userFolder, "SLIMROLL.JNL"), inFolder(board.mailFolder, "EMAIL.TMP"),
            inFolder(board.userFolder, "USERS.SLB"),    inFolder(board.userFolder, "USERINDX.SLB"),
            inFolder(board.mailFolder, "EMAIL.SLB")};
}

// An empty answer means nothing was left behind; otherwise the names found show in a failed
// comparison.
std::vector<std::string> presentLeftovers(const TempFolder& folder, const Board& board) {
    std::vector<std::string> present;
    for (const std::string& name : leftoverNames(board))
        if (folder.exists(name))
            present.push_back(name);
    return present;
}

} // namespace mvx::test
