// The sound chip's per-sample work: all 64 channels playing with filter and
// LFO, and a full 128-step DSP program. One iteration of the "second"
// benchmarks is one second of guest audio (44,100 samples), so its time over
// one second is the share of a host core the chip needs at real time.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/aica/aica.h"
#include "engine/aica/mixer.h"
#include "engine/system.h"

namespace {

using korvo::aica::Mixer;

constexpr int kSamplesPerSecond = 44100;

struct Registers {
    explicit Registers(uint8_t* regs) : regs(regs) {}
    void set(uint32_t off, uint32_t value) {
        regs[off] = static_cast<uint8_t>(value);
        regs[off + 1] = static_cast<uint8_t>(value >> 8);
    }
    uint8_t* regs;
};

// Writes a register through `write` (the chip's or the mixer's path).
enum Parts { kChannels = 1, kDsp = 2, kBoth = 3 };

template <class Write>
void program_chip(Write write, uint8_t* wave, int parts = kBoth) {
    // Wave data: a saw in PCM16, PCM8 and ADPCM bytes.
    for (uint32_t i = 0; i < 0x10000; ++i) wave[0x10000 + i] = static_cast<uint8_t>(i * 7);
    write(0x2800, 0x000F);
    write(0x2804, 0x0020);  // ring at 64 KB
    for (uint32_t c = 0; c < 64; ++c) {
        const uint32_t base = c * 0x80;
        const uint32_t format = c % 3;  // PCM16, PCM8, ADPCM
        write(base + 0x04, 0x0000);
        write(base + 0x08, 0x0010);
        write(base + 0x0C, 0x7000);
        write(base + 0x10, 0x001F);
        write(base + 0x14, 0x001F);
        // Pitches from an octave down to an octave up.
        const uint32_t octave[4] = {15, 0, 0, 1};
        write(base + 0x18, octave[c % 4] << 11 | (c * 13) % 0x400);
        write(base + 0x1C, 0x8000 | 20u << 10 | 2u << 8 | 3u << 5 | 2u << 3 | 3);
        write(base + 0x20, 0x00F0 | (c & 15));
        write(base + 0x24, 0x0F00 | (c & 31));
        write(base + 0x28, 0x0808);
        for (uint32_t n = 0; n < 5; ++n) write(base + 0x2C + 4 * n, 0x0800 + 0x100 * n);
        write(base + 0x40, 0x1010);
        write(base + 0x44, 0x1010);
        write(base + 0x00, 0x0200 | format << 7 | 0x01);
    }
    // Key every channel on at once (KYONEX on the last write).
    for (uint32_t c = 0; c < 64 && (parts & kChannels); ++c) {
        const uint32_t r0 = 0x4200 | (c % 3) << 7 | 0x01;
        write(c * 0x80, c == 63 ? r0 | 0x8000 : r0);
    }
    // 128 steps that all do work: multiply-accumulate from TEMP and MIXS,
    // TEMP and EFREG writes, ring reads and writes on the odd steps.
    for (uint32_t i = 0; i < 128 && (parts & kDsp); ++i) {
        const uint32_t base = 0x3400 + 16 * i;
        write(0x3000 + 4 * i, 0x0800 + i);
        write(base, (i & 127) << 9 | 0x100 | ((i + 1) & 127) << 1);
        write(base + 4, 0x8000 | 1u << 13 | (32 + (i & 15)) << 7 | 0x40 | (i & 31) << 1);
        write(base + 8, (i & 1 ? 0x6000 : 0) | 0x1000 | (i & 15) << 8 | 0x0001);
        write(base + 12, (i & 63) << 9 | 0x80);
    }
    for (uint32_t i = 0; i < 64; ++i) write(0x3200 + 4 * i, i * 97);
    for (uint32_t i = 0; i < 16; ++i) write(0x2000 + 4 * i, 0x0C00 | i);
}

void BM_MixerSecond(benchmark::State& state) {
    std::vector<uint8_t> regs(korvo::aica::kRegisterFileSize, 0);
    std::vector<uint8_t> wave(korvo::aica::kWaveRamSize, 0);
    Mixer mixer(regs.data(), wave.data());
    Registers r(regs.data());
    program_chip(
        [&](uint32_t off, uint32_t value) {
            r.set(off, value);
            if (off < 0x2000) mixer.write_channel(off >> 7, off & 0x7F, 2);
            if (off == 0x2804) mixer.update_ring();
            if (off >= 0x3400 && off < 0x3C00) mixer.mark_program();
        },
        wave.data(), static_cast<int>(state.range(0)));
    int16_t left = 0;
    int16_t right = 0;
    for (auto _ : state) {
        for (int i = 0; i < kSamplesPerSecond; ++i) {
            // Keep every channel sounding: re-key the ones that ended.
            if ((i & 1023) == 0 && (state.range(0) & kChannels) && mixer.active_channels() != 64) {
                r.set(0, regs[0] | 0x80);
                mixer.write_channel(0, 0, 2);
            }
            mixer.mix(left, right);
        }
        benchmark::DoNotOptimize(left);
        benchmark::DoNotOptimize(right);
    }
    state.counters["active"] = mixer.active_channels();
    state.counters["dsp_steps"] = mixer.step_count;
    state.counters["core_share_%"] = benchmark::Counter(
        state.iterations() / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Argument: 3 channels and DSP, 1 channels only, 2 the DSP only.
BENCHMARK(BM_MixerSecond)->Arg(kBoth)->Arg(kChannels)->Arg(kDsp)->Unit(benchmark::kMillisecond);

// The most a guest can make the sample fetch cost: all 64 channels at the top
// pitch (octave 7, FNS 0x3FF: about 256 samples per output sample), looping
// over the whole 64K-sample range, with no filter, envelope or LFO work to
// hide it. Argument: the source (0 PCM16, 1 PCM8, 2 ADPCM, 3 ADPCM long
// stream, 4 noise).
void BM_TopPitchSecond(benchmark::State& state) {
    std::vector<uint8_t> regs(korvo::aica::kRegisterFileSize, 0);
    std::vector<uint8_t> wave(korvo::aica::kWaveRamSize, 0);
    for (uint32_t i = 0; i < korvo::aica::kWaveRamSize; ++i) wave[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    Mixer mixer(regs.data(), wave.data());
    Registers r(regs.data());
    const auto write = [&](uint32_t off, uint32_t value) {
        r.set(off, value);
        mixer.write_channel(off >> 7, off & 0x7F, 2);
    };
    const uint32_t source = static_cast<uint32_t>(state.range(0));
    const uint32_t format = source == 4 ? 0x0400 : source << 7;
    write(0x2800, 0x000F);
    const auto key_format = [&](uint32_t c) { return 0x0200 | format | (c & 0x1F); };  // loop on
    for (uint32_t c = 0; c < 64; ++c) {
        const uint32_t base = c * 0x80;
        write(base + 0x04, (c * 0x400) & 0xFFFF);
        write(base + 0x08, 0x0000);
        write(base + 0x0C, 0xFFFF);
        write(base + 0x10, 0x001F);      // AR 31, no decay
        write(base + 0x14, 15u << 10);   // KRS 15, RR 0
        write(base + 0x18, 7u << 11 | 0x3FF);
        write(base + 0x24, 0x0F00 | (c & 31));
        write(base + 0x28, 0x0020);      // LPOFF
        write(base + 0x00, key_format(c));
    }
    // Key every channel on at once (KYONEX on the last write).
    for (uint32_t c = 0; c < 64; ++c) write(c * 0x80, key_format(c) | (c == 63 ? 0xC000 : 0x4000));
    int16_t left = 0;
    int16_t right = 0;
    for (auto _ : state) {
        for (int i = 0; i < kSamplesPerSecond; ++i) mixer.mix(left, right);
        benchmark::DoNotOptimize(left);
        benchmark::DoNotOptimize(right);
    }
    state.counters["active"] = mixer.active_channels();
    state.counters["core_share_%"] = benchmark::Counter(
        state.iterations() / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TopPitchSecond)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// The whole sample event through the chip's register map, the ARM7 held.
void BM_ChipSecond(benchmark::State& state) {
    korvo::System sys;
    korvo::aica::Aica aica(sys.scheduler, sys.holly_intc, sys.memory);
    program_chip([&](uint32_t off, uint32_t value) { aica.write(korvo::aica::Aica::kBase + off, value, 2); },
                 sys.memory.wave_ram);
    uint64_t sum = 0;
    aica.sample_sink = [&](int16_t l, int16_t r) { sum += static_cast<uint16_t>(l) + static_cast<uint16_t>(r); };
    for (auto _ : state) {
        for (int i = 0; i < kSamplesPerSecond; ++i) aica.step_sample();
        benchmark::DoNotOptimize(sum);
    }
    state.counters["active"] = aica.mixer.active_channels();
    state.counters["core_share_%"] = benchmark::Counter(
        state.iterations() / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ChipSecond)->Unit(benchmark::kMillisecond);

// Our ARM7 sound driver (the end-to-end test's) on the chip for a guest
// second: ARM7 instructions per host second, with its timer FIQs and voices.
void BM_DriverSecond(benchmark::State& state) {
    std::ifstream file(KORVO_SOUND_DRIVER, std::ios::binary);
    const std::vector<char> driver{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (driver.empty()) {
        state.SkipWithError("sound driver not built (no arm-none-eabi tools)");
        return;
    }
    korvo::System sys;
    korvo::aica::Aica aica(sys.scheduler, sys.holly_intc, sys.memory);
    std::memcpy(sys.memory.wave_ram, driver.data(), driver.size());
    aica.write(korvo::aica::Aica::kBase + korvo::aica::Aica::kArmReset, 0, 2);
    uint64_t instructions = 0;
    for (auto _ : state) {
        const uint64_t before = aica.arm.instructions;
        for (int i = 0; i < kSamplesPerSecond; ++i) aica.step_sample();
        instructions += aica.arm.instructions - before;
    }
    state.counters["arm7_ips"] = benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
    state.counters["fiqs"] = static_cast<double>(aica.arm.fiqs);
    state.counters["core_share_%"] = benchmark::Counter(
        state.iterations() / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DriverSecond)->Unit(benchmark::kMillisecond);

}  // namespace
