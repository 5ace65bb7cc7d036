// Recorded behaviour of the sound generator on seeded random set-ups: every
// sample of both sides and the state the guest can see (channel positions,
// envelope levels and states, the monitor and interrupt registers, the DSP's
// work registers, its ring in wave RAM, the counters), folded into one hash
// per set-up. The hashes were taken from the plain per-sample code; the fast
// paths of the channels and the DSP must reproduce every one of them bit for
// bit, including register writes that land between two samples.
// The output's soft clip computes in float, in the host's own mode (round to
// nearest), whatever mode the guest's FPSCR asks for.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "aica_fixture.h"

namespace korvo::aica {
namespace {

using test::AicaFixture;

// splitmix64: the same sequence on every host and library.
class Rng {
public:
    explicit Rng(uint64_t seed) : state(seed) {}
    uint64_t next64() {
        // The state steps before it is mixed, so seed 0 gives usable output too.
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Takes the top n bits of one draw, so n must be 1 to 32: 0 would shift by 64, which is
    // undefined. bits(5) gives 0 to 31.
    uint32_t bits(uint32_t n) { return static_cast<uint32_t>(next64() >> (64 - n)); }
    // n must not be 0, so a GoldenRun needs at least one channel.
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(next64() % n); }
    // Uses up one draw whether it comes out true or false. chance(1, 4) is true when the draw
    // modulo 4 is 0.
    bool chance(uint32_t num, uint32_t den) { return below(den) < num; }

private:
    uint64_t state;
};

// An order-dependent hash: the same values added in another order, or split into other widths,
// give another result. Changing what is added, or how it is packed, makes the recorded hashes
// useless.
class Digest {
public:
    void add(uint64_t v) {
        hash = (hash ^ v) * 0x100000001B3ull;
        // The multiply carries changes only towards the high bits; this shift brings them back
        // down to the low ones.
        hash ^= hash >> 29;
    }
    // Folds whole 8-byte words in the host's byte order, then each left-over byte as a value of
    // its own. 11 bytes make one word and three single values, four add() calls in all.
    void add_bytes(const uint8_t* p, size_t n) {
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t w = 0;
            std::memcpy(&w, p + i, 8);
            add(w);
        }
        for (; i < n; ++i) add(p[i]);
    }
    uint64_t hash = 0xCBF29CE484222325ull;
};

// How a set-up is drawn.
enum class Profile : uint32_t {
    kPlain,   // unfiltered loops of every format, few writes, no DSP
    kShaped,  // filter, envelopes and LFOs everywhere, a DSP program
    kWild,    // every register bit random, DSP reading and writing anywhere
    kBusy,    // many register writes between samples
};

// One row of the table. `channels` is how many channels, counted from 0, get set up and written
// to; observe() still hashes all of them.
struct Recording {
    uint32_t seed;
    Profile profile;
    uint32_t channels;
    uint64_t expected;
};

// One set-up from start to hash. Every choice comes from the single `rng`, so adding, removing or
// moving a draw anywhere shifts all later ones and changes the hash. The mixer and the sample sink
// hold pointers into the object, so it must stay where it was built, and run() is meant for one
// call, since chip state and digest carry over.
class GoldenRun {
public:
    GoldenRun(uint32_t seed, Profile profile, uint32_t channels)
        : rng(0xA1CA0000ull + seed), profile(profile), channels(channels) {
        // The mixer gets the flag's address, so the value run() draws later still reaches it.
        f.aica.mixer.soft_clip = &soft_clip;
        f.aica.sample_sink = [this](int16_t l, int16_t r) {
            // Each side goes through uint16_t first. Without that a left sample of -1 would
            // sign-extend to 0xFFFFFFFF and wipe out the right side's half.
            digest.add(static_cast<uint16_t>(l) | static_cast<uint32_t>(static_cast<uint16_t>(r)) << 16);
        };
    }

