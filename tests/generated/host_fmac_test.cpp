// host_fmac must give sh4::fmac's bits for every input, NaN payloads
// included, in every host mode FPSCR can select: either rounding, with and
// without denormals flushed.
#include "generated/host_fmac.h"

#include <cmath>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "engine/sh4/cpu_state.h"
#include "engine/sh4/host_fp.h"

namespace korvo::generated {
namespace {

float bits_float(uint32_t bits) { return std::bit_cast<float>(bits); }

struct Triple {
    float a, b, c;
    const char* what;
};

// The FPSCR modes guest code runs in: RM toward zero (1), DN.
struct HostMode {
    uint32_t fpscr;
    const char* what;
};
const HostMode kModes[] = {
    {0x00000, "nearest"}, {0x00001, "toward zero"}, {0x40000, "nearest, DN"}, {0x40001, "toward zero, DN"}};

// The host in the guest's mode, as while guest code runs; the start-up mode
// back however the test ends.
class ScopedHostMode {
public:
    explicit ScopedHostMode(uint32_t fpscr) : scope_(context_with(fpscr)) {}

private:
    static sh4::Context context_with(uint32_t fpscr) {
        sh4::Context ctx{};
        ctx.fpscr = fpscr;
        return ctx;
    }
    sh4::GuestFpScope scope_;
};

std::string mismatch(float a, float b, float c) {
    const uint32_t got = std::bit_cast<uint32_t>(host_fmac(a, b, c));
    const uint32_t want = std::bit_cast<uint32_t>(sh4::fmac(a, b, c));
    if (got == want) return "";
    char text[160];
    std::snprintf(text, sizeof text, "fmac(%a, %a, %a): %08x, want %08x", a, b, c, got, want);
    return text;
}

const Triple kEdges[] = {
    // Exact value 1 + 2^-24 + 2^-64: the double is the midpoint between 1 and
    // the next float, so rounding it again would give 1.
    {-0x1.000010p-24f, 0x1.ffffe0p-1f, 0x1.000002p+0f, "just above a midpoint"},
    {0x1.000010p-24f, 0x1.ffffe0p-1f, -0x1.000002p+0f, "just above a midpoint, negative"},
    {0x1.000010p-24f, 0x1.ffffe0p-1f, 0x1.0p+0f, "just below a midpoint"},
    {0x1.0p-24f, 1.0f, 1.0f, "exactly a midpoint"},
    {1.5f, 2.0f, -3.0f, "exact zero"},
    {-1.5f, 2.0f, 3.0f, "exact zero, other signs"},
    {0.0f, -1.0f, 0.0f, "zero product and zero"},
    {0x1.0p-100f, 0x1.0p-40f, 0x1.0p-149f, "denormal result"},
    {0x1.0p-140f, 3.0f, 1.0f, "denormal factor"},
    {-0x1.0p-140f, 3.0f, 0.0f, "negative denormal factor, zero addend"},
    {1.0f, 1.0f, 0x1.0p-130f, "denormal addend"},
    // Just below the midpoint between the largest denormal (odd) and 2^-126.
    {0x1.000002p-75f, 0x1.fffffcp-76f, 0x1.fffffcp-127f, "below a midpoint of the denormal grid"},
    {0x1.8p-63f, 0x1.0p-63f, -0x1.0p-126f, "result near the smallest normal"},
    {0x1.fffffep+127f, 2.0f, -0x1.fffffep+127f, "large intermediate, finite result"},
    {0x1.fffffep+127f, 0x1.fffffep+0f, 0.0f, "overflow"},
    {0x1.fffffep+127f, 0x1.000002p+0f, -0x1.0p+103f, "at the overflow threshold"},
    {bits_float(0x7f800000), 0.0f, 1.0f, "infinity times zero"},
    {bits_float(0x7f800000), 1.0f, bits_float(0xff800000), "infinity minus infinity"},
    {bits_float(0x7fc01234), 1.0f, bits_float(0x7fa05678), "two NaNs"},
    {1.0f, 1.0f, bits_float(0xffc00001), "NaN addend"},
};

TEST(HostFmac, MatchesTheSharedDefinitionAtEdges) {
    RecordProperty("fused_instruction", host_has_fma ? "yes" : "no");
    for (const HostMode& mode : kModes) {
        const ScopedHostMode scoped(mode.fpscr);
        for (const Triple& t : kEdges) EXPECT_EQ(mismatch(t.a, t.b, t.c), "") << t.what << ", " << mode.what;
    }
}

// Random operands, half of them with an addend that nearly cancels the
// product, where the bits below a float's precision decide the rounding.
TEST(HostFmac, MatchesTheSharedDefinitionOnRandomOperands) {
    std::mt19937 random(17);
    std::uniform_int_distribution<uint32_t> word;
    std::uniform_int_distribution<int> exponent(-30, 30);
    for (const HostMode& mode : kModes) {
        const ScopedHostMode scoped(mode.fpscr);
        int failures = 0;
        for (int i = 0; i < 200000 && failures < 5; ++i) {
            float a, b, c;
            if (i % 4 == 0) {
                a = bits_float(word(random));
                b = bits_float(word(random));
                c = bits_float(word(random));
            } else {
                a = std::ldexp(1.0f + static_cast<float>(word(random) >> 9) * 0x1.0p-23f, exponent(random));
                b = std::ldexp(1.0f + static_cast<float>(word(random) >> 9) * 0x1.0p-23f, exponent(random));
                if (word(random) & 1) a = -a;
                const float near = -static_cast<float>(static_cast<double>(a) * b);
                c = i % 2 ? std::nextafter(near, word(random) & 1 ? 1e30f : -1e30f)
                          : bits_float(word(random) >> 1);
            }
            const std::string m = mismatch(a, b, c);
            if (!m.empty()) ++failures;
            EXPECT_EQ(m, "") << mode.what;
        }
    }
}

}  // namespace
}  // namespace korvo::generated
