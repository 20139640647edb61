// Fingerprint: a file's size and a 64-bit hash of its bytes, to tell whether it is still the
// file a packing run saw or made.
//
// A 64-bit hash over the whole file, in word steps: the fingerprints
// guard the settling of an interrupted run against files that changed since
// (the board used after a power cut, a copy put back), not against an
// attacker, who with write access to the board's folders could change USERS
// itself. 64 bits make a chance match of two different files a 1 in 2^64
// event; word steps keep the hashing well below the cost of moving the bytes,
// which the run does anyway.
#pragma once

#include "byte_fields.h"
#include "step_status.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

namespace mvx {

struct Fingerprint {
    bool exists = false;
    std::uint64_t size = 0;
    std::uint64_t hash = 0;

    bool operator==(const Fingerprint&) const = default;
};

// How the hash is made. Older journals hold hashes of one lane, eight bytes a
// step; the journals written now hashes of four lanes, thirty-two bytes a
// step, whose independent multiplications the processor overlaps: the hashing
// of the pack then costs a fraction of its transfers.
enum class FingerprintScheme : std::uint8_t { OneLane, FourLanes };

class FingerprintBuilder {
public:
    explicit FingerprintBuilder(FingerprintScheme scheme = FingerprintScheme::FourLanes)
        : scheme_(scheme) {
        lanes_.fill(kSeed);
        for (std::size_t k = 1; k < lanes_.size(); ++k)
            lanes_[k] = mixed(lanes_[k - 1], k);
    }

    void add(std::span<const std::uint8_t> bytes) {
        size_ += bytes.size();
        const std::size_t block = scheme_ == FingerprintScheme::OneLane ? 8 : 32;
        std::size_t i = 0;
        while (pendingBytes_ != 0 && i < bytes.size()) {
            pending_[pendingBytes_++] = bytes[i++];
            if (pendingBytes_ == block) {
                takeBlocks(pending_.data(), 1);
                pendingBytes_ = 0;
            }
        }
        const std::size_t blocks = (bytes.size() - i) / block;
        takeBlocks(bytes.data() + i, blocks);
        i += blocks * block;
        for (; i < bytes.size(); ++i)
            pending_[pendingBytes_++] = bytes[i];
    }

    Fingerprint fingerprint() const {
        if (scheme_ == FingerprintScheme::OneLane) {
            std::uint64_t hash = lanes_[0];
            if (pendingBytes_ != 0)
                hash = mixed(hash, tail(0, pendingBytes_));
            return {true, size_, finished(hash ^ size_)};
        }
        std::array<std::uint64_t, 4> lanes = lanes_;
        // What is left, up to 31 bytes, goes eight bytes to a lane, its count in the last.
        for (std::size_t at = 0, lane = 0; at < pendingBytes_; at += 8, ++lane)
            lanes[lane] =
                mixed(lanes[lane], tail(at, std::min<std::size_t>(8, pendingBytes_ - at)));
        std::uint64_t hash = size_;
        for (const std::uint64_t lane : lanes)
            hash = mixed(hash, finished(lane));
        return {true, size_, finished(hash ^ pendingBytes_)};
    }

private:
    static constexpr std::uint64_t kSeed = 0x243F6A8885A308D3ull;

    // Eight bytes as the little-endian number they spell, in one load where
    // the host is little-endian, so that the hash is the same on every host.
    static std::uint64_t word(const std::uint8_t* bytes) {
        std::uint64_t value = 0;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&value, bytes, sizeof value);
        } else {
            for (std::size_t k = 0; k < 8; ++k)
                value |= static_cast<std::uint64_t>(bytes[k]) << (8 * k);
        }
        return value;
    }
    static std::uint64_t mixed(std::uint64_t hash, std::uint64_t next) {
        next *= 0x9E3779B97F4A7C15ull;
        next ^= next >> 32;
        hash ^= next;
        hash = (hash << 29) | (hash >> 35);
        return hash * 0xBF58476D1CE4E5B9ull;
    }
    // Every bit of the state reaches every bit of the answer.
    static std::uint64_t finished(std::uint64_t hash) {
        hash ^= hash >> 30;
        hash *= 0xBF58476D1CE4E5B9ull;
        hash ^= hash >> 27;
        hash *= 0x94D049BB133111EBull;
        return hash ^ (hash >> 31);
    }
    // The count pending bytes from at, as a number with the count in its top byte.
    std::uint64_t tail(std::size_t at, std::size_t count) const {
        std::uint64_t value = 0;
        for (std::size_t k = 0; k < count; ++k)
            value |= static_cast<std::uint64_t>(pending_[at + k]) << (8 * k);
        return value | (static_cast<std::uint64_t>(count) << 56);
    }
    // The lanes are held in locals for the loop: stored through this, each
    // store could change the bytes read (they may alias), and every step would
    // wait on memory.
    void takeBlocks(const std::uint8_t* bytes, std::size_t count) {
        if (scheme_ == FingerprintScheme::OneLane) {
            std::uint64_t lane = lanes_[0];
            for (std::size_t b = 0; b < count; ++b)
                lane = mixed(lane, word(bytes + 8 * b));
            lanes_[0] = lane;
            return;
        }
        std::uint64_t a = lanes_[0], b = lanes_[1], c = lanes_[2], d = lanes_[3];
        for (std::size_t n = 0; n < count; ++n, bytes += 32) {
            a = mixed(a, word(bytes));
            b = mixed(b, word(bytes + 8));
            c = mixed(c, word(bytes + 16));
            d = mixed(d, word(bytes + 24));
        }
        lanes_ = {a, b, c, d};
    }

    FingerprintScheme scheme_;
    std::array<std::uint64_t, 4> lanes_{};
    std::array<std::uint8_t, 32> pending_{};
    std::size_t pendingBytes_ = 0;
    std::uint64_t size_ = 0;
};

// The fingerprint of the plain file the DOS-style name stands for, read
// whole, or {exists = false} when there is no entry of that name. Answers
// false with failure filled when it cannot be read.
[[nodiscard]] bool fingerprintOf(const std::string& dosName, Fingerprint& fingerprint,
                                 program::StepFailure& failure,
                                 FingerprintScheme scheme = FingerprintScheme::FourLanes);

} // namespace mvx
