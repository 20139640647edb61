// The cost formula: the board's table of values, halves, negatives, the 16-bit edge, and random
// checks.
#include "file_cost.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace mvx {
namespace {

struct CostCase {
    std::int32_t size;
    std::int16_t factor;
    std::int16_t cost;
};

// Worked entries: 4500 at factor 3 is 4500 / 3000 = 1.5 and rounds to 2, while 4499 stays at 1.
// The largest size at factor 66 gives 2147483647 / 66000, about 32537.6, hence 32538; at factor 65
// it gives about 33038 and is held at 32767.
TEST(FileCost, TableOfSizesAndFactors) {
    const CostCase cases[] = {
        // One point per 1000 bytes, halves up.
        {0, 1, 0},
        {499, 1, 0},
        {500, 1, 1},
        {1499, 1, 1},
        {1500, 1, 2},
        {2500, 1, 3},
        {-1500, 1, -2},
        {-499, 1, 0},
        {-500, 1, -1},
        {-2500, 1, -3},
        {14999, 10, 1},
        {15000, 10, 2},
        {100000, 10, 10},
        {4500, 3, 2},
        {7500, 3, 3},
        {4499, 3, 1},
        {1, 32767, 0},
        // The last costs that fit in 16 bits, and the first that do not.
        {32767499, 1, 32767},
        {32767500, 1, 32767},
        {std::numeric_limits<std::int32_t>::max(), 1, 32767},
        {-32768499, 1, -32768},
        {-32768500, 1, -32768},
        {-32768501, 1, -32768},
        {-32767500, 1, -32768},
        {-32767499, 1, -32767},
        {std::numeric_limits<std::int32_t>::min(), 1, -32768},
        {std::numeric_limits<std::int32_t>::max(), 32767, 66},
        {std::numeric_limits<std::int32_t>::min(), 32767, -66},
        {327675000, 10, 32767},
        {327674999, 10, 32767},
        {327665000, 10, 32767},
        {327664999, 10, 32766},
        {std::numeric_limits<std::int32_t>::max(), 65, 32767},
        {std::numeric_limits<std::int32_t>::max(), 66, 32538},
        {std::numeric_limits<std::int32_t>::max(), 67, 32052},
    };
    for (const CostCase& c : cases) {
        // One expectation serves the whole table, so the trace is what tells which entry failed.
        SCOPED_TRACE(testing::Message() << "size " << c.size << " factor " << c.factor);
        EXPECT_EQ(fileCost(c.size, c.factor), c.cost);
    }
}

// The rounding of size / (1000 x factor), worked out with quotient and remainder.
std::int16_t exactCost(std::int64_t size, std::int64_t factor) {
    // The factor must not be zero, since the divisor is used for both quotient and remainder.
    const std::int64_t divisor = 1000 * factor;
    // The parameter is 64 bits wide so that the smallest 32-bit size can be negated: 2147483648
    // does not fit in 32 bits.
    const std::int64_t magnitude = size < 0 ? -size : size;
    std::int64_t points = magnitude / divisor;
    // Doubling the remainder tests for a half without fractions: 1500 / 1000 leaves 500, and 2 x
    // 500 >= 1000 lifts 1 to 2.
    if (2 * (magnitude % divisor) >= divisor)
        ++points;
    // The sign comes back only after rounding, so -2500 becomes -3, away from zero.
    if (size < 0)
        points = -points;
    // The limits are applied before the narrowing cast, which would otherwise wrap 32768 to
    // -32768.
    if (points > 32767)
        return 32767;
    if (points < -32768)
        return -32768;
    return static_cast<std::int16_t>(points);
}

// The two divisions in floating point, rounded with halves away from zero.
std::int16_t doubleCost(std::int32_t size, std::int16_t factor) {
    // The size is made a double first, or the fraction would be lost; every 32-bit size is exact
    // in a double. std::round takes halves away from zero in any rounding mode.
    const double points = std::round(static_cast<double>(size) / 1000.0 / factor);
    if (points > 32767.0)
        return 32767;
    if (points < -32768.0)
        return -32768;
    return static_cast<std::int16_t>(points);
}

TEST(FileCost, AgreesWithExactAndFloatingArithmeticOverRandomSizes) {
    // The fixed seed makes a failure repeatable with the same standard library.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::int32_t> anySize(std::numeric_limits<std::int32_t>::min(),
                                                        std::numeric_limits<std::int32_t>::max());
    // At factor 1 this range reaches 40000 points either way, so both 16-bit limits are crossed.
    std::uniform_int_distribution<std::int32_t> smallSize(-40000000, 40000000);
    std::uniform_int_distribution<int> anyFactor(1, 32767);
    std::uniform_int_distribution<int> smallFactor(1, 20);
    std::uniform_int_distribution<int> offset(-2, 2);
    int checked = 0;
    for (int round = 0; round < 200000; ++round) {
        // The factor follows round % 2 and the size round % 3, so all six pairings come up in
        // every six rounds.
        const auto factor =
            static_cast<std::int16_t>(round % 2 == 0 ? anyFactor(random) : smallFactor(random));
        std::int32_t size = 0;
        switch (round % 3) {
        case 0:
            size = anySize(random);
            break;
        case 1:
            size = smallSize(random);
            break;
        default: {
            // Next to a halfway point, where the rounding decides.
            const std::int64_t limit = std::numeric_limits<std::int32_t>::max() / (1000 * factor);
            std::uniform_int_distribution<std::int64_t> halfway(-limit - 1, limit);
            // An odd multiple of half the divisor lies exactly between two costs: factor 3 and
            // halfway 1 give 3 x 1500 = 4500, or 1.5 points. The offset then moves it at most 2
            // bytes to either side.
            const std::int64_t near = (2 * halfway(random) + 1) * 500 * factor + offset(random);
            // At the ends of the halfway range the product can leave 32 bits, so it is kept in 64
            // bits and the round is dropped, uncounted.
            if (near < std::numeric_limits<std::int32_t>::min() ||
                near > std::numeric_limits<std::int32_t>::max())
                continue;
            size = static_cast<std::int32_t>(near);
        }
        }
        const std::int16_t cost = fileCost(size, factor);
        if (cost != exactCost(size, factor) || cost != doubleCost(size, factor)) {
            ADD_FAILURE() << "size " << size << " factor " << factor << ": " << cost << ", exact "
                          << exactCost(size, factor) << ", double " << doubleCost(size, factor);
            // The first disagreement ends the test; thousands more would say little.
            return;
        }
        ++checked;
    }
    // At most 999 of the 200000 rounds may be dropped, so the test cannot pass by checking next to
    // nothing.
    EXPECT_GT(checked, 199000);
}

