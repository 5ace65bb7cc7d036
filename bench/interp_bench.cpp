// Guest instructions per second of the SH-4 interpreter on loop-heavy guest
// code (items per second = guest instructions per second).

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/memory.h"
#include "engine/sh4/cpu_state.h"
#include "engine/sh4/interpreter.h"

namespace {

using korvo::sh4::Context;

// 16 MB of main RAM with inline access, nothing else mapped.
class RamMemory final : public korvo::Memory {
public:
    RamMemory() : bytes_(0x1000000 + 8, 0) {
        ram = bytes_.data();
        fast_write = true;
    }
    uint8_t read8(uint32_t a) override { return bytes_[a & 0xFFFFFF]; }
    uint16_t read16(uint32_t a) override { uint16_t v; std::memcpy(&v, &bytes_[a & 0xFFFFFF], 2); return v; }
    uint32_t read32(uint32_t a) override { uint32_t v; std::memcpy(&v, &bytes_[a & 0xFFFFFF], 4); return v; }
    uint64_t read64(uint32_t a) override { uint64_t v; std::memcpy(&v, &bytes_[a & 0xFFFFFF], 8); return v; }
    void write8(uint32_t a, uint8_t v) override { bytes_[a & 0xFFFFFF] = v; }
    void write16(uint32_t a, uint16_t v) override { std::memcpy(&bytes_[a & 0xFFFFFF], &v, 2); }
    void write32(uint32_t a, uint32_t v) override { std::memcpy(&bytes_[a & 0xFFFFFF], &v, 4); }
    void write64(uint32_t a, uint64_t v) override { std::memcpy(&bytes_[a & 0xFFFFFF], &v, 8); }
    void sq_write32(uint32_t, uint32_t) override {}
    void sq_flush(uint32_t) override {}

    void load(uint32_t a, const std::vector<uint16_t>& words) {
        std::memcpy(&bytes_[a & 0xFFFFFF], words.data(), 2 * words.size());
    }

private:
    std::vector<uint8_t> bytes_;
};

constexpr uint32_t kCode = 0x8C010000;
constexpr uint32_t kReturn = 0x8C00FFF0;  // PR at entry: the final RTS stops there
constexpr uint32_t kBuffer = 0x8C200000;

void run_program(benchmark::State& state, const std::vector<uint16_t>& program) {
    RamMemory mem;
    mem.load(kCode, program);
    korvo::sh4::InterpStats stats;
    for (auto _ : state) {
        Context ctx{};
        ctx.sr = 0x700000F0;
        korvo::sh4::write_fpscr(ctx, 0x00040001);
        ctx.next_event = korvo::sh4::kNoEvent;
        ctx.pc = kCode;
        ctx.pr = kReturn;
        ctx.r[4] = kBuffer;
        korvo::sh4::interpret(ctx, mem, kReturn, {}, &stats);
        benchmark::DoNotOptimize(ctx.r[2]);
    }
    state.SetItemsProcessed(static_cast<int64_t>(stats.instructions));
    state.counters["guest_MIPS"] = benchmark::Counter(static_cast<double>(stats.instructions) / 1e6,
                                                      benchmark::Counter::kIsRate);
}

// A checksum over 4,096 words: load, add, xor, rotate, count, branch.
void BM_ChecksumLoop(benchmark::State& state) {
    run_program(state, {
        0xE200,          // mov #0,r2
        0xE300,          // mov #0,r3
        0xE510,          // mov #16,r5
        0x4518,          // shll8 r5: 4,096
        0x6046,          // loop: mov.l @r4+,r0
        0x320C,          // add r0,r2
        0x232A,          // xor r2,r3
        0x4304,          // rotl r3
        0x4510,          // dt r5
        0x8BF9,          // bf loop
        0x000B,          // rts
        0x0009,          // nop
    });
}
BENCHMARK(BM_ChecksumLoop);

// Nested loops with a delayed branch, a call per inner pass, stores and a
// little single-precision work.
void BM_MixedLoop(benchmark::State& state) {
    run_program(state, {
        0x4F22,          // sts.l pr,@-r15
        0xE620,          // mov #32,r6: outer count
        0xF08D,          // fldi0 fr0
        0xF19D,          // fldi1 fr1
        0xE740,          // outer: mov #64,r7
        0x6843,          // mov r4,r8
        0xB008,          // inner: bsr step
        0x7801,          // add #1,r8 (slot)
        0x4710,          // dt r7
        0x8FFB,          // bf/s inner
        0xF010,          // fadd fr1,fr0 (slot)
        0x4610,          // dt r6
        0x8BF6,          // bf outer
        0x4F26,          // lds.l @r15+,pr
        0x000B,          // rts
        0x0009,          // nop
        0x6183,          // step: mov r8,r1
        0x2812,          // mov.l r1,@r8
        0x618E,          // exts.b r8,r1
        0x000B,          // rts
        0x3218,          // sub r1,r2 (slot)
    });
}
BENCHMARK(BM_MixedLoop);

}  // namespace
