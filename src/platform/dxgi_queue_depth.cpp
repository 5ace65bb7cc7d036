/*
 * Decides at each present whether the frame is skipped, and adapts the allowed queue depth from
 * how often that happens. Lowering is tried before the lateness test, so the test uses the new
 * depth. Calls need non-decreasing times, since the fields carry over.
 */
#include "platform/dxgi_queue_depth.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace korvo::render::vk {

namespace {
constexpr int64_t kNsPerSecond = 1'000'000'000;
}

void DxgiQueueDepth::set_min_depth(int32_t value) {
    value = std::clamp(value, 1, kMaxDepth);
    min_depth = value;
    depth = value;
    max_depth = std::max(max_depth, depth);
}

bool DxgiQueueDepth::on_present(int64_t now, int mode, int64_t pending) {
    // The elapsed time counts towards the depth held before this call changes it.
    if (last_present_ns != 0 && depth >= 2) {
        deep_seconds += static_cast<double>(now - last_present_ns) / 1e9;
    }
    last_present_ns = now;

    if (depth > min_depth && now >= next_lower_ns) {
        depth -= 1;
        late_times.clear();
        calm_since_ns = now;
        next_lower_ns = now + backoff_s * kNsPerSecond;
    }

    const bool late = mode == 0 && pending >= 0 && pending > depth;
    if (!late) return false;

    late_times.push_back(now);
    while (!late_times.empty() && now - late_times.front() > kLateWindowNs) late_times.pop_front();
    if (late_times.size() >= 2 && depth < kMaxDepth) {
        // A raise over 120 s after the last lowering starts again from 10 s.
        if (calm_since_ns != 0 && now - calm_since_ns > kCalmResetNs) backoff_s = 10;
        depth += 1;
        max_depth = std::max(max_depth, depth);
        late_times.clear();
        raises += 1;
        // The first raise waits 10 s and stores 20 s for the next wait.
        next_lower_ns = now + backoff_s * kNsPerSecond;
        backoff_s = std::min(2 * backoff_s, kMaxBackoffS);
    }
    return true;
}

int32_t dxgi_min_depth_from(const char* text) {
    if (!text || !*text) return 0;
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (end == text) return 0;
    // Out-of-range text saturates, which the clamp then holds to 1..3.
    return static_cast<int32_t>(std::clamp<long>(value, 1, DxgiQueueDepth::kMaxDepth));
}

}  // namespace korvo::render::vk