    uint64_t run(uint32_t samples) {
        fill_wave();
        soft_clip = rng.chance(1, 2);
        for (uint32_t t = 0; t < 3; ++t) f.sh4_write(Aica::kTimerA + 4 * t, rng.bits(11));
        f.sh4_write(Aica::kScieb, rng.bits(11));
        f.sh4_write(Aica::kMcieb, rng.bits(11));
        // Outside kWild the volume stays between 11 and 15 so the mix remains audible; 0x8000
        // (mono) and 0x100 (divide by 4) are each set a quarter of the time.
        f.sh4_write(0x2800, wild() ? rng.bits(16) : (rng.chance(1, 4) ? 0x8000u : 0) | (rng.chance(1, 4) ? 0x100u : 0) |
                                                        (11 + rng.below(5)));
        for (uint32_t c = 0; c < channels; ++c) setup_channel(c);
        if (profile != Profile::kPlain) setup_dsp();
        // setup_channel() leaves the execute bit clear, so no channel starts until all of them and
        // the DSP are set up.
        key_execute();
        // One in this many tries makes another write before the sample, so a gap can hold none or
        // several. The average is one write per sample for kBusy, 1 in 63 for kPlain and 1 in 15
        // for the others.
        const uint32_t write_odds = profile == Profile::kBusy ? 2 : profile == Profile::kPlain ? 64 : 16;
        for (uint32_t k = 0; k < samples; ++k) {
            while (rng.chance(1, write_odds)) between_samples();
            f.aica.step_sample();
            // 8000 samples give 31 of these snapshots, the last after sample 7936; the call after
            // the loop covers the remaining 64.
            if ((k & 255) == 255) observe();
        }
        observe();
        // Hashing all of wave RAM also shows DSP writes that landed outside the ring or the filled
        // part.
        digest.add_bytes(f.sys.memory.wave_ram, kWaveRamSize);
        return digest.hash;
    }

private:
    bool wild() const { return profile == Profile::kWild; }

    // Fills the first 512 KB. Outside kWild, setup_channel() draws start addresses of at most
    // 0x71FFF, so channels start on noise and not on silence.
    void fill_wave() {
        uint8_t* wave = f.sys.memory.wave_ram;
        for (uint32_t a = 0; a < 0x80000; a += 8) {
            const uint64_t v = rng.next64();
            std::memcpy(wave + a, &v, 8);
        }
    }

    // Reads the register file directly, so looking up a value has no guest-read side effects.
    uint32_t channel_reg(uint32_t c, uint32_t reg) {
        const uint32_t off = c * 0x80 + reg;
        return f.aica.regs[off] | static_cast<uint32_t>(f.aica.regs[off + 1]) << 8;
    }

    // A register value for channel offset `reg`, drawn for the profile.
    uint32_t channel_value(uint32_t reg) {
        // This may include the execute bit, so callers that must not trigger a key event mask it
        // off.
        if (wild()) return rng.bits(16);
        switch (reg) {
        case creg::kKeyFormat: {
            const uint32_t noise = rng.chance(1, 8) ? creg::kNoise : 0;
            const uint32_t loop = rng.chance(3, 4) ? creg::kLoop : 0;
            return (rng.chance(7, 8) ? creg::kKeyOn : 0) | noise | loop | rng.bits(2) << 7 | rng.bits(3);
        }
        case creg::kLoopStart: return rng.chance(1, 16) ? rng.bits(16) : rng.bits(11);
        // Outside kWild: 0 in 1 of 16, below 1024 in an eighth of the rest, otherwise a sum of two
        // draws up to 2047 + 8191 = 10238. Most ends are thus past the loop start, yet near enough
        // for many loops to wrap within a run.
        case creg::kLoopEnd: {
            if (rng.chance(1, 16)) return 0;
            if (rng.chance(1, 8)) return rng.bits(10);  // often before the loop start
            return rng.bits(11) + rng.bits(13);
        }
        // The low five bits are the attack rate: 8 to 31 for kShaped, 24 to 31 for kPlain and
        // kBusy, so their channels get loud quickly.
        case creg::kEnvelope1: return (31 - rng.below(profile == Profile::kShaped ? 24 : 8)) | rng.bits(10) << 6;
        case creg::kEnvelope2:
            return (rng.chance(1, 4) ? creg::kLoopLink : 0) | (rng.chance(1, 2) ? 15u : rng.bits(4)) << 10 |
                   rng.bits(10);
        // Octave 0 is listed three times to favour the unshifted pitch. Values 4 to 7 and 9 to 11
        // come up only in kWild or through raw byte writes.
        case creg::kPitch: {
            static constexpr uint32_t kOctaves[] = {14, 15, 0, 0, 0, 1, 2, 3, 8, 12, 13};
            return kOctaves[rng.below(std::size(kOctaves))] << 11 | rng.bits(10);
        }
        case creg::kLfo:
            // The && skips the chance() draw for other profiles, so swapping its sides would shift
            // their random sequence.
            return profile == Profile::kPlain && rng.chance(3, 4) ? 0 : rng.bits(16);
        case creg::kSend: return rng.bits(8);
        case creg::kDirect: return rng.bits(13);
        // The level sits in the high byte, where 0 is loudest: three quarters of the draws stay
        // within 0 to 31, the rest span 0 to 255. kPlain always switches the filter off.
        case creg::kLevel: {
            const uint32_t lpoff = profile == Profile::kPlain || rng.chance(1, 4) ? creg::kLpoff : 0;
            const uint32_t voff = rng.chance(1, 8) ? creg::kVoff : 0;
            return rng.bits(rng.chance(3, 4) ? 5 : 8) << 8 | lpoff | voff | rng.bits(5);
        }
        case creg::kFilterRates1:
        case creg::kFilterRates2: return rng.bits(5) << 8 | rng.bits(5);
        // Offsets without a case of their own land here too, among them kStartLow, whose value is
        // therefore at most 0x1FFF.
        default:  // FLV0-4: sometimes wide open
            return rng.chance(1, 4) ? 0x1FF8u | rng.bits(3) : rng.bits(13);
        }
    }

