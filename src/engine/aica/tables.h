#pragma once
// The fixed tables of the sound generator: attenuation to gain, envelope
// rates, filter resonance, pitch LFO and the DSP's output levels.

#include <array>
#include <cstdint>

namespace korvo::aica {

// Attenuation of a 4-bit send level in 0.375 dB units; 0 is silent.
extern const std::array<uint32_t, 16> level_db;
// Q15 gain of an attenuation index: halves every 16 units, 0 from 241 on.
extern const std::array<int32_t, 256> gain;
// The same over every sum of attenuations a channel forms (up to 1020), so
// that the sums need no clamp: 0 from 241 on.
extern const std::array<int32_t, 1024> gain_wide;
// Attack divisors by effective rate; 0 leaves the attack where it is.
extern const std::array<uint32_t, 64> attack_table;
// Per-sample envelope increments in 10.16 units by effective rate.
extern const std::array<uint32_t, 64> decay_table;
// Filter resonance by Q.
extern const std::array<int32_t, 32> q_table;
// Q15 output levels of the DSP returns and the master volume, 3 dB a step.
extern const std::array<int32_t, 16> mix_gain;

// Pitch multipliers (1024 = unchanged) by PLFOS row and waveform index.
using PitchLfoRow = std::array<int32_t, 256>;
const std::array<PitchLfoRow, 8>& pitch_lfo_table();

}  // namespace korvo::aica
