// renumberEmail's full passes, and the one-pass map checked against them on random boards.
#include "email_renumber.h"
#include "io_status.h"
#include "mail_map.h"
#include "record_file.h"
#include "system_calls.h"
#include "temp_folder.h"
#include "test_board.h"

#include <gtest/gtest.h>

#include <random>

namespace mvx::slimroll {
namespace {

using test::Bytes;
using test::mailRecord;
using test::TempFolder;

Bytes mailFile(const std::vector<std::int16_t>& numbers, const Bytes& tail = {}) {
    Bytes bytes;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const Bytes record = mailRecord(numbers[i], static_cast<std::uint32_t>(i));
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

// Runs renumberEmail on a file holding before; answers the file and the
// number of writes the pass made.
Bytes renumbered(const TempFolder& folder, const Bytes& before, std::int16_t oldNumber,
                 std::int16_t newNumber, std::uint64_t& writes) {
    folder.write("EMAIL", before);
    RecordFile email;
    email.setName("EMAIL");
    email.openExisting(84);
    sys::resetCallCounts();
    renumberEmail(email, oldNumber, newNumber);
    writes = sys::callCount(sys::Call::Write);
    email.close();
    EXPECT_EQ(takeIoStatus(), 0);
    return folder.read("EMAIL");
}

TEST(RenumberEmail, PassCases) {
    TempFolder folder;
    struct Case {
        const char* name;
        std::vector<std::int16_t> numbers;
        Bytes tail;
        std::int16_t oldNumber, newNumber;
        std::vector<std::int16_t> expected;
    };
    const std::vector<Case> cases = {
        {"empty file", {}, {}, 4, 3, {}},
        {"no record carries it", {1, 2, 5}, {}, 4, 3, {1, 2, 5}},
        {"several carry it", {4, 1, 4, 7, 4}, {}, 4, 3, {3, 1, 3, 7, 3}},
        {"equal numbers", {4, 4, 2}, {}, 4, 4, {4, 4, 2}},
        {"partial trailing record", {2, 4}, test::patternBytes(30, 5), 4, 1, {2, 1}},
        {"negative numbers compare as 16 bits", {-3, 3, -3}, {}, -3, 2, {2, 3, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint64_t writes = 0;
        const Bytes after =
            renumbered(folder, mailFile(c.numbers, c.tail), c.oldNumber, c.newNumber, writes);
        EXPECT_EQ(after, mailFile(c.expected, c.tail)); // every other byte as it was
        const auto matches = std::count(c.numbers.begin(), c.numbers.end(), c.oldNumber);
        EXPECT_EQ(writes, static_cast<std::uint64_t>(matches)); // only matches are written
    }
}

TEST(MailNumberMap, KeptUsersMoveDroppedUsersGoToNoUserOthersStay) {
    MailNumberMap map;
    map.record(5, 3);
    map.record(32767, 4);
    map.record(32768, 5); // no mail can name this user
    map.drop(3);
    map.drop(32768); // nor this one
    EXPECT_EQ(map.apply(5), 3);
    EXPECT_EQ(map.apply(32767), 4);
    EXPECT_EQ(map.apply(3), 0);
    EXPECT_TRUE(map.dropped(3));
    EXPECT_FALSE(map.dropped(5));
    EXPECT_FALSE(map.dropped(0));
    EXPECT_EQ(map.apply(4), 4); // past the users the pack saw, or no user at all
    EXPECT_EQ(map.apply(0), 0);
    EXPECT_EQ(map.apply(-32768), -32768);
    EXPECT_EQ(map.apply(-1), -1);
}

// The per-user passes in the order of the old numbers, as the packer would
// make them, against the one pass through the map.
TEST(MailNumberMap, OnePassEqualsPerUserPassesOnRandomBoards) {
    TempFolder folder;
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const test::Board board = test::randomBoard(seed, random() % 40, random() % 50);
        const Bytes before = test::originalFiles(board).email;
        folder.write("EMAIL", before);
        folder.write("PERUSER", before);

        RecordFile perUser;
        perUser.setName("PERUSER");
        perUser.openExisting(84);
        MailNumberMap map;
        std::int16_t newNumber = 0;
        for (std::size_t old = 1; old < board.users.size(); ++old) {
            if (board.users[old][0] == 0) {
                // A dropped user's mail goes to no user.
                renumberEmail(perUser, static_cast<std::int16_t>(old), 0);
                map.drop(static_cast<std::int32_t>(old));
                continue;
            }
            ++newNumber;
            renumberEmail(perUser, static_cast<std::int16_t>(old), newNumber);
            map.record(static_cast<std::int32_t>(old), newNumber);
        }
        perUser.close();

        RecordFile from, to;
        from.setName("EMAIL");
        from.openExisting(84);
        to.setName("EMAIL.TMP");
        to.create(84);
        program::StepFailure failure;
        EXPECT_TRUE(copyRenumbered(from, "EMAIL", to, "EMAIL.TMP", map, failure));
        to.close();
        from.close();
        ASSERT_EQ(takeIoStatus(), 0);

        const Bytes mapped = folder.read("EMAIL.TMP");
        EXPECT_EQ(mapped.size(), before.size());
        EXPECT_EQ(mapped, folder.read("PERUSER"));
        EXPECT_EQ(mapped, test::packedFiles(board).email);
        EXPECT_EQ(folder.read("EMAIL"), before); // the original is only read
    }
}

TEST(MailNumberMap, CopyReportsTheFailingFile) {
    TempFolder folder;
    folder.write("EMAIL", mailFile({1, 2, 3}));
    RecordFile from, to;
    from.setName("EMAIL");
    from.openExisting(84);
    to.setName("EMAIL.TMP");
    to.create(84);
    sys::resetCallCounts();
    // The first write fails as a full disk does.
    sys::armFault({sys::FaultMode::FailOnce, 3, sys::errorFromName("ENOSPC")});
    program::StepFailure failure;
    const bool copied = copyRenumbered(from, "EMAIL", to, "EMAIL.TMP", MailNumberMap{}, failure);
    sys::disarmFault();
    EXPECT_FALSE(copied);
    EXPECT_EQ(failure.verb, "write");
    EXPECT_EQ(failure.file, "EMAIL.TMP");
    EXPECT_EQ(failure.code, 101);
    to.close();
    from.close();
    takeIoStatus();
}

} // namespace
} // namespace mvx::slimroll