    void write_channel(uint32_t c, uint32_t reg, uint32_t value) { f.sh4_write(c * 0x80 + reg, value); }

    void setup_channel(uint32_t c) {
        static constexpr uint32_t kOrder[] = {creg::kStartLow, creg::kLoopStart, creg::kLoopEnd,
                                              creg::kEnvelope1, creg::kEnvelope2, creg::kPitch,
                                              creg::kLfo,       creg::kSend,      creg::kDirect,
                                              creg::kLevel,     creg::kFlv0,      creg::kFlv0 + 4,
                                              creg::kFlv0 + 8,  creg::kFlv0 + 12, creg::kFlv0 + 16,
                                              creg::kFilterRates1, creg::kFilterRates2};
        for (const uint32_t reg : kOrder) write_channel(c, reg, channel_value(reg));
        // Written last and without the execute bit, so the key state waits until key_execute()
        // applies it.
        write_channel(c, creg::kKeyFormat, channel_value(creg::kKeyFormat) & ~creg::kKeyExecute);
    }

    // The execute bit applies the key-on bits of all 64 channels whichever channel it is written
    // to, so c may even be one that was never set up. Writing back the register's current value
    // leaves that channel's own settings alone.
    void key_execute() {
        const uint32_t c = rng.below(64);
        write_channel(c, creg::kKeyFormat, channel_reg(c, creg::kKeyFormat) | creg::kKeyExecute);
    }

    uint32_t dsp_step_half(uint32_t h) {
        if (wild()) return rng.bits(16);
        switch (h) {
        case 0: return rng.bits(16);
        case 1: return rng.bits(16);
        // The 0x1FFF mask clears the top three bits, including memory write (0x4000) and memory
        // read (0x2000): 0x6030 becomes 0x0030.
        case 2: return rng.bits(16) & (rng.chance(1, 2) ? 0xFFFF : 0x1FFF);  // memory access on half
        default: return rng.bits(16) & 0xFF80;
        }
    }

    // A step is four halfwords 4 bytes apart, and steps are 16 bytes apart, so step 127 starts at
    // 0x3BF0. One in eight is all zero.
    void write_dsp_step(uint32_t i) {
        const bool nop = rng.chance(1, 8);
        for (uint32_t h = 0; h < 4; ++h) f.sh4_write(0x3400 + 16 * i + 4 * h, nop ? 0 : dsp_step_half(h));
    }

    void setup_dsp() {
        // Half the programs fill all 128 steps; the others stop early and leave zero steps behind
        // them.
        const uint32_t steps = rng.chance(1, 2) ? 128 : 1 + rng.below(128);
        for (uint32_t i = 0; i < steps; ++i) write_dsp_step(i);
        for (uint32_t i = 0; i < 128; ++i) f.sh4_write(0x3000 + 4 * i, rng.bits(16));
        for (uint32_t i = 0; i < 64; ++i) f.sh4_write(0x3200 + 4 * i, rng.bits(16));
        for (uint32_t i = 0; i < 16; ++i) f.sh4_write(0x2000 + 4 * i, rng.bits(16));
        // The low eight bits place the ring in units of 2048 bytes: the largest, 255, is 0x7F800,
        // still inside the part fill_wave() filled.
        f.sh4_write(Aica::kRing, wild() ? rng.bits(16) : rng.bits(2) << 13 | rng.bits(8));
    }

