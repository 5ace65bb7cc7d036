// ARM7 instructions per second on a sound-driver-like loop: a status
// register poll, block loads of channel words, multiply-accumulate, clamping,
// word, byte and signed halfword accesses, a register-specified shift and
// conditional wrap-around (items per second = ARM7 instructions per second).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/aica/arm7.h"

namespace {

// Wave RAM and a register block that reads as zero.
class BenchBus final : public korvo::aica::ArmBus {
public:
    BenchBus() : ram_(2 * 1024 * 1024, 0) {}
    uint8_t* sound_ram() override { return ram_.data(); }
    uint32_t read(uint32_t, uint32_t) override { return 0; }
    void write(uint32_t, uint32_t, uint32_t) override {}

private:
    std::vector<uint8_t> ram_;
};

const uint32_t kDriverLoop[] = {
    0xE3A08801,  // mov r8, #0x10000
    0xE288BA01,  // add r11, r8, #0x1000
    0xE3A09502,  // mov r9, #0x800000
    0xE3A0A040,  // mov r10, #64
    // loop:
    0xE5990010,  // ldr r0, [r9, #16]
    0xE3100C01,  // tst r0, #256
    0x1AFFFFFC,  // bne loop
    0xE8B8001E,  // ldmia r8!, {r1-r4}
    0xE0811002,  // add r1, r1, r2
    0xE0050493,  // mul r5, r3, r4
    0xE0265291,  // mla r6, r1, r2, r5
    0xE1A06246,  // mov r6, r6, asr #4
    0xE3560C01,  // cmp r6, #256
    0xC3A06C01,  // movgt r6, #256
    0xE5086010,  // str r6, [r8, #-16]
    0xE558700C,  // ldrb r7, [r8, #-12]
    0xE1877407,  // orr r7, r7, r7, lsl #8
    0xE548700B,  // strb r7, [r8, #-11]
    0xE158C0F8,  // ldrsh r12, [r8, #-8]
    0xE08CCA3C,  // add r12, r12, r12, lsr r10
    0xE158000B,  // cmp r8, r11
    0x23A08801,  // movhs r8, #0x10000
    0xE25AA001,  // subs r10, r10, #1
    0x03A0A040,  // moveq r10, #64
    0xEAFFFFEA,  // b loop
};

void BM_Arm7DriverLoop(benchmark::State& state) {
    BenchBus bus;
    std::memcpy(bus.sound_ram(), kDriverLoop, sizeof kDriverLoop);
    for (uint32_t a = 0x10000; a < 0x11000; a += 4) {
        const uint32_t v = a * 2654435761u;
        std::memcpy(bus.sound_ram() + a, &v, 4);
    }
    korvo::aica::Arm7 cpu(&bus);
    cpu.reset();
    cpu.set_running(true);
    const uint64_t before = cpu.instructions;
    for (auto _ : state) {
        cpu.run(512);  // one sample's slice
    }
    state.SetItemsProcessed(static_cast<int64_t>(cpu.instructions - before));
    state.counters["slices_per_host_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Arm7DriverLoop);

}  // namespace
