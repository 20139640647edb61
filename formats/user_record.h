// UserRecord and UserIndexRecord: the layouts of USERS and USERINDX as far as the tools use them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace mvx {

struct UserRecord {
    static constexpr std::size_t kSize = 2273;
    static constexpr std::size_t kHandleOffset = 0;
    static constexpr std::size_t kHandleCapacity = 35;
    static constexpr std::size_t kHandleBytes = 36; // length byte and 35 characters
    static constexpr std::size_t kNewscanSkipOffset = 156;
    static constexpr std::size_t kNewscanSkipBytes = 32;
    static constexpr std::size_t kLastReadOffset = 588;
    static constexpr std::size_t kLastReadEntries = 256;
    static constexpr std::size_t kLastReadBytes = kLastReadEntries * 2;

    std::array<std::uint8_t, kSize> bytes{};
};

struct UserIndexRecord {
    static constexpr std::size_t kSize = 36;
    std::array<std::uint8_t, kSize> bytes{};
};

static_assert(UserRecord::kHandleOffset + UserRecord::kHandleBytes == 36);
static_assert(UserRecord::kNewscanSkipOffset == 36 + 120);
static_assert(UserRecord::kNewscanSkipOffset + UserRecord::kNewscanSkipBytes + 400 ==
              UserRecord::kLastReadOffset);
static_assert(UserRecord::kLastReadOffset + UserRecord::kLastReadBytes + 1173 == UserRecord::kSize);
static_assert(UserIndexRecord::kSize == UserRecord::kHandleBytes);

// The names every tool asks for the user file and its index, so that all of
// them find the same entry among spellings that differ only in case.
inline constexpr const char* kUsersFileName = "USERS";
inline constexpr const char* kUserIndexFileName = "USERINDX";

// The most records a USERS may hold: the tools count users and show their
// numbers in 32 bits, so a larger USERS is refused before anything changes.
inline constexpr std::uint64_t kMostUserRecords = 2147483647;

// A slot whose handle has length 0 is a deleted user's.
bool isDeleted(const UserRecord& record);

// The index record: the user record's first 36 bytes, as they stand.
UserIndexRecord indexRecordOf(const UserRecord& record);

// All 256 last-read pointers and all 32 newscan-skip bytes to 0; nothing else.
void clearReadMarks(UserRecord& record);

} // namespace mvx
