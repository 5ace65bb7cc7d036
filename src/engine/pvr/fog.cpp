#include "engine/pvr/fog.h"

#include <bit>
#include <cmath>

#include "engine/pvr/pvr_regs.h"

namespace korvo::pvr {

namespace {

// FOG_COL_* hold RGB with R in bits 16-23.
uint32_t fog_colour(uint32_t reg) {
    return 0xFF000000 | (reg & 0xFF) << 16 | (reg & 0xFF00) | ((reg >> 16) & 0xFF);
}

}  // namespace

void read_fog_state(const uint32_t* regs, FogState& fog) {
    fog = FogState{};
    if (!regs) return;
    const uint32_t density = regs[regs::kFogDensity];
    const int exponent = static_cast<int8_t>(density & 0xFF);
    const float mantissa = static_cast<float>((density >> 8) & 0xFF);
    fog.density = std::pow(2.0f, static_cast<float>(exponent)) * (mantissa / 128.0f);
    fog.colour_ram = fog_colour(regs[regs::kFogColRam]);
    fog.colour_vertex = fog_colour(regs[regs::kFogColVert]);
    for (uint32_t i = 0; i < regs::kFogTableEntries; ++i) {
        const uint32_t entry = regs[regs::kFogTable + i];
        fog.table_hi[i] = static_cast<uint8_t>(entry >> 8);
        fog.table_lo[i] = static_cast<uint8_t>(entry);
    }
}

float FogState::factor(float w) const {
    // The largest float below 256: the table ends there.
    constexpr float kTop = std::bit_cast<float>(0x437FFFF9u);
    float x = w * density;
    // Clamped in float, a non-number falling to the bottom first, so that the
    // conversions below only ever see 1 <= x < 256.
    if (!(x >= 1.0f)) {
        x = 1.0f;
    } else if (x > kTop) {
        x = kTop;
    }
    const int p = std::ilogb(x);  // floor(log2(x)), exactly
    const float m = std::ldexp(x, 4 - p) - 16.0f;
    const float step = std::floor(m);
    int i = p * 16 + static_cast<int>(step);
    if (i < 0) i = 0;
    if (i > 127) i = 127;
    const float f = m - step;
    const float hi = table_hi[i];
    const float lo = table_lo[i];
    return (hi + (lo - hi) * f) / 255.0f;
}

}  // namespace korvo::pvr
