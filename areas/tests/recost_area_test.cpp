// The re-costing pass over real file lists: costs set, everything else and the length kept.
#include "dos_error.h"
#include "file_cost.h"
#include "io_status.h"
#include "system_calls.h"
#include "test_board.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mvx {
namespace {

using test::Bytes;
using test::costAt;
using test::FileEntry;
using test::fileListBytes;
using test::TempFolder;

// The writing mode that most tests pass; the comparison of look and run builds its own.
const ListAccess kRun = ListAccess::recosting();

class RecostArea : public testing::Test {
protected:
    // Taking the status also clears it. A code left by an earlier test would make recostArea skip
    // its list.
    void SetUp() override { takeIoStatus(); }
    void TearDown() override {
        // Done here as well as in the tests, so a test that ends early cannot leave its replaced
        // calls to the next one.
        sys::restoreRealTable();
        sys::disarmFault();
        takeIoStatus();
    }

    // Every byte but the cost fields of whole records must be as it was.
    static void expectOnlyCostsChanged(const Bytes& before, const Bytes& after) {
        // The comparisons below index both buffers by the offsets of the first, so unequal lengths
        // must end the check here. ASSERT leaves only this helper, not the calling test.
        ASSERT_EQ(after.size(), before.size());
        const auto same = [&](std::size_t from, std::size_t to) {
            return std::equal(before.begin() + static_cast<std::ptrdiff_t>(from),
                              before.begin() + static_cast<std::ptrdiff_t>(to),
                              after.begin() + static_cast<std::ptrdiff_t>(from));
        };
        std::size_t start = 0;
        for (; start + FileRecord::kSize <= before.size(); start += FileRecord::kSize) {
            // The cost is two bytes wide; the bytes before it and after it are compared as two
            // separate ranges.
            const std::size_t cost = start + FileRecord::kCostOffset;
            if (!same(start, cost) || !same(cost + 2, start + FileRecord::kSize)) {
                ADD_FAILURE() << "record " << start / FileRecord::kSize
                              << " changed beyond its cost";
                return;
            }
        }
        // The loop leaves start just past the last whole record. With no partial record the range
        // is empty and the check holds.
        EXPECT_TRUE(same(start, before.size())) << "the partial last record changed";
    }

    // Tests pass recostArea a bare name such as Area1.1 and expect it to be found in this folder.
    TempFolder folder;
};

TEST_F(RecostArea, SetsEveryCostAndKeepsEveryOtherByte) {
    // Each pair is a size and the cost stored before the pass. The 7 and the 9 are stale values to
    // be replaced, while the 5 is already right.
    const Bytes before = fileListBytes({{0, 7}, {1500, 0}, {2500, 0}, {5000, 5}, {-1500, 9}});
    folder.write("Area1.1", before);
    recostArea("Area1.1", 1, kRun);
    EXPECT_EQ(IoStatus, 0);
    const Bytes after = folder.read("Area1.1");
    expectOnlyCostsChanged(before, after);
    const std::int16_t expected[] = {0, 2, 3, 5, -2};
    for (std::size_t r = 0; r < 5; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(costAt(after, r), expected[r]);
    }
}

TEST_F(RecostArea, UsesTheUploadFactor) {
    folder.write("Area2.3", fileListBytes({{14999, 0}, {15000, 0}, {100000, 99}}));
    // Factor 10 makes a point worth 10000 bytes, so 14999 gives 1 and 15000, at 1.5, gives 2.
    recostArea("Area2.3", 10, kRun);
    const Bytes after = folder.read("Area2.3");
    EXPECT_EQ(costAt(after, 0), 1);
    EXPECT_EQ(costAt(after, 1), 2);
    EXPECT_EQ(costAt(after, 2), 10);
}

// The costs must depend on size and factor alone, not on the cost already stored. Sizes past both
// 16-bit limits are included: -40000000 would be -40000 points and is held at -32768.
TEST_F(RecostArea, SecondRunChangesNothing) {
    folder.write("Area1.1", fileListBytes({{123456, 3}, {999, 0}, {32767500, 0}, {-40000000, 0}}));
    recostArea("Area1.1", 1, kRun);
    const Bytes once = folder.read("Area1.1");
    EXPECT_EQ(costAt(once, 2), 32767);
    EXPECT_EQ(costAt(once, 3), -32768);
    recostArea("Area1.1", 1, kRun);
    EXPECT_EQ(folder.read("Area1.1"), once);
    EXPECT_EQ(IoStatus, 0);
}

TEST_F(RecostArea, FindsTheListWhateverTheCaseOnDisk) {
    folder.write("AREA12.3", fileListBytes({{3000, 0}}));
    recostArea("Area12.3", 1, kRun);
    EXPECT_EQ(costAt(folder.read("AREA12.3"), 0), 3);
    // A single entry shows that no second list was created under the spelling asked for.
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"AREA12.3"});
}

