// The sound chip as a whole, driven by programs of our own: an SH-4 program
// loads a sound driver (ARM7 code and sample tables) into wave RAM, writes a
// DSP effect program and releases the ARM7; the driver starts a PCM16, a
// PCM8, an ADPCM and a DSP-only voice from timer A interrupts. The samples
// reach the host's sink, are written as a WAV file by our writer, and
// Python's wave module reads it back; pitch, level and pan are measured
// there and compared with what the chip's formulas give.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/aica/aica.h"
#include "engine/runtime.h"
#include "engine/sh4/cpu_state.h"
#include "engine/system.h"
#include "host/sample_sink.h"
#include "host/wav_writer.h"

namespace korvo::aica {
namespace {

constexpr uint32_t kLoadAddress = 0x8C010000;
constexpr uint32_t kPackage = 0x100000;  // main-RAM offset of the driver package
constexpr uint32_t kPcm16Table = 0x10000, kPcm8Table = 0x11000, kAdpcmTable = 0x12000;
constexpr uint32_t kPackageBytes = 0x13000;
constexpr uint32_t kSamplesPerVoice = 34 * 64;  // timer A: 34 ticks of 64 samples
constexpr uint64_t kRunCycles = 62'000'000;      // 13,671 samples

struct StopRun {};

std::vector<char> read_file(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// One period of a sine, ADPCM-coded from the decoder's state at the loop
// start (sample 0, step 127), nibble by nibble the closest.
std::vector<uint8_t> adpcm_sine(int period, double amplitude) {
    std::vector<uint8_t> bytes(period / 2, 0);
    int32_t x = 0;
    int32_t s = 127;
    for (int i = 0; i < period; ++i) {
        const double target = amplitude * std::sin(2 * M_PI * i / period);
        uint32_t best = 0;
        double best_error = 1e9;
        for (uint32_t n = 0; n < 16; ++n) {
            int32_t tx = x;
            int32_t ts = s;
            adpcm_decode(n, tx, ts);
            if (std::fabs(tx - target) < best_error) {
                best_error = std::fabs(tx - target);
                best = n;
            }
        }
        adpcm_decode(best, x, s);
        bytes[i / 2] |= static_cast<uint8_t>(i & 1 ? best << 4 : best);
    }
    return bytes;
}

struct Measured {
    double left_hz, left_amp, right_hz, right_amp;
};

class SoundProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::strlen(KORVO_SOUND_LOADER) == 0 || std::strlen(KORVO_SOUND_DRIVER) == 0) {
            GTEST_SKIP() << "no SH-4 or ARM cross assembler: guest programs not built";
        }
        loader = read_file(KORVO_SOUND_LOADER);
        driver = read_file(KORVO_SOUND_DRIVER);
        ASSERT_FALSE(loader.empty());
        ASSERT_FALSE(driver.empty());
        ASSERT_LT(driver.size(), 0x8000u);
    }

    void build_package() {
        uint8_t* ram = sys.memory.main_ram;
        std::memcpy(ram + (kLoadAddress & 0xFFFFFF), loader.data(), loader.size());
        uint8_t* package = ram + kPackage;
        std::memcpy(package, driver.data(), driver.size());
        for (int i = 0; i < 100; ++i) {
            const auto v = static_cast<int16_t>(std::lround(8000 * std::sin(2 * M_PI * i / 100)));
            package[kPcm16Table + 2 * i] = static_cast<uint8_t>(v);
            package[kPcm16Table + 2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
        }
        for (int i = 0; i < 50; ++i) {
            package[kPcm8Table + i] = static_cast<uint8_t>(std::lround(100 * std::sin(2 * M_PI * i / 50)));
        }
        const std::vector<uint8_t> adpcm = adpcm_sine(200, 16000);
        std::memcpy(package + kAdpcmTable, adpcm.data(), adpcm.size());
    }

    void run() {
        build_package();
        aica.sample_sink = [this](int16_t l, int16_t r) {
            sink(l, r);
            // The key-on happens in the ARM7's slice of the sample it sounds in.
            if (aica.mixer.key_ons != key_ons_seen) {
                key_ons_seen = aica.mixer.key_ons;
                voice_starts.push_back(sample_index);
            }
            ++sample_index;
        };
        sink.arm_pc = &aica.arm.pc;
        sink.volume_percent = &volume;
        sink.record = true;

        sys.install();
        sh4::Context& ctx = sys.ctx;
        ctx.pc = kLoadAddress;
        ctx.vbr = 0x8C000000;
        sh4::write_sr(ctx, 0x400000F0);
        sh4::write_fpscr(ctx, 0x00040001);
        ctx.r[15] = 0x8C00F400;
        ctx.next_event = 0;
        const uint32_t stop = sys.scheduler.add("stop", [](uint64_t, uint64_t) { throw StopRun{}; });
        sys.scheduler.schedule(stop, kRunCycles);
        try {
            run_guest(ctx, sys.memory, kLoadAddress);
            ADD_FAILURE() << "the program returned";
        } catch (const StopRun&) {
        }
        set_hooks(nullptr);
    }

    uint32_t wave_word(uint32_t addr) const {
        uint32_t v;
        std::memcpy(&v, sys.memory.wave_ram + addr, 4);
        return v;
    }

    // Writes the WAV and measures the windows with Python's wave module.
    std::vector<Measured> measure(const std::vector<std::pair<uint64_t, uint64_t>>& windows) {
        const auto path = std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "_sound.wav");
        std::FILE* out = std::tmpfile();
        EXPECT_EQ(host::write_wav(path.c_str(), sink.capture.samples(), out, stderr), host::WavResult::kWritten);
        std::fclose(out);
        std::string cmd = "python3 " + std::string(KORVO_WAV_MEASURE) + " " + path.string();
        for (const auto& [a, b] : windows) cmd += " " + std::to_string(a) + ":" + std::to_string(b);
        std::vector<Measured> result;
        std::FILE* p = popen(cmd.c_str(), "r");
        if (p == nullptr) return result;
        Measured m{};
        while (std::fscanf(p, "%lf %lf %lf %lf", &m.left_hz, &m.left_amp, &m.right_hz, &m.right_amp) == 4) {
            result.push_back(m);
        }
        pclose(p);
        std::filesystem::remove(path);
        return result;
    }

