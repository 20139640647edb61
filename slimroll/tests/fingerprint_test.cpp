// Fingerprints: the same bytes however they are fed, and a different answer for any change.
#include "fingerprint.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

namespace mvx {
namespace {

Fingerprint printIn(const test::Bytes& bytes, std::size_t piece) {
    FingerprintBuilder builder;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        builder.add(
            std::span<const std::uint8_t>(bytes).subspan(at, std::min(piece, bytes.size() - at)));
    return builder.fingerprint();
}

TEST(Fingerprint, DependsOnTheBytesOnlyNotOnHowTheyArrive) {
    const test::Bytes bytes = test::patternBytes(2273 * 3 + 17, 5);
    const Fingerprint whole = printIn(bytes, bytes.size());
    for (const std::size_t piece : {1u, 3u, 7u, 8u, 84u, 2273u}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(printIn(bytes, piece), whole);
    }
    EXPECT_EQ(whole.size, bytes.size());
}

TEST(Fingerprint, AnyChangeGivesAnotherHash) {
    const test::Bytes bytes = test::patternBytes(4096 + 5, 9);
    const std::uint64_t hash = printIn(bytes, 512).hash;
    for (const std::size_t at : {0u, 7u, 8u, 2000u, 4100u}) {
        for (const int bit : {0, 7}) {
            test::Bytes changed = bytes;
            changed[at] ^= static_cast<std::uint8_t>(1 << bit);
            SCOPED_TRACE("byte " + std::to_string(at) + " bit " + std::to_string(bit));
            EXPECT_NE(printIn(changed, 512).hash, hash);
        }
    }
    // Zeros at the end are bytes too, and so is a file cut short.
    test::Bytes longer = bytes;
    longer.push_back(0);
    EXPECT_NE(printIn(longer, 512).hash, hash);
    EXPECT_NE(printIn(test::Bytes(bytes.begin(), bytes.end() - 1), 512).hash, hash);
    EXPECT_NE(printIn(test::Bytes(16, 0), 16).hash, printIn(test::Bytes(17, 0), 16).hash);
}

} // namespace
} // namespace mvx