TEST_F(RecostArea, EmptyListStaysEmpty) {
    folder.write("Area1.1", {});
    recostArea("Area1.1", 1, kRun);
    // Meeting the end at once is no short read, so nothing may be latched.
    EXPECT_EQ(IoStatus, 0);
    EXPECT_TRUE(folder.read("Area1.1").empty());
}

TEST_F(RecostArea, MissingOrReadOnlyListIsSkippedAndStatusCleared) {
    recostArea("Area1.1", 1, kRun);
    EXPECT_EQ(IoStatus, 0);
    // The pass opens existing lists only; it must not create the one it failed to find.
    EXPECT_TRUE(folder.entries().empty());

    const Bytes before = fileListBytes({{5000, 0}});
    folder.write("Area2.1", before);
    folder.makeReadOnly("Area2.1");
    recostArea("Area2.1", 1, kRun);
    EXPECT_EQ(IoStatus, 0);
    // A pass over this list would have set the cost to 5, so equal bytes show that it was skipped.
    EXPECT_EQ(folder.read("Area2.1"), before);
}

TEST_F(RecostArea, EarlierLatchedCodeSkipsTheList) {
    const Bytes before = fileListBytes({{5000, 0}});
    folder.write("Area1.1", before);
    // The code comes from before the call, yet it counts as a failed open: the status read after
    // the open cannot tell the two apart.
    latchIoStatus(dos::kShortRead);
    recostArea("Area1.1", 1, kRun);
    EXPECT_EQ(IoStatus, 0); // taken by the status read after the open
    EXPECT_EQ(folder.read("Area1.1"), before);
}

TEST_F(RecostArea, PartialLastRecordIsLeftAsItIs) {
    Bytes before = fileListBytes({{1500, 0}, {2500, 0}});
    const Bytes tail = test::fileRecordBytes(9000, 4, 99);
    // The 150 bytes reach past the cost at 111 and the size at 113, so the fragment could be
    // costed by mistake. Its size of 9000 would give 9, and the 4 checked below shows that it was
    // not.
    before.insert(before.end(), tail.begin(), tail.begin() + 150); // cost and size included
    folder.write("Area1.1", before);
    recostArea("Area1.1", 1, kRun);
    const Bytes after = folder.read("Area1.1");
    expectOnlyCostsChanged(before, after);
    EXPECT_EQ(costAt(after, 0), 2);
    EXPECT_EQ(costAt(after, 1), 3);
    EXPECT_EQ(costAt(after, 2), 4);
    // The short read stays latched, as every failure after the open does.
    EXPECT_EQ(IoStatus, dos::kShortRead);
}

// The replaced call is a plain function with no captures, so its state lives here and each test
// sets it before use. Reads count from 1, so 0 fails none.
int failingRead = 0;
int readsSeen = 0;
sys::HostError readFailingOnce(sys::FileHandle handle, void* buffer, std::size_t count,
                               sys::FileOffset offset, std::size_t& got) {
    // The counter moves on with every read, so only one call matches and later records are read
    // normally.
    if (++readsSeen == failingRead)
        return sys::errorFromName("EIO");
    return sys::realTable().readAt(handle, buffer, count, offset, got);
}

TEST_F(RecostArea, RecordWhoseReadFailedIsNotWrittenBack) {
    const Bytes before = fileListBytes({{1500, 0}, {2500, 0}, {3500, 0}});
    folder.write("Area1.1", before);
    // The second read is that of record 1. Its cost must stay 0: writing after a failed read would
    // put stale buffer contents over the record.
    failingRead = 2;
    readsSeen = 0;
    sys::table().readAt = readFailingOnce;
    recostArea("Area1.1", 1, kRun);
    sys::restoreRealTable();
    const Bytes after = folder.read("Area1.1");
    expectOnlyCostsChanged(before, after);
    EXPECT_EQ(costAt(after, 0), 2);
    EXPECT_EQ(costAt(after, 1), 0);
    // Record 2 is costed from its own 3500 bytes, 3.5 points rounded to 4, so the failed read did
    // not shift the records after it.
    EXPECT_EQ(costAt(after, 2), 4);
    EXPECT_EQ(IoStatus, dos::kGeneralFailure);
}

