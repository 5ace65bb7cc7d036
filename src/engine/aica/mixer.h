#pragma once
// The sound generator: 64 channels summed into a dry stereo pair and 16
// effect sends, the effect DSP with its ring buffer in wave RAM, the DSP
// returns, the master stage, optional soft clipping and the clamp to 16 bits.

#include <array>
#include <cstdint>
#include <memory>

#include "engine/aica/channel.h"

namespace korvo::aica {

// One decoded DSP step, laid out for the per-sample loop: the register
// fields the loop needs as indices, masks and bounds, so that a step pays
// only for what it does.
struct DspStep {
    // INPUTS: the register IRA names and its shift (MIXS 4; EXTS, zero at
    // every run, and the unused sources read a constant 0).
    const int32_t* input = nullptr;
    // The MEMS register IWT loads and the EFREG register EWT stores.
    int32_t* iwt_to = nullptr;
    uint8_t* efreg = nullptr;
    // The shifter: ACC shifted left by `shift_left`, then held in
    // [low, high] (the full range where it wraps or passes unchanged).
    int64_t low = 0;
    int64_t high = 0;
    // Taken from COEF and MADRS when the program is decoded (writes to
    // either mark the program for decoding again).
    int32_t coef = 0;     // COEF of the step as Y: signed, shifted right by 3
    uint32_t madrs = 0;   // MADRS[MASA], plus one with NXADR
    // B: (TEMP or ACC) & b_mask, negated when b_negate is all ones.
    uint32_t b_mask = 0;
    uint32_t b_negate = 0;
    uint16_t flags = 0;
    uint8_t tra = 0, twa = 0, ysel = 0, shift = 0;
    uint8_t input_shift = 0;
    uint8_t shift_left = 0;
    // The slots of the memory read pipeline this step's IWT takes from and
    // its MRD fills.
    uint8_t rd_take = 0;
    uint8_t rd_fill = 0;

    static constexpr uint16_t kTwt = 1u << 1;
    static constexpr uint16_t kXsel = 1u << 2;
    static constexpr uint16_t kIwt = 1u << 3;
    static constexpr uint16_t kEwt = 1u << 4;
    static constexpr uint16_t kAdrl = 1u << 5;
    static constexpr uint16_t kFrcl = 1u << 6;
    static constexpr uint16_t kYrl = 1u << 7;
    static constexpr uint16_t kBsel = 1u << 10;
    static constexpr uint16_t kMwt = 1u << 11;
    static constexpr uint16_t kMrd = 1u << 12;
    static constexpr uint16_t kTable = 1u << 13;
    static constexpr uint16_t kAdreb = 1u << 14;
    // MRD or MWT on an odd step: the only steps that reach memory.
    static constexpr uint16_t kMemory = 1u << 15;
};

// Register offsets of the mixer and DSP in the chip's register file.
namespace mreg {
constexpr uint32_t kChannelAreaEnd = 0x2000;  // 64 blocks of 0x80 from 0
constexpr uint32_t kChannelStride = 0x80;
constexpr uint32_t kEffectOut = 0x2000;    // EFSDL, EFPAN of EFREG i at + 4i
constexpr uint32_t kMaster = 0x2800;       // MONO, divide-by-4, MVOL
constexpr uint32_t kRing = 0x2804;         // RBL, RBP
constexpr uint32_t kMidi = 0x2808;
constexpr uint32_t kMonitorSelect = 0x280C;
constexpr uint32_t kMonitorEnvelope = 0x2810;
constexpr uint32_t kMonitorPosition = 0x2814;
constexpr uint32_t kCoef = 0x3000;
constexpr uint32_t kMadrs = 0x3200;
constexpr uint32_t kMpro = 0x3400;
constexpr uint32_t kMproEnd = 0x3C00;
constexpr uint32_t kTemp = 0x4000;
constexpr uint32_t kMems = 0x4400;
constexpr uint32_t kMixs = 0x4500;
constexpr uint32_t kWorkEnd = 0x4580;
constexpr uint32_t kEfreg = 0x4580;
constexpr uint32_t kExts = 0x45C0;

constexpr uint32_t kMono = 1u << 15;
constexpr uint32_t kDivideBy4 = 1u << 8;
}  // namespace mreg

constexpr uint32_t kChannels = 64;
constexpr uint32_t kDspSteps = 128;
constexpr uint32_t kWaveRamSize = 0x200000;
constexpr uint32_t kRegisterFileSize = 0x8000;

class Mixer {
public:
    Mixer(uint8_t* regs, uint8_t* wave);
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    void reset();
    // A guest write to a channel register has been stored.
    void write_channel(uint32_t channel, uint32_t reg, uint32_t size);
    unsigned active_channels() const;
    // The monitoring registers before a guest read of 0x2808-0x2817.
    void refresh_status(uint32_t offset, bool byte_access);
    // KYONEX written to channel `writer`: applies every channel's key bit.
    void key_execute(uint32_t writer);

