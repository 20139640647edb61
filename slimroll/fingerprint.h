// Fingerprint: a file's size and a 64-bit hash of its bytes, to tell whether it is still the
// file a packing run saw or made.
//
// FNV-1a over the whole file: the fingerprints guard the settling of an
// interrupted run against files that changed since (the board used after a
// power cut, a copy put back), not against an attacker, who with write access
// to the board's folders could change USERS itself. A 64-bit hash makes a
// chance match of two different files a 1 in 2^64 event, at a cost of one
// multiply per byte, done while the bytes pass anyway.
#pragma once

#include "fnv_hash.h"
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
        hash_.add(bytes);
        size_ += bytes.size();
    }
    Fingerprint fingerprint() const { return {true, size_, hash_.value()}; }

private:
    Fnv1a64 hash_;
    std::uint64_t size_ = 0;
};

// The fingerprint of the plain file the DOS-style name stands for, read
// whole, or {exists = false} when there is no entry of that name. Answers
// false with failure filled when it cannot be read.
bool fingerprintOf(const std::string& dosName, Fingerprint& fingerprint, StepFailure& failure);

} // namespace mvx