int writesSeen = 0;
sys::HostError firstWriteFindsDiskFull(sys::FileHandle handle, const void* buffer,
                                       std::size_t count, sys::FileOffset offset,
                                       std::size_t& put) {
    // Only the first write, that of record 0, is refused; the rest reach the real call.
    if (++writesSeen == 1)
        return sys::errorFromName("ENOSPC");
    return sys::realTable().writeAt(handle, buffer, count, offset, put);
}

TEST_F(RecostArea, WriteFailureStaysLatchedAndThePassGoesOn) {
    folder.write("Area1.1", fileListBytes({{1500, 0}, {2500, 0}, {3500, 0}}));
    writesSeen = 0;
    sys::table().writeAt = firstWriteFindsDiskFull;
    recostArea("Area1.1", 1, kRun);
    sys::restoreRealTable();
    const Bytes after = folder.read("Area1.1");
    EXPECT_EQ(costAt(after, 0), 0);
    EXPECT_EQ(costAt(after, 1), 3);
    EXPECT_EQ(costAt(after, 2), 4);
    // Later writes succeed, and their success must not clear the failure latched at record 0.
    EXPECT_NE(IoStatus, 0);
}

TEST_F(RecostArea, EachRecordCostsAFewSystemRequests) {
    auto callsFor = [&](std::size_t records) {
        folder.write("Area1.1", fileListBytes(std::vector<FileEntry>(records, {2000, 0})));
        // The counts restart after the list is written, so only the pass itself is measured.
        sys::resetCallCounts();
        recostArea("Area1.1", 1, kRun);
        return sys::callCount();
    };
    const std::uint64_t small = callsFor(10);
    // Subtracting the two passes cancels the fixed requests, such as opening and closing. What is
    // left belongs to the 100 extra records, 300 requests in all.
    const std::uint64_t large = callsFor(110);
    // A read, a write and the end test: the seeks cost no request.
    EXPECT_EQ(large - small, 3u * 100u);
}

TEST_F(RecostArea, ListsBeyond32768RecordsKeepCorrectRecordNumbers) {
    constexpr std::size_t kRecords = 32770;
    Bytes before(kRecords * FileRecord::kSize, 0x5A);
    // Each size is its record number times 1000, so at factor 1 the cost equals the record number,
    // up to the limit. A cost written to the wrong record would show. The largest size, 32769000,
    // fits in 32 bits.
    for (std::size_t r = 0; r < kRecords; ++r) {
        writeInt32(before, r * FileRecord::kSize + FileRecord::kSizeOffset,
                   static_cast<std::int32_t>(r * 1000));
        writeInt16(before, r * FileRecord::kSize + FileRecord::kCostOffset, 0);
    }
    folder.write("Area1.1", before);
    recostArea("Area1.1", 1, kRun);
    EXPECT_EQ(IoStatus, 0);
    // Read in one piece: byte-wise stream reading of 8 MB is slow under the sanitizers.
    Bytes after(before.size() + 1);
    std::ifstream in(folder.pathOf("Area1.1"), std::ios::binary);
    in.read(reinterpret_cast<char*>(after.data()), static_cast<std::streamsize>(after.size()));
    // The buffer has one spare byte, so a list that had grown would give a longer result and fail
    // the length check. Reaching the end early is expected; gcount tells what was read.
    after.resize(static_cast<std::size_t>(in.gcount()));
    expectOnlyCostsChanged(before, after);
    // These are the first record, the last number that fits in signed 16 bits, the first that does
    // not, and the last record. The final two both cost 32767.
    for (std::size_t r : {std::size_t{0}, std::size_t{32767}, std::size_t{32768}, kRecords - 1}) {
        SCOPED_TRACE(r);
        EXPECT_EQ(costAt(after, r), static_cast<std::int16_t>(std::min<std::size_t>(r, 32767)));
    }
}

// A disk that lets files be read and refuses every write, as a read-only mount does.
sys::HostError openRefusingWrites(const char* path, sys::OpenMode mode, sys::FileHandle& handle) {
    if (mode != sys::OpenMode::ReadOnly)
        return sys::errorFromName("EROFS");
    return sys::realTable().open(path, mode, handle);
}
// Answers the question of writing with the same code as openRefusingWrites, so a look that opens
// for reading only can still learn of the refusal.
sys::HostError writesRefused(const char*) {
    return sys::errorFromName("EROFS");
}

