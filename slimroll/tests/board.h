// Test boards for SLIMROLL: USERS, USERINDX, EMAIL and CONFIG.BBS written into a scratch folder.
#pragma once

#include "replacement_journal.h"
#include "temp_folder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mvx::test {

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

// The screen rows from the top down to the confirmation prompt, as the
// operator sees them (trailing spaces removed).
std::vector<std::string> dialogueRows();

// Host names of temporaries, backups and the journal that must not survive a settled run.
std::vector<std::string> leftoverNames(const Board& board);
std::vector<std::string> presentLeftovers(const TempFolder& folder, const Board& board);

} // namespace mvx::test
