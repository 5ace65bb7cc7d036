// The FSCA sine/cosine table. The hardware's table is data that we do not
// hold in full: the half table is the correctly rounded single-precision
// sine with the hardware's known entries written over it.

#include <cfenv>
#include <cmath>
#include <mutex>
#include <vector>

#include "engine/sh4/semantics.h"

namespace korvo::sh4 {
namespace {

struct KnownEntry {
    uint32_t index;
    uint32_t bits;
};

constexpr KnownEntry kKnownHalfEntries[] = {
    {0, 0x00000000},     {1, 0x38C91000},     {8192, 0x3F3504F3}, {16383, 0x3F800000},
    {16384, 0x3F800000}, {16385, 0x3F800000}, {32766, 0x39490C00}, {32767, 0x38C90800},
};

std::vector<FscaEntry> build_fsca_table() {
    // The guest's rounding mode must not leak into the table.
    const int saved_round = std::fegetround();
    std::fesetround(FE_TONEAREST);
    std::vector<uint32_t> half(32768);
    const long double step = 3.14159265358979323846264338327950288L / 32768.0L;
    for (uint32_t k = 0; k < 32768; ++k) {
        // sin(x) = sin(pi - x): keep the argument small for accuracy.
        const uint32_t folded = k <= 16384 ? k : 32768 - k;
        half[k] = as_bits(static_cast<float>(std::sin(static_cast<long double>(folded) * step)));
    }
    for (const KnownEntry& entry : kKnownHalfEntries) half[entry.index] = entry.bits;

    std::vector<FscaEntry> table(65536);
    std::vector<uint32_t> sine(65536);
    for (uint32_t k = 0; k < 65536; ++k) {
        sine[k] = k < 32768 ? half[k] : half[k - 32768] ^ 0x80000000u;
    }
    for (uint32_t k = 0; k < 65536; ++k) {
        table[k] = FscaEntry{as_float(sine[k]), as_float(sine[(k + 16384) & 0xFFFF])};
    }
    std::fesetround(saved_round);
    return table;
}

}  // namespace

const FscaEntry* fsca_table() {
    static const std::vector<FscaEntry> table = build_fsca_table();
    return table.data();
}

}  // namespace korvo::sh4
