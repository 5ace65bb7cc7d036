#pragma once
// One of the sound generator's 64 channels: its sample source, pitch, loop,
// amplitude envelope, filter with its own envelope, LFO and output levels.
// The registers live in the chip's register file; the record holds what is
// derived from them and what the channel's playback changes.

#include <cstdint>

#include "engine/aica/tables.h"

namespace korvo::aica {

class Mixer;
struct Channel;

// Channel register offsets inside the 128-byte block and their fields.
namespace creg {
constexpr uint32_t kKeyFormat = 0x00;  // KYONEX, KYONB, SSCTL, LPCTL, PCMS, SA high
constexpr uint32_t kStartLow = 0x04;
constexpr uint32_t kLoopStart = 0x08;
constexpr uint32_t kLoopEnd = 0x0C;
constexpr uint32_t kEnvelope1 = 0x10;  // D2R, D1R, AR
constexpr uint32_t kEnvelope2 = 0x14;  // LPSLNK, KRS, DL, RR
constexpr uint32_t kPitch = 0x18;      // OCT, FNS
constexpr uint32_t kLfo = 0x1C;        // LFORE, LFOF, PLFOWS, PLFOS, ALFOWS, ALFOS
constexpr uint32_t kSend = 0x20;       // IMXL, ISEL
constexpr uint32_t kDirect = 0x24;     // DISDL, DIPAN
constexpr uint32_t kLevel = 0x28;      // TL, VOFF, LPOFF, Q
constexpr uint32_t kFlv0 = 0x2C;       // FLV0-FLV4 every 4 bytes
constexpr uint32_t kFilterRates1 = 0x40;  // FAR, FD1R
constexpr uint32_t kFilterRates2 = 0x44;  // FD2R, FRR

constexpr uint32_t kKeyExecute = 1u << 15;
constexpr uint32_t kKeyOn = 1u << 14;
constexpr uint32_t kNoise = 1u << 10;
constexpr uint32_t kLoop = 1u << 9;
constexpr uint32_t kLoopLink = 1u << 14;
constexpr uint32_t kVoff = 1u << 6;
constexpr uint32_t kLpoff = 1u << 5;
}  // namespace creg

enum EgState : uint32_t { kAttack = 0, kDecay1 = 1, kDecay2 = 2, kRelease = 3 };

// Sample formats by PCMS, and the noise generator.
enum class Source : uint32_t { kPcm16 = 0, kPcm8 = 1, kAdpcm = 2, kAdpcmStream = 3, kNoise = 4 };

struct Lfo {
    int32_t countdown = 0;
    int32_t period = 0;
    uint8_t counter = 0;
    uint8_t am = 0;
    uint8_t am_shift = 8;
    int32_t pm = 0;
    const PitchLfoRow* pm_row = nullptr;
    uint32_t am_wave = 0;
    uint32_t pm_wave = 0;

    // One sample: moves the waveform phase every `period` samples.
    void step();
    // am and pm from the current counter.
    void derive();
};

// Moves the channel on by `samples` (at least 1) and loads the samples
// around its new position.
using FetchFn = void (*)(Channel&, uint32_t samples);
using PrimeFn = void (*)(Channel&);

struct Channel {
    Mixer* mixer = nullptr;
    uint8_t* regs = nullptr;
    const uint8_t* wave = nullptr;
    uint32_t index = 0;
    uint32_t start = 0;
    uint32_t position = 0;
    uint32_t phase = 0;
    uint32_t step = 0;
    int32_t current = 0;
    int32_t next = 0;
    uint32_t loop_start = 0;
    uint32_t loop_end = 0;
    bool loop_end_reached = false;
    int32_t adpcm_step = 127;
    int32_t adpcm_loop_step = 0;
    int32_t adpcm_loop_sample = 0;
    bool adpcm_loop_saved = false;
    uint32_t noise_state = 0;
    uint32_t att_left = 0;
    uint32_t att_right = 0;
    uint32_t att_send = 0;
    // All ones, or 0 while VOFF holds the envelope and LFO out of the level.
    uint32_t level_mask = ~0u;
    int32_t* send = nullptr;
    // Amplitude envelope.
    int32_t eg_level = 0;
    uint32_t eg_state = kAttack;
    uint32_t attack_div = 0;
    uint32_t decay1_rate = 0;
    uint32_t decay_level = 0;
    uint32_t decay2_rate = 0;
    uint32_t release_rate = 0;
    // Filter and its envelope.
    uint32_t cutoff = 0;
    uint32_t feg_stage = 0;
    int32_t flt_y1 = 0;
    int32_t flt_y2 = 0;
    int32_t flt_residue = 0;
    int32_t flt_q = 0;
    uint32_t feg_rate[4] = {};
    // Each stage's target: the next FLV as a cutoff.
    uint32_t feg_target[4] = {};
    bool filter_on = false;
    // The filter's coefficients for one cutoff and resonance, kept while
    // both stay (the cutoff moves only while its envelope does, and only its
    // bits from 16 up reach the coefficients).
    struct FilterCoefficients {
        uint32_t cutoff_step = ~0u;
        int32_t q = 0;
        int64_t a = 0;
        int64_t b = 0;
        int64_t h = 0;
        bool carry = false;
    } flt_coefficients;
    Lfo lfo;
    bool active = false;
    FetchFn fetch = nullptr;
    PrimeFn prime = nullptr;

    // The 16-bit register at a byte offset of the block (either byte).
    uint32_t reg(uint32_t offset) const {
        const uint32_t even = offset & 0x7E;
        return regs[even] | static_cast<uint32_t>(regs[even + 1]) << 8;
    }
    Source source() const;
    bool link() const { return (reg(creg::kEnvelope2) & creg::kLoopLink) != 0; }

    // A guest write to byte `offset` of the block has been stored.
    void write(uint32_t offset, uint32_t size);
    void choose_source();
    void update_start();
    void update_attenuation();
    void key_on();
    void key_off();
    // The system ends the channel: silent, released, key bit cleared.
    void end();
    void clear_key_bit();

    // Effective envelope rate of a 5-bit rate after key scaling.
    uint32_t effective_rate(uint32_t rate) const;
    void update_envelope_rates();
    void step_envelope();
    void update_filter();
    int32_t filter(int32_t x);
    void update_filter_coefficients();
    void step_filter_envelope();
    void setup_lfo();

    // One output sample: left and right dry outputs and the effect send.
    void render(int32_t& left, int32_t& right, int32_t& send_out);
    void mix(int32_t& left, int32_t& right);
};

// The ADPCM decoder's step for one nibble: updates the sample and the step.
inline void adpcm_decode(uint32_t nibble, int32_t& sample, int32_t& step) {
    static constexpr int32_t kScale[8] = {230, 230, 230, 230, 307, 409, 512, 614};
    const int32_t m = static_cast<int32_t>(nibble & 7);
    int32_t d = ((2 * m + 1) * step) >> 3;
    if (d > 32767) d = 32767;
    int32_t x = (nibble & 8) ? sample - d : sample + d;
    x = x < -32768 ? -32768 : x > 32767 ? 32767 : x;
    sample = x;
    int32_t s = (step * kScale[m]) >> 8;
    step = s < 127 ? 127 : s > 24576 ? 24576 : s;
}

}  // namespace korvo::aica
