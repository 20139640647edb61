// UserRecord and UserIndexRecord: deletion, index records and clearing the read marks, byte for
// byte.
#include "temp_folder.h"
#include "user_record.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace mvx {
namespace {

// Checks the user record operations against records filled with seeded pattern bytes, so that a
// byte wrongly changed, dropped or consulted shows up. Each test overwrites just the bytes it is
// about, runs one operation and compares the result byte by byte with offsets written out as plain
// numbers.
UserRecord patterned(std::uint32_t seed) {
    UserRecord record;
    const test::Bytes bytes = test::patternBytes(UserRecord::kSize, seed);
    std::copy(bytes.begin(), bytes.end(), record.bytes.begin());
    return record;
}

TEST(UserRecord, OnlyAHandleOfLengthZeroMarksADeletedSlot) {
    struct Case {
        std::uint8_t length;
        bool deleted;
    };
    // Lengths 36 and 255 exceed the handle's 35 characters and must still count as a user in
    // place.
    for (const Case c :
         {Case{0, true}, Case{1, false}, Case{35, false}, Case{36, false}, Case{255, false}}) {
        SCOPED_TRACE(static_cast<int>(c.length));
        UserRecord record = patterned(c.length + 1u); // the other bytes hold data
        record.bytes[0] = c.length;
        EXPECT_EQ(isDeleted(record), c.deleted);
    }
}

TEST(UserRecord, IndexRecordIsTheFirst36BytesBeyondTheHandleLengthToo) {
    UserRecord record = patterned(11);
    record.bytes[0] = 3; // "abc" and 32 further bytes carried as they are
    const UserIndexRecord index = indexRecordOf(record);
    EXPECT_TRUE(std::equal(index.bytes.begin(), index.bytes.end(), record.bytes.begin()));
    record.bytes[0] = 0;
    EXPECT_EQ(indexRecordOf(record).bytes[0], 0);
}

TEST(UserRecord, ClearReadMarksZeroesExactlyTheNewscanFlagsAndLastReadPointers) {
    UserRecord record;
    // With every byte at 255, a zero can only come from clearReadMarks.
    record.bytes.fill(255);
    clearReadMarks(record);
    for (std::size_t i = 0; i < UserRecord::kSize; ++i) {
        // The ranges are spelled out instead of taken from UserRecord's constants, so a changed
        // constant fails here: 156 + 32 ends at 187, 588 + 512 at 1099.
        const bool mark = (i >= 156 && i <= 187) || (i >= 588 && i <= 1099);
        ASSERT_EQ(record.bytes[i], mark ? 0 : 255) << "byte " << i;
    }
    // Any other contents: only the marks change.
    const UserRecord before = patterned(5);
    UserRecord after = before;
    clearReadMarks(after);
    for (std::size_t i = 0; i < UserRecord::kSize; ++i) {
        const bool mark = (i >= 156 && i <= 187) || (i >= 588 && i <= 1099);
        ASSERT_EQ(after.bytes[i], mark ? 0 : before.bytes[i]) << "byte " << i;
    }
}

} // namespace
} // namespace mvx
