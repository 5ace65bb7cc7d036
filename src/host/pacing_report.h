#pragma once
// The two short reports of a window run about how evenly the host paced the
// guest's frames. They read statistics the window's frame work records; the
// record here is the plain form of those statistics.

#include <cstdint>
#include <cstdio>
#include <vector>

namespace korvo::host {

struct LateFrame {
    uint64_t frame = 0;
    float ms = 0;
    uint64_t textures = 0;
    uint64_t pipelines = 0;
    float render_ms = 0;
    float decode_ms = 0;
};

struct PacingStats {
    std::vector<float> frame_ms;
    double overshoot_total_ms = 0;
    double overshoot_max_ms = 0;
    uint64_t overshoot_count = 0;
    std::vector<LateFrame> late_frames;
    std::vector<float> input_age_ms;
};

struct SyncStats {
    bool enabled = false;
    double guest_period_s = 0;
    double display_hz = 0;
    double clock_factor = 0;
    uint64_t display_frames = 0;
    uint64_t guest_frames = 0;
    int64_t margin_ns = 0;
    uint64_t locked_frames = 0;
    uint64_t late_frames = 0;
    uint64_t reaims = 0;
    std::vector<float> present_vs_aim_ms;
    std::vector<float> host_frame_ms;
};

void print_pacing_report(std::FILE* out, const PacingStats& stats);
void print_sync_report(std::FILE* out, const SyncStats& stats);

}  // namespace korvo::host