    // One guest access between two samples.
    void between_samples() {
        const uint32_t c = rng.below(channels);
        switch (rng.below(16)) {
        case 0: {  // any channel register, word or byte
            // Offsets 0 to 127 include the gaps between registers. The byte write is not masked,
            // so at offset 1 it can set the execute bit.
            const uint32_t reg = rng.bits(7);
            if (rng.chance(1, 2)) {
                f.sh4_write(c * 0x80 + reg, rng.bits(8), 1);
            } else {
                // Registers are 4 bytes apart, so reg 0x1B writes the word at 0x1A with a value
                // drawn for 0x18.
                f.sh4_write(c * 0x80 + (reg & ~1u), channel_value(reg & ~3u) & ~creg::kKeyExecute);
            }
            return;
        }
        case 1:  // key on or off
            // The toggle alone does nothing audible; the execute that follows applies it, along
            // with key bits other writes changed earlier.
            write_channel(c, creg::kKeyFormat, channel_reg(c, creg::kKeyFormat) ^ creg::kKeyOn);
            key_execute();
            return;
        case 2: write_channel(c, creg::kPitch, channel_value(creg::kPitch)); return;
        case 3: write_channel(c, creg::kLevel, channel_value(creg::kLevel)); return;
        case 4: write_channel(c, creg::kLfo, channel_value(creg::kLfo)); return;
        case 5: write_channel(c, creg::kFlv0 + 4 * rng.below(5), channel_value(creg::kFlv0)); return;
        case 6: write_channel(c, creg::kDirect, channel_value(creg::kDirect)); return;
        case 7: write_channel(c, creg::kLoopEnd, channel_value(creg::kLoopEnd)); return;
        // Half of these go to kEnvelope2 with a value drawn for kEnvelope1, which gives mixes that
        // setup_channel() does not favour.
        case 8: write_channel(c, creg::kEnvelope1 + 4 * rng.below(2), channel_value(creg::kEnvelope1)); return;
        case 9:
            // Keeps the kPlain program all zero, so the DSP has nothing to run there.
            if (profile == Profile::kPlain) return;
            write_dsp_step(rng.below(128));
            return;
        case 10:
            f.sh4_write(0x3000 + 4 * rng.below(128), rng.bits(16));
            f.sh4_write(0x3200 + 4 * rng.below(64), rng.bits(16));
            return;
        // 0x160 words end at 0x457C, just below the effect outputs at 0x4580.
        case 11: f.sh4_write(0x4000 + 4 * rng.below(0x160), rng.bits(16), rng.chance(1, 2) ? 1 : 2); return;
        case 12: digest.add(f.sh4_read(0x4000 + 4 * rng.below(0x160))); return;
        case 13:
            if (rng.chance(1, 4)) f.sh4_write(Aica::kRing, rng.bits(2) << 13 | rng.bits(8));
            // Any 16 bits in every profile, so the volume may drop to 0 here until a later write.
            f.sh4_write(0x2800, rng.bits(16));
            return;
        case 14:
            f.sh4_write(Aica::kScire, rng.bits(11));
            // The shift keeps the two pending registers apart in one value.
            digest.add(f.sh4_read(Aica::kScipd) | f.sh4_read(Aica::kMcipd) << 16);
            return;
        default: {  // the monitor of one channel, by word or by bytes
            // Selects the channel, so it must come before the reads: channel 5 writes 0x0500.
            f.sh4_write(0x280C, c << 8);
            if (rng.chance(1, 2)) {
                digest.add(f.sh4_read(0x2810, 1));
                digest.add(f.sh4_read(0x2811, 1));
            } else {
                digest.add(f.sh4_read(0x2810));
            }
            digest.add(f.sh4_read(0x2814));
            return;
        }
        }
    }

