/*
 * Turns recorded timing series into short text lines of means, percentiles and counts. The
 * percentiles come from sorted copies, so the caller's series keep their recorded order. The two
 * reports are independent of each other and share only the sorting helper and the minimum length a
 * series needs before it is summarised. Neither keeps anything between calls.
 */
#include "host/pacing_report.h"

#include <algorithm>

namespace korvo::host {
namespace {

// Every percentile index and back() below relies on this limit to have an element to read.
constexpr size_t kMinSeries = 10;

std::vector<float> sorted_copy(const std::vector<float>& values) {
    std::vector<float> copy = values;
    std::sort(copy.begin(), copy.end());
    return copy;
}

// The element at trunc(fraction x (n - 1)).
double at_fraction(const std::vector<float>& sorted, double fraction) {
    // The result is a recorded value, never an interpolated one: with 10 values, 0.95 x 9 = 8.55
    // picks index 8, the second largest. An empty vector would wrap size() - 1, so callers check
    // the length first.
    return sorted[static_cast<size_t>(fraction * static_cast<double>(sorted.size() - 1))];
}

}  // namespace

void print_pacing_report(std::FILE* out, const PacingStats& s) {
    const size_t n = s.frame_ms.size();
    // Too few frames suppress the whole report, including the input ages and the late frames.
    if (n < kMinSeries) return;
    size_t over20 = 0, over33 = 0;
    double sum = 0;
    for (const float ms : s.frame_ms) {
        // The counts overlap: a 33.3 ms frame adds to over20 only, a 40 ms frame to both.
        if (ms > 20.0f) ++over20;
        if (ms > 33.4f) ++over33;
        sum += ms;
    }
    const std::vector<float> sorted = sorted_copy(s.frame_ms);
    const double overshoot_mean =
        s.overshoot_count != 0 ? s.overshoot_total_ms / static_cast<double>(s.overshoot_count) : 0.0;
    std::fprintf(out,
                 "pacing: %zu frames, mean %.2f ms, p50 %.2f p95 %.2f p99 %.2f max %.1f ms, %zu over 20 ms, %zu over "
                 "33 ms; sleep overshoot mean %.2f max %.2f ms (%llu sleeps)\n",
                 n, sum / static_cast<double>(n), at_fraction(sorted, 0.5), at_fraction(sorted, 0.95),
                 at_fraction(sorted, 0.99), static_cast<double>(sorted.back()), over20, over33, overshoot_mean,
                 s.overshoot_max_ms, static_cast<unsigned long long>(s.overshoot_count));
    const size_t m = s.input_age_ms.size();
    // The ages are a series of their own and may be shorter than the frame times, so their length
    // is checked separately.
    if (m >= kMinSeries) {
        double age_sum = 0;
        for (const float ms : s.input_age_ms) age_sum += ms;
        const std::vector<float> ages = sorted_copy(s.input_age_ms);
        // This median is the upper middle element: for 10 values it is index 5, where at_fraction
        // with 0.5 would give index 4.
        std::fprintf(out,
                     "pacing: input age at present (pads read -> frame presented): mean %.2f ms, p50 %.2f p95 %.2f "
                     "max %.1f ms\n",
                     age_sum / static_cast<double>(m), static_cast<double>(ages[m / 2]), at_fraction(ages, 0.95),
                     static_cast<double>(ages.back()));
    }
    if (!s.late_frames.empty()) {
        std::fprintf(out, "pacing: late frames (guest frame: ms, textures decoded, pipelines made, render ms, of which "
                          "texture decode ms):");
        for (const LateFrame& f : s.late_frames) {
            // A frame 1200 of 41.6 ms with 3 textures, 1 pipeline, 30.2 ms of rendering and 12.4
            // ms of decoding prints as " 1200:42/3t/1p/30r/12d".
            std::fprintf(out, " %llu:%.0f/%llut/%llup/%.0fr/%.0fd", static_cast<unsigned long long>(f.frame),
                         static_cast<double>(f.ms), static_cast<unsigned long long>(f.textures),
                         static_cast<unsigned long long>(f.pipelines), static_cast<double>(f.render_ms),
                         static_cast<double>(f.decode_ms));
        }
        std::fprintf(out, "\n");
    }
}

void print_sync_report(std::FILE* out, const SyncStats& s) {
    // Only this line depends on enabled; the blocks below go by their own counts and can print
    // without it.
    if (s.enabled) {
        std::fprintf(out,
                     "display sync: %llu frames at the display's rate (%.3f Hz display, guest %.3f Hz, clock x%.5f), "
                     "%llu at the guest's\n",
                     static_cast<unsigned long long>(s.display_frames), s.display_hz,
                     s.guest_period_s > 0.0 ? 1.0 / s.guest_period_s : 0.0, s.clock_factor,
                     static_cast<unsigned long long>(s.guest_frames));
    }
    if (s.locked_frames != 0) {
        // The line is left open so that the percentiles can continue it; the newline after them is
        // printed in either case. A margin of 2,000,000 ns shows as 2.0 ms.
        std::fprintf(out,
                     "display sync: %llu frames phase-locked (margin %.1f ms), %llu presented after their aim by more "
                     "than the margin, %llu re-aimed",
                     static_cast<unsigned long long>(s.locked_frames), static_cast<double>(s.margin_ns) * 1e-6,
                     static_cast<unsigned long long>(s.late_frames), static_cast<unsigned long long>(s.reaims));
        const size_t k = s.present_vs_aim_ms.size();
        if (k >= kMinSeries) {
            const std::vector<float> sorted = sorted_copy(s.present_vs_aim_ms);
            // Multiplying before dividing keeps the integer indices precise: 100 values give 5, 50
            // and 95. With 10 values they are 0, 5 and 9, so p95 equals the maximum.
            std::fprintf(out, "; present vs aim p5 %.2f p50 %.2f p95 %.2f max %.1f ms",
                         static_cast<double>(sorted[k / 20]), static_cast<double>(sorted[k / 2]),
                         static_cast<double>(sorted[19 * k / 20]), static_cast<double>(sorted.back()));
        }
        std::fprintf(out, "\n");
    }
    const size_t h = s.host_frame_ms.size();
    if (h >= kMinSeries) {
        const std::vector<float> sorted = sorted_copy(s.host_frame_ms);
        // The indices stay below h for any length: 200 values give 100, 180 and 198.
        std::fprintf(out, "pacing: host time per guest frame (pads read -> vblank) p50 %.2f p90 %.2f p99 %.2f max %.1f ms\n",
                     static_cast<double>(sorted[h / 2]), static_cast<double>(sorted[9 * h / 10]),
                     static_cast<double>(sorted[99 * h / 100]), static_cast<double>(sorted.back()));
    }
}

}  // namespace korvo::host
