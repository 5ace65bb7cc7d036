// Host code that guest code causes (a device read, a scheduler event) and
// host code after the run round to nearest without flushing, while the
// guest's arithmetic rounds as FPSCR says, translated and interpreted.

#include <gtest/gtest.h>

#include <cfenv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <xmmintrin.h>

#include "engine/mem/mmio_handler.h"
#include "engine/runtime.h"
#include "engine/sh4/host_fp.h"
#include "engine/sh4/interpreter.h"
#include "engine/system.h"
#include "guest_harness.h"

namespace korvo::test {
namespace {

constexpr uint32_t kProbeBase = 0x1F000000;  // physical; the program reads 0xBF000000

// The mode host code finds, and 1 + 0.75 ulp as it computes it.
struct HostView {
    uint32_t mxcsr_mode = ~0u;
    int rounding = -1;
    uint32_t sum = 0;
};

HostView look() {
    volatile float one = 1.0f;
    volatile float part = 0x1.8p-24f;
    const float sum = one + part;
    HostView view;
    view.mxcsr_mode = _mm_getcsr() & sh4::mxcsr::kModeBits;
    view.rounding = std::fegetround();
    std::memcpy(&view.sum, &sum, 4);
    return view;
}

class Probe final : public mem::MmioHandler {
public:
    uint32_t read(uint32_t, uint32_t) override {
        seen = look();
        return seen.sum;
    }
    void write(uint32_t, uint32_t, uint32_t) override {}
    HostView seen;
};

struct Outcome {
    std::vector<uint32_t> results;
    HostView device, event, after;
    int events = 0;
    uint32_t fpscr = 0;
    std::string error;
};

Outcome run(Runner runner) {
    std::ifstream file(KORVO_GUEST_BINARY, std::ios::binary);
    const std::vector<char> image{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    System sys;
    std::memcpy(sys.memory.main_ram + (kGuestLoad & 0xFFFFFF), image.data(), image.size());
    Probe probe;
    sys.memory.map_mmio(kProbeBase, kProbeBase + 0x100, &probe);
    Outcome out;
    const uint32_t event = sys.scheduler.add("probe", [&](uint64_t, uint64_t) {
        out.event = look();
        ++out.events;
    });
    sys.scheduler.schedule(event, 300);
    sys.install();
    sh4::Context& ctx = sys.ctx;
    ctx.sr = 0x400000F0;
    ctx.r[15] = kGuestStack;
    ctx.pr = kHarnessReturn;
    ctx.pc = kGuestEntry;
    ctx.next_event = 0;
    try {
        if (runner == Runner::kTranslated) {
            run_guest(ctx, sys.memory, kGuestEntry);
        } else {
            sh4::InterpStats stats;
            sh4::interpret(ctx, sys.memory, kHarnessReturn, sh4::InterpOptions{}, &stats);
        }
    } catch (const std::exception& e) {
        out.error = e.what();
    }
    out.after = look();
    out.device = probe.seen;
    out.fpscr = ctx.fpscr;
    for (uint32_t i = 0; i < 9; ++i) {
        uint32_t word;
        std::memcpy(&word, sys.memory.main_ram + ((KORVO_GUEST_RESULTS + 4 * i) & 0xFFFFFF), 4);
        out.results.push_back(word);
    }
    return out;
}

TEST(HostFpModeProgram, HostCodeRoundsToNearestWhileTheGuestRoundsAsFpscrSays) {
    constexpr uint32_t kRounded = 0x3F800001;    // 1 + 0.75 ulp to nearest
    constexpr uint32_t kTruncated = 0x3F800000;  // and toward zero
    constexpr uint32_t kDenormal = 0x00000200;   // 2^-140 kept
    const std::vector<uint32_t> expected = {
        kTruncated, 0,                 // toward zero, DN: the product flushed
        kRounded,                      // the device's sum, computed by the host
        kTruncated, 0,                 // after the device and the event
        kRounded,   kDenormal,         // FPSCR 0
        kTruncated, 0,                 // FPSCR back to the console's mode
    };
    const HostView host{0, FE_TONEAREST, kRounded};
    for (Runner runner : {Runner::kTranslated, Runner::kInterpreted}) {
        SCOPED_TRACE(runner == Runner::kTranslated ? "translated" : "interpreted");
        const Outcome out = run(runner);
        ASSERT_EQ(out.error, "");
        EXPECT_EQ(out.results, expected);
        EXPECT_EQ(out.fpscr, 0x00040001u);
        EXPECT_EQ(out.events, 1);
        for (const HostView* view : {&out.device, &out.event, &out.after}) {
            EXPECT_EQ(view->mxcsr_mode, host.mxcsr_mode) << "MXCSR rounding and flush bits";
            EXPECT_EQ(view->rounding, host.rounding);
            EXPECT_EQ(view->sum, host.sum);
        }
    }
}

}  // namespace
}  // namespace korvo::test