    // Only reads state, so it can run between any two samples without disturbing the sound. It
    // covers every channel, which exposes effects on ones that were never set up.
    void observe() {
        const Mixer& m = f.aica.mixer;
        for (uint32_t c = 0; c < kChannels; ++c) {
            const Channel& ch = m.channels[c];
            digest.add(ch.position);
            digest.add(static_cast<uint32_t>(ch.eg_level));
            // Packs three fields into one value, which needs eg_state to fit in two bits: state 3
            // on an active channel that has not reached its loop end gives 7.
            digest.add(ch.eg_state | (ch.active ? 4u : 0) | (ch.loop_end_reached ? 8u : 0));
        }
        for (const int32_t v : m.temp) digest.add(static_cast<uint32_t>(v));
        for (const int32_t v : m.mems) digest.add(static_cast<uint32_t>(v));
        digest.add(m.mdec_ct);
        // These counters reveal a fast path that makes the right sound but skips the bookkeeping.
        digest.add(m.key_ons);
        digest.add(m.nonzero_samples);
        digest.add(f.aica.timer_overflows);
        digest.add_bytes(f.aica.regs.data(), f.aica.regs.size());
    }

    AicaFixture f;
    Rng rng;
    Profile profile;
    uint32_t channels;
    bool soft_clip = false;
    Digest digest;
};

// Part of what was recorded: another length gives other hashes for every row.
constexpr uint32_t kSamples = 8000;

TEST(AicaGolden, SeededSetUpsSoundAsRecorded) {
    static constexpr Recording kRecordings[] = {
        {0, Profile::kPlain, 64, 0xA6A940C4D82EA8C2ull},
        {1, Profile::kShaped, 64, 0x7F6A419798845ull},
        {2, Profile::kWild, 64, 0xBE4DC54A24B40B9Bull},
        {3, Profile::kBusy, 17, 0x808A13ACEAE9FFE6ull},
        {4, Profile::kPlain, 64, 0x707DAD13FEA88BC7ull},
        {5, Profile::kShaped, 40, 0x5209EAEC56E7BBC9ull},
        {6, Profile::kWild, 64, 0xFDF327F6E79183Full},
        {7, Profile::kBusy, 3, 0x869E67763320B5A3ull},
        {8, Profile::kPlain, 64, 0x802CD1C4653F0880ull},
        {9, Profile::kShaped, 64, 0xB2083AE1A32FF178ull},
        {10, Profile::kWild, 9, 0xDDE092A25556FFA1ull},
        {11, Profile::kBusy, 64, 0xDF60C003717B04Eull},
        {12, Profile::kPlain, 64, 0x6151C69BFB7059B7ull},
        {13, Profile::kShaped, 64, 0xE2F09457EE3F45E7ull},
        {14, Profile::kWild, 64, 0x44D00FD493F4C2DCull},
        {15, Profile::kBusy, 17, 0x1A6965CE232CF86Dull},
        {16, Profile::kPlain, 64, 0x3A9B1D3849199717ull},
        {17, Profile::kShaped, 40, 0x2DE257D137C687F4ull},
        {18, Profile::kWild, 64, 0x24DEA7845BE52CBCull},
        {19, Profile::kBusy, 3, 0x4C3881DB03A3A2BDull},
        {20, Profile::kPlain, 64, 0xEAC3582D6757CA7Aull},
        {21, Profile::kShaped, 64, 0x1094E393E39D88D2ull},
        {22, Profile::kWild, 9, 0xA18AAF7AB052AC9Eull},
        {23, Profile::kBusy, 64, 0xF61A458286F441EFull},
        {24, Profile::kPlain, 64, 0xC14C4C2264D1F0D4ull},
        {25, Profile::kShaped, 64, 0x62D8166B440D14C6ull},
        {26, Profile::kWild, 64, 0x1DB8690AE7E623F5ull},
        {27, Profile::kBusy, 17, 0x9005A27484E461EFull},
        {28, Profile::kPlain, 64, 0xC23F9CA8D55C8390ull},
        {29, Profile::kShaped, 40, 0xC99736851F75F78Dull},
        {30, Profile::kWild, 64, 0x7F8E5AE412F4DC2Aull},
        {31, Profile::kBusy, 3, 0x3E4AC39A45047C8ull},
    };
    for (const Recording& s : kRecordings) {
        // Each row gets its own chip and generator, so rows do not affect each other and can be
        // added or removed freely.
        GoldenRun run(s.seed, s.profile, s.channels);
        const uint64_t got = run.run(kSamples);
        // EXPECT lets the remaining rows run after a mismatch, so one run shows which profiles
        // differ. std::hex comes last, so only the hash prints in hex.
        EXPECT_EQ(got, s.expected) << "seed " << s.seed << " profile " << static_cast<uint32_t>(s.profile)
                                   << " channels " << s.channels << " got 0x" << std::hex << got;
    }
}

}  // namespace
}  // namespace korvo::aica
