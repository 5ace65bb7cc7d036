/*
 * Holds the sound generator's lookup tables, some listed as constants and some computed from
 * curves. gain_wide copies gain, so it must stay defined after it: objects in one source file are
 * initialised in order of definition. The pitch table is instead built on the first call of its
 * accessor.
 */
#include "engine/aica/tables.h"

#include <cmath>

namespace korvo::aica {

// Each level step is 8 units, or 3 dB. Level 0 gives 255, which lies in the zero tail of gain.
const std::array<uint32_t, 16> level_db = {
    255, 112, 104, 96, 88, 80, 72, 64, 56, 48, 40, 32, 24, 16, 8, 0};

namespace {

std::array<int32_t, 256> make_gain() {
    std::array<int32_t, 256> table{};
    // 2^(-i/16) for i up to 240 stays at or above 2^-15, so every entry is
    // at least 1 there; past it the chip is silent.
    for (int i = 0; i <= 240; ++i) {
        // Index 0 gives 32768, 16 gives 16384 and 240 gives 1.
        table[i] = static_cast<int32_t>(std::floor(32768.0 * std::exp2(-i / 16.0)));
    }
    return table;
}

std::array<PitchLfoRow, 8> make_pitch_lfo() {
    std::array<PitchLfoRow, 8> table{};
    // Row 0 is no modulation; the formula below would still give it a small swing.
    table[0].fill(1024);
    for (int s = 1; s < 8; ++s) {
        // Peak depth doubles with each row, up to 231 cents in row 7.
        const double cents = 231.0 / std::exp2(7 - s);
        for (int i = 0; i < 256; ++i) {
            // Index 128 is the centre and gives exactly 1024; row 7 at index 0 is 231 cents down,
            // giving 896.
            const double octaves = cents * (i - 128) / (128.0 * 1200.0);
            table[s][i] = static_cast<int32_t>(std::floor(1024.0 * std::exp2(octaves)));
        }
    }
    // The chip's own table is one higher here than the curve.
    table[4][210] = 1035;
    return table;
}

}  // namespace

const std::array<int32_t, 256> gain = make_gain();

const std::array<int32_t, 1024> gain_wide = [] {
    std::array<int32_t, 1024> table{};
    for (size_t i = 0; i < gain.size(); ++i) table[i] = gain[i];
    return table;
}();

const std::array<uint32_t, 64> attack_table = {
    0, 0, 3623066098u, 3086320419u, 2683761160u, 2147015482u, 1789185030, 1520812190,
    1341896964, 1073524125, 894608899, 760422480, 670964867, 536778447, 447320834, 384700505,
    339971699, 268405609, 223676802, 192366638, 170002235, 134219190, 111854788, 98436146,
    85017505, 67125983, 58180223, 49234462, 42525143, 34026671, 28211929, 24633626,
    21055324, 17029736, 13898724, 12109575, 10767715, 8531283, 6742142, 5847574,
    5400291, 4237361, 3566445, 3074445, 2716630, 2135192, 1732673, 1553783,
    1374899, 1106593, 927744, 838331, 748929, 614858, 525512, 449606,
    413904, 324735, 271339, 231390, 213679, 191598, 65536, 65536};

// 65536 is one whole envelope unit, so the last rate adds about 7.5 units per sample.
const std::array<uint32_t, 64> decay_table = {
    0, 0, 13, 15, 17, 21, 26, 30, 34, 43, 51, 60, 69, 86, 103, 120,
    137, 171, 206, 242, 277, 346, 411, 476, 543, 692, 845, 951, 1087, 1383, 1654, 1926,
    2205, 2767, 3308, 3902, 4476, 5636, 6616, 7609, 8951, 10870, 13834, 15528, 17903, 22379, 26697, 31056,
    35389, 44757, 54348, 60870, 69170, 84541, 108696, 126812, 138340, 179029, 214330, 249466, 281804, 353894, 422706, 490885};

const std::array<int32_t, 32> q_table = {
    2048, 1536, 1024, 512, 0, -256, -512, -768, -1024, -1280, -1536,
    -1792, -2048, -2176, -2304, -2432, -2560, -2688, -2816, -2944, -3072, -3136,
    -3200, -3264, -3328, -3392, -3456, -3520, -3584, -3648, -3712, -3776};

// Two steps double the gain; entry 0 is silence, not a further 3 dB step.
const std::array<int32_t, 16> mix_gain = {
    0, 256, 362, 512, 724, 1024, 1448, 2048, 2896, 4096, 5792, 8192, 11585, 16384, 23170, 32768};

const std::array<PitchLfoRow, 8>& pitch_lfo_table() {
    static const std::array<PitchLfoRow, 8> table = make_pitch_lfo();
    return table;
}

}  // namespace korvo::aica
