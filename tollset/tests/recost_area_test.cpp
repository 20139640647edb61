// The re-costing pass over real file lists: costs set, everything else and the length kept.
#include "dos_error.h"
#include "file_cost.h"
#include "io_status.h"
#include "system_calls.h"
#include "test_board.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <gtest/gtest.h>

namespace mvx {
namespace {

using test::Bytes;
using test::costAt;
using test::FileEntry;
using test::fileListBytes;
using test::TempFolder;

class RecostArea : public testing::Test {
protected:
    // The status is global and stays latched until taken. A code left by another test would make
    // recostArea skip its list.
    void SetUp() override { takeIoStatus(); }
    void TearDown() override {
        // A test that swaps an entry of the system table may stop early, so the real one is put
        // back here as well.
        sys::restoreRealTable();
        sys::disarmFault();
        takeIoStatus();
    }

    // Every byte but the cost fields of whole records must be as it was.
    static void expectOnlyCostsChanged(const Bytes& before, const Bytes& after) {
        // The comparisons below walk the second buffer over the first one's range, so unequal
        // lengths must stop here. The assertion leaves only this helper, not the calling test.
        ASSERT_EQ(after.size(), before.size());
        const auto same = [&](std::size_t from, std::size_t to) {
            return std::equal(before.begin() + static_cast<std::ptrdiff_t>(from),
                              before.begin() + static_cast<std::ptrdiff_t>(to),
                              after.begin() + static_cast<std::ptrdiff_t>(from));
        };
        std::size_t start = 0;
        for (; start + FileRecord::kSize <= before.size(); start += FileRecord::kSize) {
            const std::size_t cost = start + FileRecord::kCostOffset;
            // Compares the bytes on both sides of the two-byte cost field.
            if (!same(start, cost) || !same(cost + 2, start + FileRecord::kSize)) {
                ADD_FAILURE() << "record " << start / FileRecord::kSize
                              << " changed beyond its cost";
                return;
            }
        }
        // The loop leaves start just past the last whole record. If nothing is left over, the
        // range is empty and counts as the same.
        EXPECT_TRUE(same(start, before.size())) << "the partial last record changed";
    }

    TempFolder folder;
};

TEST_F(RecostArea, SetsEveryCostAndKeepsEveryOtherByte) {
    const Bytes before = fileListBytes({{0, 7}, {1500, 0}, {2500, 0}, {5000, 5}, {-1500, 9}});
    folder.write("Area1.1", before);
    recostArea("Area1.1", 1);
    EXPECT_EQ(IoStatus, 0);
    const Bytes after = folder.read("Area1.1");
    expectOnlyCostsChanged(before, after);
    // At factor 1 the cost is (2 * size + 1000) / 2000 rounded down, so halves go away from zero:
    // 1500 gives 4000 / 2000 = 2, 2500 gives 3, and -1500 gives -2. The old costs play no part.
    const std::int16_t expected[] = {0, 2, 3, 5, -2};
    for (std::size_t r = 0; r < 5; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(costAt(after, r), expected[r]);
    }
}

TEST_F(RecostArea, UsesTheUploadFactor) {
    // Factor 10 puts the first half at 15000: (30000 + 10000) / 20000 = 2, while 14999 gives 39998
    // / 20000 = 1.
    folder.write("Area2.3", fileListBytes({{14999, 0}, {15000, 0}, {100000, 99}}));
    recostArea("Area2.3", 10);
    const Bytes after = folder.read("Area2.3");
    EXPECT_EQ(costAt(after, 0), 1);
    EXPECT_EQ(costAt(after, 1), 2);
    EXPECT_EQ(costAt(after, 2), 10);
}

TEST_F(RecostArea, SecondRunChangesNothing) {
    // The last two go past what 16 bits hold: 32767500 rounds to 32768 and -40000000 to -40000, so
    // both are clamped to the nearest limit.
    folder.write("Area1.1", fileListBytes({{123456, 3}, {999, 0}, {32767500, 0}, {-40000000, 0}}));
    recostArea("Area1.1", 1);
    const Bytes once = folder.read("Area1.1");
    EXPECT_EQ(costAt(once, 2), 32767);
    EXPECT_EQ(costAt(once, 3), -32768);
    recostArea("Area1.1", 1);
    // The cost depends on the size alone, which the pass leaves untouched, so a second pass writes
    // the same values.
    EXPECT_EQ(folder.read("Area1.1"), once);
    EXPECT_EQ(IoStatus, 0);
}

TEST_F(RecostArea, FindsTheListWhateverTheCaseOnDisk) {
    folder.write("AREA12.3", fileListBytes({{3000, 0}}));
    recostArea("Area12.3", 1);
    EXPECT_EQ(costAt(folder.read("AREA12.3"), 0), 3);
    // One entry under its old name shows that the list was neither renamed nor joined by a second
    // file.
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"AREA12.3"});
}

