#pragma once
// The fog registers of a frame, snapshotted for the renderer, and the table
// fog lookup.

#include <cstdint>

namespace korvo::pvr {

struct FogState {
    float density = 1.0f;
    uint32_t colour_ram = 0;     // RGBA8, R in the lowest byte
    uint32_t colour_vertex = 0;  // RGBA8
    uint8_t table_hi[128] = {};  // value at the start of each step
    uint8_t table_lo[128] = {};  // value at its end

    // The fog amount, 0 to 1, of a vertex with this 1/w.
    float factor(float w) const;
};

// Fills `fog` from the register array; with no registers the defaults stay.
void read_fog_state(const uint32_t* regs, FogState& fog);

}  // namespace korvo::pvr