    System sys;
    Aica aica{sys.scheduler, sys.holly_intc, sys.memory};
    host::HostSampleSink sink;
    int32_t volume = 100;
    uint64_t key_ons_seen = 0;
    uint64_t sample_index = 0;
    std::vector<uint64_t> voice_starts;
    std::vector<char> loader;
    std::vector<char> driver;
};

TEST_F(SoundProgram, VoicesFromTimerInterruptsReachTheWavFile) {
    sys.memory.map_mmio(Aica::kBase, Aica::kEnd, &aica);
    run();

    // The driver took five timer FIQs (level 1) and keyed four voices on,
    // one per FIQ, 2,176 samples apart.
    EXPECT_TRUE(aica.arm.running);
    EXPECT_GE(wave_word(0x8000), 5u);
    EXPECT_EQ(wave_word(0x8004), 1u);
    EXPECT_GE(aica.arm.fiqs, 5u);
    EXPECT_EQ(aica.arm.undefined, 0u);
    ASSERT_EQ(voice_starts.size(), 4u);
    for (size_t k = 1; k < voice_starts.size(); ++k) {
        EXPECT_EQ(voice_starts[k] - voice_starts[k - 1], kSamplesPerVoice) << "voice " << k;
    }
    EXPECT_GE(aica.timer_overflows, 5u);
    EXPECT_FALSE(aica.mixer.dsp_idle);
    EXPECT_EQ(sink.capture.bytes(), 4 * aica.samples);
    // The ARM7 spends its slices in its idle loop.
    const uint32_t idle = aica.arm.pc & ~3u;
    EXPECT_GT(sink.histogram.at(idle), aica.samples / 2);

    // Each voice's window, clear of its attack and of the next key-on.
    std::vector<std::pair<uint64_t, uint64_t>> windows;
    for (uint64_t start : voice_starts) windows.emplace_back(start + 300, start + kSamplesPerVoice - 50);
    if (std::system("python3 -c 'import wave' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    const std::vector<Measured> m = measure(windows);
    ASSERT_EQ(m.size(), 4u);

    // Every voice plays 441 Hz: 44,100 x step / 1024 / period samples.
    // Levels: the sine's amplitude times the gain of its attenuation, with
    // 1/16 for 64 units (pan 8), 1/4 for TL 32, 1/2 for DISDL 13, and the DSP's
    // COEF 0x4000 halving its input. Tolerances: 1% of the level (8-bit and
    // ADPCM samples and the interpolation stay well inside), 0.1% of the pitch.
    struct Expected {
        const char* voice;
        double left_amp, right_amp;
    } expected[] = {
        {"PCM16, pan 8 to the left", 500, 8000},
        {"PCM8, octave -1, TL 32", 6400, 6400},
        {"ADPCM, octave 1, DISDL 13, right silent", 8000, 0},
        {"DSP effect send, right only", 0, 4000},
    };
    for (size_t k = 0; k < 4; ++k) {
        const Expected& e = expected[k];
        const Measured& got = m[k];
        SCOPED_TRACE(e.voice);
        if (e.left_amp > 0) {
            EXPECT_NEAR(got.left_hz, 441.0, 441.0 * 0.001);
            EXPECT_NEAR(got.left_amp, e.left_amp, e.left_amp * 0.01);
        } else {
            EXPECT_LT(got.left_amp, 2.0);
        }
        if (e.right_amp > 0) {
            EXPECT_NEAR(got.right_hz, 441.0, 441.0 * 0.001);
            EXPECT_NEAR(got.right_amp, e.right_amp, e.right_amp * 0.01);
        } else {
            EXPECT_LT(got.right_amp, 2.0);
        }
    }
}

}  // namespace
}  // namespace korvo::aica
