// Test boards: whole ones made by the board maker, and ones built byte by byte for the case at
// hand.
#pragma once

#include "board_maker.h"
#include "byte_fields.h"
#include "config_record.h"
#include "file_records.h"
#include "replacement_journal.h"
#include "temp_folder.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mvx::test {

// A whole board as the board maker makes it from plan, in folder; when the maker fails, the test
// fails with its message and the answer is false.
bool makeTestBoard(const board::BoardPlan& plan, const std::string& folder);

// File lists, area lists and CONFIG.BBS, record by record.

// A file record with every byte patterned, then the size and cost set.
Bytes fileRecordBytes(std::int32_t size, std::int16_t cost, std::uint32_t seed);

struct FileEntry {
    std::int32_t size;
    std::int16_t cost;
};

Bytes fileListBytes(const std::vector<FileEntry>& files, std::uint32_t seed = 1);
std::int16_t costAt(const Bytes& list, std::size_t record);

// An area record: patterned board bytes behind the counted name.
Bytes areaRecordBytes(const std::string& name, std::uint32_t seed = 7);
Bytes areaListBytes(const std::vector<std::string>& names);

struct BoardConfig {
    std::int16_t uploadFactor = 1;
    std::string areaListDir;
    std::vector<std::string> sectionNames = {"Uploads", "Games", "Utilities", "Text", "Misc"};
};

// A whole CONFIG.BBS record, patterned where the tools do not look.
Bytes configBytes(const BoardConfig& board);

// The board of TOLLSET's full run: section 1 lists two areas, section 3 one, the others none.
// The file lists are left to the test.
void writeFullRunBoard(TempFolder& folder);

// Rows 1 to 16 after TOLLSET's full run, answered "y". The header's square stands as the
// screen holds it: a code page 437 byte in memory, UTF-8 on a terminal.
std::vector<std::string> fullRunRows(std::string_view square);

// USERS, USERINDX, EMAIL and CONFIG.BBS, for the user-file packer.

struct Board {
    std::vector<Bytes> users;              // record 0 first; a handle length 0 is a deleted slot
    std::vector<std::int16_t> mailNumbers; // one EMAIL record each
    Bytes mailTail;                        // a partial record behind them
    bool withEmail = true;
    std::string userFolder; // host folder of USERS and USERINDX ("" for here)
    std::string mailFolder; // host folder of EMAIL ("" for here)
    std::uint32_t seed = 1;
};

struct BoardFiles {
    Bytes users;
    Bytes index;
    Bytes email;
    bool operator==(const BoardFiles&) const = default;
};

// A user record of patterned bytes with the given handle length.
Bytes userRecord(std::uint8_t handleLength, std::uint32_t seed);
Bytes mailRecord(std::int16_t number, std::uint32_t seed);

// A random board: `users` records after record 0, about a quarter deleted;
// mail numbers of kept and deleted users, of no user, negative ones.
Board randomBoard(std::uint32_t seed, std::size_t users, std::size_t mails);

// Writes the board, a stale USERINDX and a CONFIG.BBS whose emailDir names
// the mail folder. The DOS directory argument for userFolder is userFolder.
void writeBoard(const TempFolder& folder, const Board& board);
// The same with the board's files already worked out (originalFiles).
void writeBoard(const TempFolder& folder, const Board& board, const BoardFiles& files);

// A host folder (UTF-8) as CONFIG.BBS and a typed argument name it: in code page 437.
std::string boardSpelling(const std::string& hostFolder);

std::string usersName(const Board& board);
std::string indexName(const Board& board);
std::string emailName(const Board& board);

BoardFiles readBoard(const TempFolder& folder, const Board& board);
BoardFiles originalFiles(const Board& board);
// What a complete packing run gives, worked out independently of the tool.
BoardFiles packedFiles(const Board& board);

// The journal a run packing this board writes at its commit point.
Journal boardJournal(const Board& board, FingerprintScheme scheme = FingerprintScheme::FourLanes);

// The board as a run killed after the commit point and after its first
// rename leaves it: USERS new, USERINDX and EMAIL still to replace.
void writeHalfReplaced(const TempFolder& folder, const Board& board,
                       FingerprintScheme scheme = FingerprintScheme::FourLanes);

// SLIMROLL's screen rows from the top down to the confirmation prompt, as
// the operator sees them (trailing spaces removed).
std::vector<std::string> dialogueRows();

// Host names of temporaries, backups and the journal that must not survive a settled run.
std::vector<std::string> leftoverNames(const Board& board);
std::vector<std::string> presentLeftovers(const TempFolder& folder, const Board& board);

} // namespace mvx::test
