// Host overhead of one headless guest frame of the sample program: the
// scheduler, the sync generator and its per-frame hook with a --press
// script, the Maple bus, the sound chip with its ARM7 looping a tone, the
// clock and the watchdog, with the guest's own code left out. The counter
// core_share_at_60fps is that time as a share of one core at 60 frames a
// second (goal: below 0.10).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "engine/aica/aica.h"
#include "engine/aica/rtc.h"
#include "engine/hle/bios.h"
#include "engine/maple/bus.h"
#include "engine/maple/controller.h"
#include "engine/maple/vibration_pack.h"
#include "engine/pvr/core.h"
#include "engine/system.h"
#include "host/extension.h"
#include "host/press_script.h"
#include "host/run_hooks.h"
#include "host/sample_sink.h"

namespace {

using namespace korvo;

// The sample program's ARM7 side (tests/host/sample/tone.s): keys a looped
// square wave on channel 0 and spins.
constexpr uint32_t kArmTone[] = {
    0xE3A00502, 0xE59F203C, 0xE3A0100F, 0xE5821000, 0xE3A01060, 0xE5801028, 0xE3A01C0F,
    0xE5801024, 0xE3A01000, 0xE5801004, 0xE5801008, 0xE5801018, 0xE3A01040, 0xE580100C,
    0xE59F100C, 0xE5801000, 0xE2833001, 0xEAFFFFFD, 0x00802800, 0x0000C201,
};
constexpr uint64_t kFrameCycles = 200'000'000 / 60;

void BM_HostFrame(benchmark::State& state) {
    System sys;
    hle::Bios bios(sys);
    pvr::Core core(sys.scheduler, sys.holly_intc, sys.spg, sys.memory);
    sys.memory.map_mmio(pvr::Core::kRegBase, pvr::Core::kRegEnd, &core);
    maple::Bus bus(sys.scheduler, sys.holly_intc, sys.memory);
    auto controller_owner = std::make_unique<maple::Controller>();
    maple::Controller& controller = *controller_owner;
    bus.attach(0, std::move(controller_owner));
    bus.attach_sub_unit(0, 1, std::make_unique<maple::VibrationPack>());
    sys.memory.map_mmio(0x005F6C00, 0x005F6D00, &bus);
    sys.install();
    bios.boot(0x0C010000);

    const std::vector<host::PressStep> press = host::parse_press("a@2:100", stderr);
    host::FrameHook frame_hook{sys, host::extensions(), press, controller, bus};
    sys.spg.on_vblank = [&frame_hook] { frame_hook(); };

    aica::Aica aica(sys.scheduler, sys.holly_intc, sys.memory);
    sys.memory.map_mmio(0x00700000, 0x00708000, &aica);
    bool soft_clip = false;
    int32_t volume = 100;
    aica.mixer.soft_clip = &soft_clip;
    host::HostSampleSink sink;
    sink.arm_pc = &aica.arm.pc;
    sink.volume_percent = &volume;
    sink.record = true;
    aica.sample_sink = [&sink](int16_t l, int16_t r) { sink(l, r); };
    for (uint32_t i = 0; i < 32; ++i) {
        const uint32_t word = i < 16 ? 0x40004000u : 0xC000C000u;
        std::memcpy(sys.memory.wave_ram + 0x10000 + 4 * i, &word, 4);
    }
    std::memcpy(sys.memory.wave_ram, kArmTone, sizeof kArmTone);
    sys.memory.write32(0xA0702C00, 0);  // release the ARM7

    aica::Rtc rtc;
    const uint32_t rtc_event = sys.scheduler.add("rtc", [&](uint64_t, uint64_t) {
        ++rtc.seconds;
        sys.scheduler.schedule(rtc_event, 200'000'000);
    });
    sys.scheduler.schedule(rtc_event, 200'000'000);
    bool reported = false;
    host::Watchdog watchdog{sys, sys.spg.cycles_per_line, 0, 0, false, &reported, nullptr};
    watchdog.event = sys.scheduler.add("watchdog", [&watchdog](uint64_t now, uint64_t) { watchdog(now); });
    sys.scheduler.schedule(watchdog.event, watchdog.period);

    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        sys.ctx.cycles += kFrameCycles;
        sys.scheduler.run_until(sys.ctx.cycles);
        // The recording would grow without end across iterations.
        if (sink.capture.bytes() > 64 << 20) sink.capture = host::WavCapture{};
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["core_share_at_60fps"] = 60.0 * seconds / static_cast<double>(state.iterations());
    set_hooks(nullptr);
}
BENCHMARK(BM_HostFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
