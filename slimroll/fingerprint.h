// Fingerprint: a file's size and a 64-bit hash of its bytes, to tell whether it is still the
// file a packing run saw or made.
//
// A 64-bit hash over the whole file, eight bytes a step: the fingerprints
// guard the settling of an interrupted run against files that changed since
// (the board used after a power cut, a copy put back), not against an
// attacker, who with write access to the board's folders could change USERS
// itself. 64 bits make a chance match of two different files a 1 in 2^64
// event; eight bytes a step keep the hashing well below the cost of moving
// the bytes, which the run does anyway.
#pragma once

#include "byte_fields.h"
#include "step_status.h"

#include <cstdint>
#include <span>
#include <string>

namespace mvx {

struct Fingerprint {
    bool exists = false;
    std::uint64_t size = 0;
    std::uint64_t hash = 0;

    bool operator==(const Fingerprint&) const = default;
};

class FingerprintBuilder {
public:
    void add(std::span<const std::uint8_t> bytes) {
        size_ += bytes.size();
        std::size_t i = 0;
        while (pendingBytes_ != 0 && i < bytes.size())
            takeByte(bytes[i++]);
        for (; i + 8 <= bytes.size(); i += 8)
            hash_ = mixed(hash_, readLittleEndian(bytes, i, 8));
        for (; i < bytes.size(); ++i)
            takeByte(bytes[i]);
    }
    Fingerprint fingerprint() const {
        std::uint64_t hash = hash_;
        if (pendingBytes_ != 0)
            hash = mixed(hash, pending_ | (static_cast<std::uint64_t>(pendingBytes_) << 56));
        return {true, size_, finished(hash ^ size_)};
    }

private:
    static std::uint64_t mixed(std::uint64_t hash, std::uint64_t word) {
        word *= 0x9E3779B97F4A7C15ull;
        word ^= word >> 32;
        hash ^= word;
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
    void takeByte(std::uint8_t byte) {
        pending_ |= static_cast<std::uint64_t>(byte) << (8 * pendingBytes_);
        if (++pendingBytes_ == 8) {
            hash_ = mixed(hash_, pending_);
            pending_ = 0;
            pendingBytes_ = 0;
        }
    }

    std::uint64_t hash_ = 0x243F6A8885A308D3ull;
    std::uint64_t size_ = 0;
    std::uint64_t pending_ = 0;
    unsigned pendingBytes_ = 0;
};

// The fingerprint of the plain file the DOS-style name stands for, read
// whole, or {exists = false} when there is no entry of that name. Answers
// false with failure filled when it cannot be read.
bool fingerprintOf(const std::string& dosName, Fingerprint& fingerprint, StepFailure& failure);

} // namespace mvx
