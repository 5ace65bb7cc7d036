// A channel's register writes, key on and off, and its per-sample playback:
// pitch stepping, the sample sources with their loops, and the output levels.

#include <algorithm>
#include <array>

#include "engine/aica/channel_step.h"
#include "engine/aica/mixer.h"
#include "engine/aica/probe.h"

namespace korvo::aica {

namespace {

constexpr int32_t kSilent = 0x3FF0000;
constexpr int32_t kKeyOnLevel = 0x2800000;
constexpr uint32_t kWaveMask = kWaveRamSize - 1;
constexpr uint32_t kWaveMaskEven = kWaveRamSize - 2;

// The end the position is tested against: the long stream runs to the end of
// the 4-sample group that holds LEA.
template <Source S>
uint32_t end_of(const Channel& ch) {
    if constexpr (S == Source::kAdpcmStream) return (ch.loop_end + 3) & ~3u;
    return ch.loop_end;
}

template <Source S>
uint32_t next_position(const Channel& ch, uint32_t p) {
    const uint32_t end = end_of<S>(ch);
    if (p + 1 >= end && ch.loop_start < end) return ch.loop_start;
    return p + 1;
}

uint32_t nibble_at(const Channel& ch, uint32_t p) {
    const uint8_t byte = ch.wave[(ch.start + p / 2) & kWaveMask];
    return (p & 1) ? byte >> 4 : byte & 15;
}

// Decodes the nibble at the channel's own position p into `current`,
// keeping the loop start's state so every pass of the loop sounds the same.
template <Source S>
[[gnu::always_inline]] inline void decode_own(Channel& ch, uint32_t p) {
    if (S == Source::kAdpcm && p == ch.loop_start) {
        if (ch.adpcm_loop_saved) {
            ch.adpcm_step = ch.adpcm_loop_step;
            ch.current = ch.adpcm_loop_sample;
        } else {
            ch.adpcm_loop_saved = true;
            ch.adpcm_loop_step = ch.adpcm_step;
            ch.adpcm_loop_sample = ch.current;
        }
    }
    adpcm_decode(nibble_at(ch, p), ch.current, ch.adpcm_step);
}

template <Source S>
[[gnu::always_inline]] inline void decode_pair(Channel& ch, uint32_t p) {
    const uint32_t q = next_position<S>(ch, p);
    decode_own<S>(ch, p);
    int32_t sample = ch.current;
    int32_t step = ch.adpcm_step;
    if (S == Source::kAdpcm && q == ch.loop_start && ch.adpcm_loop_saved) {
        sample = ch.adpcm_loop_sample;
        step = ch.adpcm_loop_step;
    }
    adpcm_decode(nibble_at(ch, q), sample, step);
    ch.next = sample;
}

int32_t pcm16_at(const Channel& ch, uint32_t p) {
    const uint8_t* wave = ch.wave;
    const uint32_t a = (ch.start + 2 * p) & kWaveMaskEven;
    return static_cast<int16_t>(wave[a] | wave[a + 1] << 8);
}

int32_t pcm8_at(const Channel& ch, uint32_t p) {
    return static_cast<int8_t>(ch.wave[(ch.start + p) & kWaveMask]) * 256;
}

void noise_pair(Channel& ch) {
    const uint32_t x1 = ch.noise_state * 1103515245u + 12345u;
    const uint32_t x2 = x1 * 1103515245u + 12345u;
    ch.current = static_cast<int32_t>(x1) >> 16;
    ch.next = static_cast<int32_t>(x2) >> 16;
    ch.noise_state = x2;
}

template <Source S>
[[gnu::always_inline]] inline void load(Channel& ch) {
    const uint32_t p = ch.position;
    if constexpr (S == Source::kPcm16) {
        ch.current = pcm16_at(ch, p);
        ch.next = pcm16_at(ch, next_position<S>(ch, p));
    } else if constexpr (S == Source::kPcm8) {
        ch.current = pcm8_at(ch, p);
        ch.next = pcm8_at(ch, next_position<S>(ch, p));
    } else if constexpr (S == Source::kNoise) {
        noise_pair(ch);
    } else {
        decode_pair<S>(ch, p);
    }
}

template <Source S>
void prime(Channel& ch) {
    if constexpr (S == Source::kAdpcmStream) {
        const uint8_t byte = ch.wave[ch.start & kWaveMask];
        adpcm_decode(byte & 15, ch.current, ch.adpcm_step);
        int32_t sample = ch.current;
        int32_t step = ch.adpcm_step;
        adpcm_decode(byte >> 4, sample, step);
        ch.next = sample;
    } else {
        ch.position = 0;
        load<S>(ch);
    }
}

// Decodes the nibbles at positions first..first+count-1 in turn, outside
// the loop start, into `current`: the state of each depends on the one
// before, so none can be skipped, but a byte is read once for its two.
void decode_run(Channel& ch, uint32_t first, uint32_t count) {
    if (count == 0) return;
    const uint8_t* wave = ch.wave;
    const uint32_t start = ch.start;
    int32_t sample = ch.current;
    int32_t step = ch.adpcm_step;
    uint32_t p = first;
    if (p & 1) {
        adpcm_decode(wave[(start + p / 2) & kWaveMask] >> 4, sample, step);
        ++p;
        --count;
    }
    for (; count >= 2; count -= 2, p += 2) {
        const uint32_t byte = wave[(start + p / 2) & kWaveMask];
        adpcm_decode(byte & 15, sample, step);
        adpcm_decode(byte >> 4, sample, step);
    }
    if (count != 0) adpcm_decode(wave[(start + p / 2) & kWaveMask] & 15, sample, step);
    ch.current = sample;
    ch.adpcm_step = step;
}

// Decodes positions first..first+count-1 as the channel's own, the loop
// start with its saved state.
template <Source S>
void decode_positions(Channel& ch, uint32_t first, uint32_t count) {
    const uint32_t ls = ch.loop_start;
    if (S == Source::kAdpcm && ls - first < count) {
        decode_run(ch, first, ls - first);
        decode_own<S>(ch, ls);
        decode_run(ch, ls + 1, count - (ls - first) - 1);
        return;
    }
    decode_run(ch, first, count);
}

// Moves the position on by `samples` steps, each as the hardware takes it
// (past the end: the loop, playing on up to a loop start beyond the end, or
// the channel's end), but a stretch of steps between two of those events at
// once and, for the sources that keep no state between samples, a loop's
// whole turns by a remainder. ADPCM decodes every position it passes but the
// last, which the load decodes. False when the channel ended.
template <Source S, bool Loop, bool Link>
bool advance(Channel& ch, uint32_t samples) {
    constexpr bool kDecodes = S == Source::kAdpcm || S == Source::kAdpcmStream;
    const uint32_t end = end_of<S>(ch);
    const uint32_t ls = ch.loop_start;
    uint32_t p = ch.position;
    uint32_t n = samples;
    uint32_t highest = 0;  // the highest position a step reached before any wrap
    bool decoded = false;
    // Plain steps to p + k: all but the last position of the whole advance decoded.
    const auto run = [&](uint32_t k) {
        highest = std::max(highest, p + k);
        if constexpr (kDecodes) {
            const uint32_t count = k == n ? k - 1 : k;
            if (count != 0) {
                decode_positions<S>(ch, p + 1, count);
                decoded = true;
            }
        }
        p += k;
        n -= k;
    };
    while (n > 0) {
        if (p + 1 < end) {
            run(std::min(n, end - 1 - p));
            continue;
        }
        // This step reaches the end.
        highest = std::max(highest, p + 1);
        if (Loop && ls <= end) {
            ch.loop_end_reached = true;
            p = ls;
            --n;
            if (n == 0) break;
            if constexpr (kDecodes) {
                decode_positions<S>(ch, p, 1);
                decoded = true;
            } else {
                // From the loop start every turn of the loop comes back to it.
                n %= std::max(end - ls, 1u);
            }
        } else if (ls > end && p + 1 < ls) {
            run(std::min(n, ls - 1 - p));
        } else {
            if (Link && ch.eg_state == kAttack && highest >= ls) ch.eg_state = kDecay1;
            if (kDecodes && decoded) ch.next = 0;
            // A finished channel stops stepping: its position stays 0.
            ch.end();
            return false;
        }
    }
    if (Link && ch.eg_state == kAttack && highest >= ls) ch.eg_state = kDecay1;
    if (kDecodes && decoded) ch.next = 0;
    ch.position = p;
    return true;
}

template <Source S, bool Loop, bool Link>
void fetch(Channel& ch, uint32_t samples) {
    if (advance<S, Loop, Link>(ch, samples)) load<S>(ch);
}

template <Source S>
constexpr std::array<FetchFn, 4> fetch_variants = {
    &fetch<S, false, false>, &fetch<S, false, true>, &fetch<S, true, false>, &fetch<S, true, true>};

constexpr std::array<std::array<FetchFn, 4>, 5> kFetch = {
    fetch_variants<Source::kPcm16>, fetch_variants<Source::kPcm8>, fetch_variants<Source::kAdpcm>,
    fetch_variants<Source::kAdpcmStream>, fetch_variants<Source::kNoise>};

constexpr std::array<PrimeFn, 5> kPrime = {
    &prime<Source::kPcm16>, &prime<Source::kPcm8>, &prime<Source::kAdpcm>,
    &prime<Source::kAdpcmStream>, &prime<Source::kNoise>};

}  // namespace

Source Channel::source() const {
    const uint32_t r = reg(creg::kKeyFormat);
    if (r & creg::kNoise) return Source::kNoise;
    return static_cast<Source>((r >> 7) & 3);
}

void Channel::choose_source() {
    const uint32_t s = static_cast<uint32_t>(source());
    const uint32_t loop = (reg(creg::kKeyFormat) & creg::kLoop) ? 2 : 0;
    fetch = kFetch[s][loop | (link() ? 1 : 0)];
    prime = kPrime[s];
}

void Channel::update_start() {
    const uint32_t r0 = reg(creg::kKeyFormat);
    start = ((r0 & 0x7F) << 16) | reg(creg::kStartLow);
    if (((r0 >> 7) & 3) == 0) start &= ~1u;
}

void Channel::update_attenuation() {
    const uint32_t level = reg(creg::kLevel);
    const uint32_t tl = (level & creg::kVoff) ? 0 : level >> 8;
    const uint32_t direct = reg(creg::kDirect);
    const uint32_t base = level_db[(direct >> 8) & 15] + tl;
    const uint32_t pan = level_db[15 - (direct & 15)];
    level_mask = (level & creg::kVoff) ? 0 : ~0u;
    if (direct & 0x10) {
        att_left = base;
        att_right = base + pan;
    } else {
        att_left = base + pan;
        att_right = base;
    }
    att_send = tl + level_db[(reg(creg::kSend) >> 4) & 15];
}

void Channel::write(uint32_t offset, uint32_t size) {
    switch (offset & 0x7E) {
    case creg::kKeyFormat:
        choose_source();
        if (offset == creg::kKeyFormat || size == 2) update_start();
        if ((size == 2 || offset == creg::kKeyFormat + 1) && (reg(creg::kKeyFormat) & creg::kKeyExecute)) {
            mixer->key_execute(index);
        }
        return;
    case creg::kStartLow:
        update_start();
        return;
    case creg::kLoopStart:
    case creg::kLoopEnd:
        loop_start = reg(creg::kLoopStart);
        loop_end = reg(creg::kLoopEnd);
        return;
    case creg::kEnvelope1:
        update_envelope_rates();
        return;
    case creg::kEnvelope2:
        choose_source();
        update_envelope_rates();
        return;
    case creg::kPitch: {
        const uint32_t pitch = reg(creg::kPitch);
        const uint32_t octave = (pitch >> 11) & 15;
        const uint32_t base = 0x400 | (pitch & 0x3FF);
        step = octave < 8 ? base << octave : base >> (16 - octave);
        update_envelope_rates();
        update_filter();
        return;
    }
    case creg::kLfo:
        setup_lfo();
        return;
    case creg::kSend:
        if (offset != creg::kSend) return;  // the high byte holds nothing
        send = &mixer->mixs[reg(creg::kSend) & 15];
        update_attenuation();
        return;
    case creg::kDirect:
        update_attenuation();
        return;
    case creg::kLevel:
        if (offset == creg::kLevel || size == 2) update_filter();
        update_attenuation();
        return;
    case creg::kFlv0:
    case creg::kFlv0 + 4:
    case creg::kFlv0 + 8:
    case creg::kFlv0 + 12:
    case creg::kFlv0 + 16:
    case creg::kFilterRates1:
    case creg::kFilterRates2:
        update_filter();
        return;
    default:
        return;
    }
}

void Channel::clear_key_bit() { regs[creg::kKeyFormat + 1] &= static_cast<uint8_t>(~(creg::kKeyOn >> 8)); }

void Channel::key_on() {
    active = true;
    eg_level = kKeyOnLevel;
    eg_state = kAttack;
    feg_stage = 0;
    cutoff = (reg(creg::kFlv0) << 16) & 0x1FFF0000;
    flt_y1 = flt_y2 = flt_residue = 0;
    position = 0;
    phase = 0;
    loop_end_reached = false;
    adpcm_step = 127;
    current = 0;
    adpcm_loop_step = adpcm_loop_sample = 0;
    adpcm_loop_saved = false;
    prime(*this);
    ++mixer->key_ons;
}

void Channel::key_off() {
    eg_state = kRelease;
    feg_stage = 3;
}

void Channel::end() {
    loop_end_reached = true;
    active = false;
    eg_state = kRelease;
    clear_key_bit();
    eg_level = kSilent;
    position = 0;
}

[[gnu::always_inline]] inline void Channel::render(int32_t& left, int32_t& right, int32_t& send_out) {
    if (!active) {
        left = right = send_out = 0;
        return;
    }
    const int32_t f = static_cast<int32_t>(phase & 0x3FF);
    const int32_t s = (((1024 - f) * current) >> 10) + ((f * next) >> 10);
    int32_t x = s * 16;
    if (filter_on) x = filter(x);
    // The level is at most 255 and each attenuation at most 255: the sums
    // stay inside the wide gain table.
    const uint32_t a = std::min(static_cast<uint32_t>(eg_level >> 18) + lfo.am, 255u) & level_mask;
    const int64_t x64 = x;
    left = static_cast<int32_t>((gain_wide[a + att_left] * x64) >> 19);
    right = static_cast<int32_t>((gain_wide[a + att_right] * x64) >> 19);
    send_out = static_cast<int32_t>((gain_wide[a + att_send] * x64) >> 15);
    step_envelope();
    if (!active) return;
    if (filter_on) step_filter_envelope();
    const uint32_t n = ((step * static_cast<uint32_t>(lfo.pm)) >> 10) + phase;
    phase = n & 0x3FF;
    if (n >= 1024) fetch(*this, n >> 10);
    lfo.step();
}

void Mixer::mix_channels(int32_t& left, int32_t& right) {
    Channel* const all = channels.get();
    for (uint32_t c = 0; c < kChannels; ++c) {
        Channel& ch = all[c];
        if (!ch.active) continue;
        int32_t l = 0;
        int32_t r = 0;
        int32_t send_out = 0;
        ch.render(l, r, send_out);
        *ch.send += send_out;
        left += l;
        right += r;
    }
}

void Channel::mix(int32_t& left_acc, int32_t& right_acc) {
    int32_t left = 0;
    int32_t right = 0;
    int32_t send_out = 0;
    if (mixer->probing) {
        const ChannelProbe before = probe_channel_before(*this);
        render(left, right, send_out);
        probe_channel_line(before, left, right, send_out);
    } else {
        render(left, right, send_out);
    }
    *send += send_out;
    left_acc += left;
    right_acc += right;
}

}  // namespace korvo::aica
