// FNV-1a hashes: a 32-bit one over a few bytes, and a 64-bit one fed piece by piece.
#pragma once

#include <cstdint>
#include <span>

namespace mvx {

inline std::uint32_t fnv1a32(std::span<const std::uint8_t> bytes) {
    std::uint32_t hash = 2166136261u;
    for (std::uint8_t byte : bytes) {
        hash ^= byte;
        hash *= 16777619u;
    }
    return hash;
}

class Fnv1a64 {
public:
    void add(std::span<const std::uint8_t> bytes) {
        for (std::uint8_t byte : bytes) {
            hash_ ^= byte;
            hash_ *= 1099511628211ull;
        }
    }
    std::uint64_t value() const { return hash_; }

private:
    std::uint64_t hash_ = 14695981039346656037ull;
};

} // namespace mvx
