/*
 * Passes each stereo sample through up to three independent steps, where a null arm_pc, an empty
 * push or a false record skips its own step, and formats the resulting histogram.
 */
#include "host/sample_sink.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace korvo::host {

std::string PcHistogram::line() const {
    std::vector<std::pair<uint32_t, uint32_t>> used;  // (count, address)
    for (size_t i = 0; i < counts_.size(); ++i) {
        // Counter 3 covers addresses 0xC to 0xF and is listed as 0xC.
        if (counts_[i] != 0) used.emplace_back(counts_[i], static_cast<uint32_t>(i * 4));
    }
    std::sort(used.begin(), used.end(), [](const auto& a, const auto& b) { return a > b; });
    std::string out = "ARM7 pc histogram (per sample tick):";
    char pair[32];
    for (size_t i = 0; i < used.size() && i < 12; ++i) {
        std::snprintf(pair, sizeof pair, " %08x:%llu", used[i].second,
                      static_cast<unsigned long long>(used[i].first));
        out += pair;
    }
    out += '\n';
    return out;
}

int16_t scale_volume(int16_t sample, int32_t percent) {
    if (percent == 100) return sample;
    // The product is formed in 32 bits, so it cannot overflow for 0-100 percent; division rounds
    // toward zero, so -3 at 50 gives -1.
    return static_cast<int16_t>(sample * percent / 100);
}

void HostSampleSink::operator()(int16_t left, int16_t right) {
    if (arm_pc != nullptr) histogram.count(*arm_pc);
    const int32_t volume = volume_percent != nullptr ? *volume_percent : 100;
    if (push) push(scale_volume(left, volume), scale_volume(right, volume));
    if (record) capture.append(left, right);
}

}  // namespace korvo::host
