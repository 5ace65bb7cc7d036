#pragma once
// How many frames the DXGI path lets wait for the display: a frame that
// finds more than `depth` already waiting is skipped; two such frames within
// 30 s deepen the queue by one (at most 3), and after a back-off that doubles
// with every raise (10 s up to 240 s) it is lowered again towards the floor.
// Plain arithmetic on steady-clock nanoseconds, so it runs on any host.

#include <cstdint>
#include <deque>

namespace korvo::render::vk {

struct DxgiQueueDepth {
    static constexpr int32_t kMaxDepth = 3;
    static constexpr int64_t kLateWindowNs = 30'000'000'000;
    static constexpr int64_t kCalmResetNs = 120'000'000'000;
    static constexpr int64_t kMaxBackoffS = 240;

    int32_t depth = 1;
    int32_t min_depth = 1;
    std::deque<int64_t> late_times;
    int64_t next_lower_ns = 0;
    int64_t calm_since_ns = 0;
    int64_t backoff_s = 10;
    uint64_t raises = 0;
    double deep_seconds = 0;
    int32_t max_depth = 1;
    int64_t last_present_ns = 0;

    // Sets the floor and the starting depth (1 to 3).
    void set_min_depth(int32_t value);

    // One present at `now`: `mode` 0 waits for vertical blank; `pending` is
    // the number of frames already waiting, negative when unknown. Returns
    // whether this frame is late and must be skipped.
    bool on_present(int64_t now, int mode, int64_t pending);
};

// KORVO_DXGI_MIN_DEPTH's text as a floor: a decimal integer held to 1..3;
// null or text that is not a number gives 0 (leave the default).
int32_t dxgi_min_depth_from(const char* text);

}  // namespace korvo::render::vk
