#pragma once
// A 65,536-bit filter of 64-bit hash keys in front of a hash map: the image
// searches look up every place of an image, and nearly all of them hold a key
// never added, which the filter turns away without a map lookup.

#include <array>
#include <cstdint>

namespace korvo::host {

class KeyFilter {
public:
    void add(uint64_t key) { bits_[slot(key) / 64] |= bit(key); }
    bool may_hold(uint64_t key) const { return (bits_[slot(key) / 64] & bit(key)) != 0; }

private:
    // The top bits: those a multiplicative hash mixes best.
    static uint32_t slot(uint64_t key) { return static_cast<uint32_t>(key >> 48); }
    static uint64_t bit(uint64_t key) { return uint64_t{1} << (slot(key) % 64); }

    std::array<uint64_t, 1024> bits_{};
};

}  // namespace korvo::host