    void mix(int16_t& left, int16_t& right);
    // Every playing channel's sample into the dry pair and the sends.
    void mix_channels(int32_t& left, int32_t& right);
    void run_dsp();
    void update_ring();
    void mark_program() { dsp_dirty = true; }
    uint32_t read_dsp_work(uint32_t offset, uint32_t size) const;
    void write_dsp_work(uint32_t offset, uint32_t value, uint32_t size);

    // The 16-bit register at a byte offset of the register file.
    uint32_t reg16(uint32_t offset) const {
        return regs[offset] | static_cast<uint32_t>(regs[offset + 1]) << 8;
    }
    void set_reg16(uint32_t offset, uint32_t value) {
        regs[offset] = static_cast<uint8_t>(value);
        regs[offset + 1] = static_cast<uint8_t>(value >> 8);
    }

    uint64_t dsp_work_writes = 0;
    uint64_t key_ons = 0;
    uint64_t samples = 0;
    uint64_t nonzero_samples = 0;
    const bool* soft_clip = nullptr;
    uint8_t* regs;
    uint8_t* wave;
    std::unique_ptr<Channel[]> channels;
    std::array<int32_t, 128> temp{};
    std::array<int32_t, 32> mems{};
    std::array<int32_t, 16> mixs{};
    uint32_t ring_base = 0;
    uint32_t ring_mask = 0x7FFF;
    uint32_t mdec_ct = 1;
    bool dsp_idle = true;
    bool dsp_dirty = true;
    int32_t step_count = 0;
    std::array<DspStep, kDspSteps> program{};
    // The probe's window holds the sample being mixed.
    bool probing = false;

private:
    void reset_dsp();
    void decode_program();
    void add_effect_returns(int32_t& left, int32_t& right) const;
    void master_stage(int32_t& left, int32_t& right) const;
};

// Soft clip of one output value: unchanged up to 24576, then a tanh knee
// that approaches 32767.
int32_t soft_clip_value(int32_t v);
// DSP memory words: 16-bit floating point in wave RAM (sign, 4-bit exponent,
// 11-bit mantissa with a hidden leading bit below exponent 12).
namespace dsp_detail {
// By a memory word's sign and exponent (its top 5 bits): the sign and hidden
// bit above the mantissa, and the arithmetic right shift that places them.
struct WordTop {
    uint32_t high;
    uint32_t shift;
};
inline constexpr std::array<WordTop, 32> kWordTop = [] {
    std::array<WordTop, 32> table{};
    for (uint32_t top = 0; top < 32; ++top) {
        const uint32_t sign = top >> 4;
        const uint32_t exponent = top & 15;
        const uint32_t hidden = sign ^ (exponent < 12 ? 1u : 0u);
        table[top] = {sign << 31 | hidden << 30, 8 + (exponent < 11 ? exponent : 11)};
    }
    return table;
}();
}  // namespace dsp_detail

inline int32_t dsp_word_to_value(uint32_t word) {
    const dsp_detail::WordTop& top = dsp_detail::kWordTop[(word >> 11) & 31];
    return static_cast<int32_t>(top.high | (word & 0x7FF) << 19) >> top.shift;
}

inline uint32_t dsp_value_to_word(int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    const uint32_t sign = (v >> 23) & 1;
    // The bits below bit 23 that repeat it, at most 12.
    const uint32_t repeats = static_cast<uint32_t>(__builtin_clrsb(static_cast<int32_t>(v << 8)));
    const uint32_t exponent = repeats < 12 ? repeats : 12;
    const uint32_t mantissa = ((v << (exponent < 11 ? exponent : 11)) >> 11) & 0x7FF;
    return sign << 15 | exponent << 11 | mantissa;
}

}  // namespace korvo::aica