TEST_F(RecostArea, EmptyListStaysEmpty) {
    folder.write("Area1.1", {});
    // The end test comes before the first read, so no short read is latched.
    recostArea("Area1.1", 1);
    EXPECT_EQ(IoStatus, 0);
    EXPECT_TRUE(folder.read("Area1.1").empty());
}

TEST_F(RecostArea, MissingOrReadOnlyListIsSkippedAndStatusCleared) {
    recostArea("Area1.1", 1);
    EXPECT_EQ(IoStatus, 0);
    // Opening a missing list must not create it.
    EXPECT_TRUE(folder.entries().empty());

    const Bytes before = fileListBytes({{5000, 0}});
    folder.write("Area2.1", before);
    folder.makeReadOnly("Area2.1");
    recostArea("Area2.1", 1);
    EXPECT_EQ(IoStatus, 0);
    EXPECT_EQ(folder.read("Area2.1"), before);
}

TEST_F(RecostArea, EarlierLatchedCodeSkipsTheList) {
    const Bytes before = fileListBytes({{5000, 0}});
    folder.write("Area1.1", before);
    // recostArea checks the status once, after the open, and cannot tell this older code from a
    // failed open. It therefore returns before reading a record.
    latchIoStatus(dos::kShortRead);
    recostArea("Area1.1", 1);
    EXPECT_EQ(IoStatus, 0); // taken by the status read after the open
    EXPECT_EQ(folder.read("Area1.1"), before);
}

TEST_F(RecostArea, PartialLastRecordIsLeftAsItIs) {
    Bytes before = fileListBytes({{1500, 0}, {2500, 0}});
    const Bytes tail = test::fileRecordBytes(9000, 4, 99);
    // The cut record still holds a size of 9000, which would cost 9. Finding 4 afterwards proves
    // it was not written back.
    before.insert(before.end(), tail.begin(), tail.begin() + 150); // cost and size included
    folder.write("Area1.1", before);
    recostArea("Area1.1", 1);
    const Bytes after = folder.read("Area1.1");
    expectOnlyCostsChanged(before, after);
    EXPECT_EQ(costAt(after, 0), 2);
    EXPECT_EQ(costAt(after, 1), 3);
    EXPECT_EQ(costAt(after, 2), 4);
    // The short read stays latched, as every failure after the open does.
    EXPECT_EQ(IoStatus, dos::kShortRead);
}

// Counts from 1. The table takes a plain function, so the replacement keeps its state in globals,
// and a test must reset readsSeen before its run.
int failingRead = 0;
int readsSeen = 0;
sys::HostError readFailingOnce(sys::FileHandle handle, void* buffer, std::size_t count,
                               sys::FileOffset offset, std::size_t& got) {
    if (++readsSeen == failingRead)
        return sys::errorFromName("EIO");
    return sys::realTable().readAt(handle, buffer, count, offset, got);
}

TEST_F(RecostArea, RecordWhoseReadFailedIsNotWrittenBack) {
    const Bytes before = fileListBytes({{1500, 0}, {2500, 0}, {3500, 0}});
    folder.write("Area1.1", before);
    // Each record takes one read, so the second read is that of record 1, whose cost would have
    // become 3.
    failingRead = 2;
    readsSeen = 0;
    sys::table().readAt = readFailingOnce;
    recostArea("Area1.1", 1);
    sys::restoreRealTable();
    const Bytes after = folder.read("Area1.1");
    expectOnlyCostsChanged(before, after);
    EXPECT_EQ(costAt(after, 0), 2);
    EXPECT_EQ(costAt(after, 1), 0);
    EXPECT_EQ(costAt(after, 2), 4);
    // The good read of the third record does not clear the code: readWhole latches an earlier one
    // again when its own read succeeds.
    EXPECT_EQ(IoStatus, dos::kGeneralFailure);
}

