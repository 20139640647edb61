// Fingerprints: the same bytes however they are fed, and a different answer for any change.
#include "fingerprint.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace mvx {
namespace {

constexpr FingerprintScheme kSchemes[] = {FingerprintScheme::OneLane, FingerprintScheme::FourLanes};

Fingerprint printIn(const test::Bytes& bytes, std::size_t piece,
                    FingerprintScheme scheme = FingerprintScheme::FourLanes) {
    FingerprintBuilder builder(scheme);
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        builder.add(
            std::span<const std::uint8_t>(bytes).subspan(at, std::min(piece, bytes.size() - at)));
    return builder.fingerprint();
}

TEST(Fingerprint, DependsOnTheBytesOnlyNotOnHowTheyArrive) {
    for (const FingerprintScheme scheme : kSchemes) {
        SCOPED_TRACE(static_cast<int>(scheme));
        const test::Bytes bytes = test::patternBytes(2273 * 3 + 17, 5);
        const Fingerprint whole = printIn(bytes, bytes.size(), scheme);
        for (const std::size_t piece : {1u, 3u, 7u, 8u, 31u, 33u, 84u, 2273u}) {
            SCOPED_TRACE(piece);
            EXPECT_EQ(printIn(bytes, piece, scheme), whole);
        }
        EXPECT_EQ(whole.size, bytes.size());
    }
}

TEST(Fingerprint, AnyChangeGivesAnotherHash) {
    for (const FingerprintScheme scheme : kSchemes) {
        SCOPED_TRACE(static_cast<int>(scheme));
        const auto print = [scheme](const test::Bytes& bytes) {
            return printIn(bytes, 512, scheme).hash;
        };
        const test::Bytes bytes = test::patternBytes(4096 + 5, 9);
        const std::uint64_t hash = print(bytes);
        for (const std::size_t at : {0u, 7u, 8u, 31u, 2000u, 4100u}) {
            for (const int bit : {0, 7}) {
                test::Bytes changed = bytes;
                changed[at] ^= static_cast<std::uint8_t>(1 << bit);
                SCOPED_TRACE("byte " + std::to_string(at) + " bit " + std::to_string(bit));
                EXPECT_NE(print(changed), hash);
            }
        }
        // Two words swapped between lanes are another file.
        test::Bytes swapped = bytes;
        std::swap_ranges(swapped.begin(), swapped.begin() + 8, swapped.begin() + 8);
        EXPECT_NE(print(swapped), hash);
        // Zeros at the end are bytes too, and so is a file cut short.
        test::Bytes longer = bytes;
        longer.push_back(0);
        EXPECT_NE(print(longer), hash);
        EXPECT_NE(print(test::Bytes(bytes.begin(), bytes.end() - 1)), hash);
        for (const std::size_t zeros : {8u, 16u, 24u, 32u})
            EXPECT_NE(print(test::Bytes(zeros, 0)), print(test::Bytes(zeros + 1, 0))) << zeros;
    }
}

// Journals an older version left hold one-lane hashes: these are the values
// it gave, and a journal it wrote settles only if they still come out.
TEST(Fingerprint, OneLaneHashesAreTheOlderVersionsOwn) {
    test::Bytes bytes;
    for (int i = 0; i < 1000; ++i)
        bytes.push_back(static_cast<std::uint8_t>(i * 7 + 3));
    const struct {
        std::size_t length;
        std::uint64_t hash;
    } known[] = {{0, 0xE9E0033E3BADAF36ull},
                 {5, 0xFBEDF7C1FC6D5FCDull},
                 {8, 0xE1CA16789C119399ull},
                 {1000, 0x6B8870A7CA4955CFull}};
    for (const auto& k : known) {
        SCOPED_TRACE(k.length);
        const test::Bytes head(bytes.begin(),
                               bytes.begin() + static_cast<std::ptrdiff_t>(k.length));
        EXPECT_EQ(printIn(head, 7, FingerprintScheme::OneLane).hash, k.hash);
        EXPECT_NE(printIn(head, 7, FingerprintScheme::FourLanes).hash, k.hash);
    }
}

} // namespace
} // namespace mvx