TEST(FileCost, RecordFieldsSitAtTheirOffsets) {
    FileRecord record;
    // The filler differs from every value written below, so a stray write shows.
    record.bytes.fill(0xAA);
    record.bytes[113] = 0x10;
    record.bytes[114] = 0x27;
    record.bytes[115] = 0x00;
    record.bytes[116] = 0x80;
    // The low byte comes first: 10 27 00 80 reads as 0x80002710, and its top bit makes the size
    // negative.
    EXPECT_EQ(fileSizeOf(record), static_cast<std::int32_t>(0x80002710u));
    setCost(record, -2);
    // -2 is 0xFFFE in 16 bits, low byte at 111; the bytes at 110 and 113 must not move.
    EXPECT_EQ(record.bytes[111], 0xFE);
    EXPECT_EQ(record.bytes[112], 0xFF);
    EXPECT_EQ(record.bytes[110], 0xAA);
    EXPECT_EQ(record.bytes[113], 0x10);
    EXPECT_EQ(costOf(record), -2);
}

TEST(FileCost, AreaNameNeverReachesPastTheRecord) {
    AreaDirRecord record;
    record.bytes.fill('x');
    record.bytes[0] = 5;
    EXPECT_EQ(areaName(record), "xxxxx");
    record.bytes[0] = 0;
    EXPECT_EQ(areaName(record), "");
    record.bytes[0] = 238;
    EXPECT_EQ(areaName(record).size(), 238u);
    // The length byte claims 255, but the name must stop at 238 characters.
    record.bytes[0] = 255;
    EXPECT_EQ(areaName(record), std::string(238, 'x'));
}

} // namespace
} // namespace mvx
