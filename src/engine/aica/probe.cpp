/*
 * Traces a window of sound samples to a text file, as configured by an environment variable. The
 * first use of probe() parses the setting and opens the file; one static Probe then holds the
 * file, window and last register snapshot for all later calls. The printing functions use the file
 * as it stands, so call them only after probe_window has returned true. probe_channel_before
 * copies a channel's state ahead of rendering, and probe_channel_line prints that copy beside the
 * rendered output.
 */
#include "engine/aica/probe.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "engine/aica/channel.h"

namespace korvo::aica {

namespace {

// 64 channels of 0x80 bytes, the split that the shift by 7 and mask 0x7F in probe_snapshot rely
// on.
constexpr uint32_t kChannelBytes = 0x2000;

struct Probe {
    uint64_t first = 0;
    uint64_t end = 0;
    std::FILE* file = nullptr;
    bool have_snapshot = false;
    std::array<uint8_t, kChannelBytes> snapshot{};
};

Probe open_probe() {
    Probe probe;
    const char* setting = std::getenv("KORVO_AICA_PROBE");
    if (setting == nullptr || *setting == '\0') return probe;
    unsigned long long first = 0;
    unsigned long long count = 0;
    char path[260] = "aica_probe.txt";
    // Both numbers are required, the path is not. It ends at the first whitespace, and 259
    // characters leave room for the terminator.
    if (std::sscanf(setting, "%llu,%llu,%259s", &first, &count, path) < 2) return probe;
    // Never closed: the C runtime flushes it when the process ends.
    probe.file = std::fopen(path, "w");
    if (probe.file == nullptr) return probe;
    probe.first = first;
    // Exclusive: "100,3" covers samples 100, 101 and 102.
    probe.end = first + count;
    return probe;
}

Probe& probe() {
    static Probe instance = open_probe();
    return instance;
}

}  // namespace

bool probe_window(uint64_t k) {
    const Probe& p = probe();
    return p.file != nullptr && k >= p.first && k < p.end;
}

void probe_write_line(uint32_t channel, uint32_t reg, uint32_t size, uint32_t value, uint64_t k) {
    std::fprintf(probe().file, "    write ch%02u +%02X size %u -> %04X (before sample %llu)\n", channel, reg,
                 size, value, static_cast<unsigned long long>(k));
}

void probe_snapshot(const uint8_t* regs) {
    Probe& p = probe();
    // The first call has nothing to compare with, so it only stores. Later, a difference at offset
    // 0x184 prints as ch03 +04.
    if (p.have_snapshot) {
        for (uint32_t off = 0; off < kChannelBytes; ++off) {
            if (regs[off] == p.snapshot[off]) continue;
            std::fprintf(p.file, "    changed ch%02u +%02X: %02X -> %02X\n", off >> 7, off & 0x7F, p.snapshot[off],
                         regs[off]);
        }
    }
    for (uint32_t off = 0; off < kChannelBytes; ++off) p.snapshot[off] = regs[off];
    p.have_snapshot = true;
}

ChannelProbe probe_channel_before(const Channel& ch) {
    const uint32_t r0 = ch.reg(creg::kKeyFormat);
    return ChannelProbe{ch.index,
                        (r0 >> 7) & 3,
                        (r0 >> 9) & 1,
                        ch.position,
                        ch.loop_start,
                        ch.loop_end,
                        ch.current,
                        ch.next,
                        ch.phase & 0x3FF,
                        ch.eg_level >> 16,
                        ch.eg_state,
                        ch.reg(creg::kLevel) >> 8,
                        ch.filter_on};
}

void probe_channel_line(const ChannelProbe& b, int32_t left, int32_t right, int32_t send) {
    std::fprintf(probe().file,
                 "  ch%02d fmt%u lp%u CA %5u LSA %5u LEA %5u s0 %6d s1 %6d fp %4u aeg %3d/%d TL %3u flt%d L %6d "
                 "R %6d dsp %7d\n",
                 static_cast<int>(b.index), b.format, b.loop, b.position, b.loop_start, b.loop_end, b.current, b.next,
                 b.phase, b.level, static_cast<int>(b.state), b.total_level, b.filter_on ? 1 : 0, left, right, send);
}

void probe_sample_line(uint64_t k, int32_t dry_left, int32_t dry_right, int32_t wet_left, int32_t wet_right) {
    std::fprintf(probe().file, "sample %llu dry %d %d dsp %d %d\n", static_cast<unsigned long long>(k), dry_left,
                 dry_right, wet_left, wet_right);
}

}  // namespace korvo::aica
