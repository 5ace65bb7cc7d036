#pragma once
// Reinterpreting TA and object-data words as float32 values.

#include <bit>
#include <cstdint>

namespace korvo::pvr {

inline float as_float(uint32_t word) { return std::bit_cast<float>(word); }

// A colour channel from a float: truncated, clamped to 0..255; negative and
// non-number values give 0.
inline uint32_t channel_byte(float value) {
    const float scaled = value * 255.0f + 0.5f;
    if (!(scaled >= 1.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return static_cast<uint32_t>(scaled);
}

}  // namespace korvo::pvr