// What a pass met, as far as a look and the run after it must agree: the open, the counts,
// the costs told, and the status it leaves latched.
struct Met {
    // The counts are joined into one text, so a mismatch prints them all at once.
    std::string text;
    std::vector<std::string> told;
    std::uint16_t latched = 0;
    // Also part of the text, but kept as a number for comparing with the writes the run reported.
    std::uint64_t files = 0;
    bool operator==(const Met&) const = default;
};
void PrintTo(const Met& met, std::ostream* out) {
    *out << met.text << " latched " << met.latched << " told " << met.told.size();
}
Met passOver(const ListAccess& access, std::uint16_t before) {
    Met met;
    RecostCounts counts;
    // A nonzero code stands for a failure before the pass, which recostArea then meets at its
    // open.
    latchIoStatus(before);
    const auto clash =
        recostArea("Area1.1", 1, access, &counts,
                   [&](std::uint64_t record, std::int16_t now, std::int16_t set, std::int32_t) {
                       met.told.push_back(std::to_string(record) + ": " + std::to_string(now) +
                                          " -> " + std::to_string(set));
                   });
    // Taking the status also clears it, so the next pass starts from the same state as this one.
    met.latched = takeIoStatus();
    met.files = counts.files;
    met.text = "opened " + std::to_string(counts.opened) + " code " +
               std::to_string(counts.openCode) + " pending " + std::to_string(counts.pending) +
               " records " + std::to_string(counts.records) + " files " +
               std::to_string(counts.files) + " costs " + std::to_string(counts.costsChanged) +
               " failed " + (counts.failedStep != nullptr ? counts.failedStep : "-") + " " +
               std::to_string(counts.failedCode) + " tail " + std::to_string(counts.tail) +
               " clash " + std::to_string(clash.has_value());
    return met;
}

// A look, opening the list for reading only, meets what the run after it meets, the failures
// the run's writes would latch included, and leaves every byte as it was.
TEST_F(RecostArea, ALookMeetsWhatTheRunMeetsAndWritesNothing) {
    Bytes partial = fileListBytes({{1500, 0}, {2500, 3}});
    const Bytes tail = test::fileRecordBytes(9000, 4, 99);
    partial.insert(partial.end(), tail.begin(), tail.begin() + 150);
    const Bytes whole = fileListBytes({{1500, 0}, {2500, 3}, {3000, 1}});
    const struct Case {
        const char* name;
        std::optional<Bytes> list;
        bool readOnly = false;
        std::uint16_t before = 0;
        bool writeProtected = false;
    } cases[] = {
        {"a whole list", whole},
        {"a partial last record", partial},
        {"a missing list", std::nullopt},
        {"a list marked read-only", whole, true},
        {"a failure before the open", whole, false, dos::kShortRead},
        {"a write-protected disk", whole, false, 0, true},
        {"a write-protected disk, a partial last record", partial, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, so a list or a read-only mark cannot carry over to the
        // next.
        const test::TempFolder board;
        if (c.list) {
            board.write("Area1.1", *c.list);
            if (c.readOnly)
                board.makeReadOnly("Area1.1");
        }
        // The calls are replaced only once the list is in place, and stay replaced for both the
        // look and the run.
        if (c.writeProtected) {
            sys::table().open = openRefusingWrites;
            sys::table().mayWrite = writesRefused;
        }
        // The look goes first. After a run the costs would already be right, and a look would have
        // no changes to tell.
        const Met looked = passOver(ListAccess::looking(), c.before);
        if (c.list) {
            EXPECT_EQ(board.read("Area1.1"), *c.list) << "the look wrote";
        }
        int written = 0;
        const Met ran = passOver(ListAccess::recosting([&written] { ++written; }), c.before);
        sys::restoreRealTable();
        EXPECT_EQ(looked, ran);
        // All three records count as written, though the second already holds its right cost of 3.
        // This keeps the comparison from passing with a run that did nothing.
        if (std::string_view(c.name) == "a whole list") {
            EXPECT_EQ(ran.files, 3u) << "the run wrote its records back";
        }
        // The callback given to recosting must fire once for each write that the pass counts.
        EXPECT_EQ(static_cast<std::uint64_t>(written), ran.files);
    }
}

} // namespace
} // namespace mvx
