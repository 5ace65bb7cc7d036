#pragma once
// The sound generator's diagnostic probe: with KORVO_AICA_PROBE set to
// "first,count[,path]" it writes what the channels did during samples
// [first, first + count) to a text file (default "aica_probe.txt").

#include <cstdint>

namespace korvo::aica {

struct Channel;

// A channel's state before it renders, for its probe line.
struct ChannelProbe {
    uint32_t index, format, loop, position, loop_start, loop_end;
    int32_t current, next;
    uint32_t phase;
    int32_t level;
    uint32_t state, total_level;
    bool filter_on;
};

// Whether sample k lies in the probe's window (reads the setting once).
bool probe_window(uint64_t k);
void probe_write_line(uint32_t channel, uint32_t reg, uint32_t size, uint32_t value, uint64_t k);
// At the start of a probed sample: the channel-register bytes changed since
// the last snapshot, then a new snapshot.
void probe_snapshot(const uint8_t* regs);
ChannelProbe probe_channel_before(const Channel& ch);
void probe_channel_line(const ChannelProbe& before, int32_t left, int32_t right, int32_t send);
void probe_sample_line(uint64_t k, int32_t dry_left, int32_t dry_right, int32_t wet_left, int32_t wet_right);

}  // namespace korvo::aica