int writesSeen = 0;
sys::HostError firstWriteFindsDiskFull(sys::FileHandle handle, const void* buffer,
                                       std::size_t count, sys::FileOffset offset,
                                       std::size_t& put) {
    if (++writesSeen == 1)
        return sys::errorFromName("ENOSPC");
    return sys::realTable().writeAt(handle, buffer, count, offset, put);
}

// The first record keeps its old cost of 0, while the later ones are still read and written.
TEST_F(RecostArea, WriteFailureStaysLatchedAndThePassGoesOn) {
    folder.write("Area1.1", fileListBytes({{1500, 0}, {2500, 0}, {3500, 0}}));
    writesSeen = 0;
    sys::table().writeAt = firstWriteFindsDiskFull;
    recostArea("Area1.1", 1);
    sys::restoreRealTable();
    const Bytes after = folder.read("Area1.1");
    EXPECT_EQ(costAt(after, 0), 0);
    EXPECT_EQ(costAt(after, 1), 3);
    EXPECT_EQ(costAt(after, 2), 4);
    EXPECT_NE(IoStatus, 0);
}

TEST_F(RecostArea, EachRecordCostsAFewSystemRequests) {
    auto callsFor = [&](std::size_t records) {
        folder.write("Area1.1", fileListBytes(std::vector<FileEntry>(records, {2000, 0})));
        // Reset after the list is written, so that only the pass itself is counted.
        sys::resetCallCounts();
        recostArea("Area1.1", 1);
        return sys::callCount();
    };
    const std::uint64_t small = callsFor(10);
    // Subtracting the two runs cancels the fixed requests, such as those for open and close, and
    // leaves the cost of 100 more records.
    const std::uint64_t large = callsFor(110);
    // A read, a write and the end test: the seeks cost no request.
    EXPECT_EQ(large - small, 3u * 100u);
}

TEST_F(RecostArea, ListsBeyond32768RecordsKeepCorrectRecordNumbers) {
    constexpr std::size_t kRecords = 32770;
    Bytes before(kRecords * FileRecord::kSize, 0x5A);
    for (std::size_t r = 0; r < kRecords; ++r) {
        // Sizes of r * 1000 at factor 1 cost exactly r, so a cost tells which record it was worked
        // out for. The largest, 32769000, fits in 32 bits.
        writeInt32(before, r * FileRecord::kSize + FileRecord::kSizeOffset,
                   static_cast<std::int32_t>(r * 1000));
        writeInt16(before, r * FileRecord::kSize + FileRecord::kCostOffset, 0);
    }
    folder.write("Area1.1", before);
    recostArea("Area1.1", 1);
    EXPECT_EQ(IoStatus, 0);
    // Read in one piece: byte-wise stream reading of 8 MB is slow under the sanitizers.
    Bytes after(before.size() + 1);
    std::ifstream in(folder.pathOf("Area1.1"), std::ios::binary);
    // The buffer is one byte longer than the list, so a file that grew would give a greater count
    // and fail the length check.
    in.read(reinterpret_cast<char*>(after.data()), static_cast<std::streamsize>(after.size()));
    after.resize(static_cast<std::size_t>(in.gcount()));
    expectOnlyCostsChanged(before, after);
    // These sit on both sides of the 16-bit limit. Costs from record 32768 on are clamped to
    // 32767; a counter that wrapped would have left them at 0.
    for (std::size_t r : {std::size_t{0}, std::size_t{32767}, std::size_t{32768}, kRecords - 1}) {
        SCOPED_TRACE(r);
        EXPECT_EQ(costAt(after, r), static_cast<std::int16_t>(std::min<std::size_t>(r, 32767)));
    }
}

} // namespace
} // namespace mvx
