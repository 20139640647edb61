// Sample boards: a full set of data files, made deterministically from a seed and a size.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace mvx::board {

inline constexpr int kSections = 5;
inline constexpr int kMaxUsers = 32767;
inline constexpr int kMaxMails = 32767;
inline constexpr int kMaxAreas = 32767;
inline constexpr int kMaxFiles = 100000;

struct BoardPlan {
    std::uint64_t seed = 1;
    int users = 40;                 // records 1..users of USERS; record 0 comes on top
    double deletedFraction = 0.15;  // share of users 1..users whose slot is deleted
    int mails = -1;                 // EMAIL records; negative: three per user
    int sections = kSections;       // AREADIR.1 to AREADIR.sections are written
    int areasPerSection = 6;        // records of each AREADIR.n
    int filesPerArea = 12;          // records of each file list
    std::int16_t uploadFactor = 10; // CONFIG.BBS uploadFactor
    std::string areaListDir;        // CONFIG.BBS areaListDir, a DOS-style prefix
    std::string emailDir;           // CONFIG.BBS emailDir, a DOS-style prefix
    std::array<std::string, kSections> sectionNames{"Utilities", "Games", "Graphics & Sound",
                                                    "Text Files", "Programming"};
    int configBytes = 5633; // CONFIG.BBS is cut to this length
};

// Exactly how many of the users get a deleted slot.
int deletedCount(const BoardPlan& plan);
// The number of EMAIL records the board description asks for.
int mailCount(const BoardPlan& plan);

// False with a message for a plan the maker cannot make whole: a size out of
// the formats' range, or a folder on a drive letter that is not mapped. (A
// text longer than its field in CONFIG.BBS is cut to it.)
bool checkPlan(const BoardPlan& plan, std::string& error);

// Writes the board into folder (created when missing), after checkPlan. Files that the board
// keeps in other folders (areaListDir, emailDir) go where a tool started in
// folder would look for them: relative prefixes below folder, drive letters
// through MORVALUX_DRIVE_X. False with a message when something fails.
bool makeBoard(const BoardPlan& plan, const std::string& folder, std::string& error);

// The host path at which a tool started in folder finds the DOS-style name;
// empty when the name has an unmapped drive letter.
std::string hostPathOnBoard(const std::string& folder, const std::string& dosName);

// The cost that the file-cost tool gives a file: size / (1000 * factor),
// rounded half away from zero (factor at least 1).
std::int32_t expectedCost(std::int32_t size, std::int16_t factor);

} // namespace mvx::board
