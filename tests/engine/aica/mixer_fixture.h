#pragma once
// A sound generator on its own register file and wave RAM, with helpers that
// write registers the way the chip's register map does (store, then tell the
// mixer).

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/aica/mixer.h"

namespace korvo::aica::test {

class MixerFixture {
public:
    MixerFixture() : regs(kRegisterFileSize, 0), wave(kWaveRamSize, 0), mixer(regs.data(), wave.data()) {}

    // A 16-bit write of a channel register.
    void chan(uint32_t c, uint32_t reg, uint32_t value) {
        const uint32_t off = c * 0x80 + reg;
        regs[off] = static_cast<uint8_t>(value);
        regs[off + 1] = static_cast<uint8_t>(value >> 8);
        mixer.write_channel(c, reg, 2);
    }
    void chan_byte(uint32_t c, uint32_t reg, uint32_t value) {
        regs[c * 0x80 + reg] = static_cast<uint8_t>(value);
        mixer.write_channel(c, reg, 1);
    }
    uint32_t chan_reg(uint32_t c, uint32_t reg) const { return mixer.reg16(c * 0x80 + reg); }
    // A common register outside the channel area, stored without side effects.
    void common(uint32_t off, uint32_t value) { mixer.set_reg16(off, value); }

    void put16(uint32_t addr, int16_t v) {
        wave[addr] = static_cast<uint8_t>(v);
        wave[addr + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
    }

    // A channel that plays at full level in the centre with no shaping:
    // instant attack, no key scaling, filter off, pitch one sample per output.
    void plain_channel(uint32_t c, uint32_t format, uint32_t start, uint32_t lsa, uint32_t lea, bool loop) {
        chan(c, 0x04, start & 0xFFFF);
        chan(c, 0x08, lsa);
        chan(c, 0x0C, lea);
        chan(c, 0x10, 31);             // AR 31
        chan(c, 0x14, 15u << 10);      // KRS 15, DL 0, RR 0
        chan(c, 0x18, 0);              // OCT 0, FNS 0
        chan(c, 0x24, 0x0F00);         // DISDL 15, centre
        chan(c, 0x28, 0x0020);         // TL 0, LPOFF
        chan(c, 0x00, (loop ? 0x200u : 0) | format << 7 | ((start >> 16) & 0x7F));
    }
    void key_on(uint32_t c) { chan(c, 0x00, chan_reg(c, 0x00) | 0xC000); }
    void key_off(uint32_t c) { chan(c, 0x00, (chan_reg(c, 0x00) & ~0x4000u) | 0x8000); }

    struct Stereo {
        int16_t left, right;
    };
    Stereo sample() {
        Stereo s{};
        mixer.mix(s.left, s.right);
        return s;
    }

    Channel& ch(uint32_t c) { return mixer.channels[c]; }

    std::vector<uint8_t> regs;
    std::vector<uint8_t> wave;
    Mixer mixer;
};

}  // namespace korvo::aica::test
