// The frame end at each vertical blank: present the newest picture, hold the
// guest while the bindings screen is open or an extension pauses it, pace
// the guest to real time (plain deadlines or locked to the display's
// refresh), read the pads, and keep the pacing statistics.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "engine/system.h"
#include "host/extension.h"
#include "host/game_thread.h"
#include "host/live.h"
#include "platform/precise_wait.h"

namespace korvo::host {
namespace {

using ull = unsigned long long;
constexpr double kCyclesPerSecond = 200'000'000.0;
// Compared with >= on whole nanoseconds, so a deadline exactly 50 ms behind still keeps its
// schedule and one nanosecond more restarts it.
constexpr int64_t kRestartBehindNs = 50'000'001;
constexpr int64_t kLongestPeriodNs = 1'000'000'000;
constexpr double kLateFrameMs = 20.0;

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Whole-millisecond sleeps up to `until`; returns the wake time.
int64_t sleep_until(int64_t until) {
    int64_t now = platform::steady_now_ns();
    while (now < until) {
        // Rounded up, so 2,300,000 ns left sleeps 3 ms and a single nanosecond sleeps 1 ms. The
        // loop therefore never spins on zero-length sleeps, at the price of waking up to a
        // millisecond late.
        const int64_t ms = (until - now + 999'999) / 1'000'000;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        now = platform::steady_now_ns();
    }
    return now;
}

// Updates count, total and maximum together: a wake 1,500,000 ns after its aim adds 1.5 ms.
void record_wake(Live& live, int64_t wake, int64_t aim) {
    ++live.sleeps;
    const double late_ms = static_cast<double>(wake - aim) / 1e6;
    live.sleep_overshoot_total_ms += late_ms;
    live.sleep_overshoot_max_ms = std::max(live.sleep_overshoot_max_ms, late_ms);
}

bool phase_lock_allowed() {
    // Read once, on the first call, so later changes to the environment have no effect. Only a
    // value starting with '0' forbids the lock; unset or empty allows it.
    static const bool allowed = [] {
        const char* value = std::getenv("KORVO_PHASE_LOCK");
        return value == nullptr || value[0] != '0';
    }();
    return allowed;
}

}  // namespace

void add_sample(std::vector<float>& samples, double value) {
    if (samples.size() < kMaxSamples) samples.push_back(static_cast<float>(value));
}

int64_t pacing_period_ns(double guest_seconds, double speed) {
    // Written as negated comparisons so that NaN also yields 0, like zero and negative input.
    if (!(speed > 0) || !(guest_seconds > 0)) return 0;
    const double ns = 1e9 * guest_seconds / speed;
    // Compared as a double before the cast, since converting an out-of-range double to int64_t is
    // undefined. A guest interval of 1/60 s at speed 1 gives 16,666,666 ns.
    return ns >= static_cast<double>(kLongestPeriodNs) ? kLongestPeriodNs : static_cast<int64_t>(ns);
}

// With a deadline of 100 ms and a period of 16 ms, a call at 120 ms returns 116: already past, so
// the caller skips its sleep and catches up. At 170 ms the lag is 54 ms and the schedule restarts
// from 170.
int64_t next_deadline(int64_t deadline, int64_t period_ns, int64_t now) {
    const int64_t next = deadline + period_ns;
    if (deadline == 0 || now - next >= kRestartBehindNs) return now;
    return next;
}

// Runs on the guest's own thread of control, so every wait in here holds the guest. A closed
// window leaves by throwing StopRun.
void FrameEnd::operator()() {
    if (chained) chained();
    DisplaySync& sync = live.sync;
    const int64_t t0 = platform::steady_now_ns();
    // resume_time is set at the end of input_glue(), so this measures the guest's running time
    // without the pacing waits. The phase lock below plans with these samples.
    if (live.resume_time != 0) add_sample(sync.emulation_ms, static_cast<double>(t0 - live.resume_time) / 1e6);

    const uint64_t cycles = system.ctx.cycles;
    double guest_seconds = 0;
    if (sync.last_cycles != 0 && cycles > sync.last_cycles) {
        guest_seconds = static_cast<double>(cycles - sync.last_cycles) / kCyclesPerSecond;
        // The first interval seeds the average; later ones move it by a twentieth. An average of
        // 16 ms meeting a 36 ms frame becomes 17 ms.
        sync.guest_period = sync.guest_period == 0 ? guest_seconds : 0.95 * sync.guest_period + 0.05 * guest_seconds;
    }
    sync.last_cycles = cycles;

    // The target left by the previous call is the refresh this picture was meant for, and it is
    // due margin_ns earlier. A late picture is counted and shown at once; an early one waits.
    if (sync.phase_target != 0) {
        const int64_t aim = sync.phase_target - sync.margin_ns;
        const double late = static_cast<double>(t0 - aim) / 1e6;
        add_sample(sync.phase_late_ms, late);
        if (late > 0) {
            ++sync.phase_late;
        } else {
            platform::precise_wait(aim);
        }
    }
    if (live.resume_time != 0) {
        add_sample(live.input_age_ms, static_cast<double>(platform::steady_now_ns() - live.resume_time) / 1e6);
    }

    const uint64_t frame = system.spg.frames;
    if (!live.present(frame, cycles)) throw StopRun{"the window was closed"};

    bool froze = false;
    // present() handles the keys that close the screen, so it must keep being called here or the
    // loop would not end.
    while (live.bindings_screen.open_flag) {
        froze = true;
        if (!live.present(frame, system.ctx.cycles)) throw StopRun{"the window was closed"};
        sleep_ms(8);
    }
    for (Extension* extension : extensions()) {
        if (!extension->wants_pause()) continue;
        std::printf("paused by an extension at frame %llu\n", static_cast<ull>(frame));
        for (;;) {
            bool paused = false;
            // Asks all extensions again each round, so a second one that starts pausing meanwhile
            // also holds the guest. That is why the outer loop can stop after one pause.
            for (Extension* asked : extensions()) paused = paused || asked->wants_pause();
            if (!paused) break;
            for (Extension* each : extensions()) each->tick_paused();
            // The paused picture is drawn again with the extensions' current state.
            if (!live.last_ta_words.empty()) live.render_frame(live.last_ta_words);
            if (!live.present(frame, system.ctx.cycles)) throw StopRun{"the window was closed"};
            sleep_ms(16);
        }
        std::printf("resumed\n");
        froze = true;
        break;
    }
    // The frozen time must not count as lateness. Zero makes next_deadline() start from now and
    // lets the lock pick a new refresh without counting a re-aim.
    if (froze) {
        deadline = 0;
        sync.phase_target = 0;
    }

    // Pads are still read, but the frame statistics at the end are skipped.
    if (unthrottled) {
        input_glue();
        return;
    }

    sync.speed = 1.0;
    bool phase_lock = false;
    int64_t vblank = 0, refresh = 0;
    if (sync.enabled && !live.interpolate && sync.guest_period > 0) {
        if (live.window.dwm_timing(vblank, refresh) && refresh > 0) {
            sync.display_hz = 1e9 / static_cast<double>(refresh);
            const double guest_hz = 1.0 / sync.guest_period;
            // Within half a percent: a 59.94 Hz guest matches a 60 Hz display, but not a 61 Hz
            // one.
            if (std::fabs(sync.display_hz - guest_hz) / guest_hz < 0.005) {
                // Aims 0.01% below the display's rate: 60 Hz against a 59.94 Hz guest gives about
                // 1.0009.
                sync.speed = sync.display_hz * (1.0 - 0.0001) / guest_hz;
                phase_lock = live.window.present_path == render::vk::PresentPath::dxgi && live.window.dxgi &&
                             live.window.dxgi->queue_depth() == 1 && phase_lock_allowed();
            }
        }
        if (sync.speed == 1.0) {
            ++sync.frames_at_guest_rate;
        } else {
            ++sync.frames_at_display_rate;
        }
    }
    if (!phase_lock) {
        sync.phase_target = 0;
        const int64_t period = pacing_period_ns(guest_seconds, sync.speed);
        const int64_t now = platform::steady_now_ns();
        deadline = next_deadline(deadline, period, now);
        if (deadline > now) record_wake(live, sleep_until(deadline), deadline);
    } else {
        const int64_t now = platform::steady_now_ns();
        double longest = 10.0;
        if (!sync.emulation_ms.empty()) {
            // Plans for the slowest of the last 60 frames, or 10 ms when there are no samples yet.
            const size_t first = sync.emulation_ms.size() > 60 ? sync.emulation_ms.size() - 60 : 0;
            longest = *std::max_element(sync.emulation_ms.begin() + static_cast<std::ptrdiff_t>(first),
                                        sync.emulation_ms.end());
        }
        // Time reserved for the guest before its picture is due. With a 16.67 ms refresh, a 3 ms
        // margin and a 9 ms worst frame, lead is 10 ms and reach 13 ms. The cap keeps reach 1 ms
        // short of a refresh.
        const int64_t lead = std::min<int64_t>(refresh - sync.margin_ns - 1'000'000,
                                               static_cast<int64_t>(longest * 1e6) + sync.pad_ns);
        const int64_t reach = lead + sync.margin_ns;
        int64_t aim = 0;
        if (sync.phase_target != 0) {
            // Steps the old target on by one refresh and snaps it to the latest vblank timing. It
            // is kept unless its wake time is over a refresh in the past.
            const double n = std::nearbyint(static_cast<double>(sync.phase_target + refresh - vblank) / refresh);
            const int64_t candidate = vblank + refresh * static_cast<int64_t>(n);
            if (candidate != 0 && candidate - reach >= now - refresh) aim = candidate;
        }
        if (aim == 0) {
            // Adding half a refresh before rounding picks the next refresh beyond now + reach. In
            // ms, with vblank 0, refresh 16, now 20 and reach 13, 41 / 16 rounds to 3, so the aim
            // is 48 and the wake 35.
            const double n = std::round(static_cast<double>(now + reach + refresh / 2 - vblank) / refresh);
            aim = vblank + refresh * static_cast<int64_t>(n);
            if (sync.phase_target != 0) ++sync.phase_reaimed;
        }
        sync.phase_target = aim;
        const int64_t wake = aim - reach;
        if (wake > now) {
            platform::precise_wait(wake);
            record_wake(live, platform::steady_now_ns(), wake);
        }
        // Keeps the plain deadline current, so losing the lock next frame continues from here.
        deadline = platform::steady_now_ns();
        ++sync.phase_locked;
    }

    // Read after the waiting, so the guest resumes with fresh input.
    input_glue();

    const int64_t now = platform::steady_now_ns();
    const render::vk::TextureCache& cache = live.renderer.textures;
    const uint64_t pipelines = live.renderer.pipeline_map.size();
    if (live.last_frame_end != 0) {
        const double ms = static_cast<double>(now - live.last_frame_end) / 1e6;
        add_sample(live.frame_ms, ms);
        // The differences show what this frame alone spent on textures, pipelines and rendering.
        // The list stops at kMaxLateFrames, keeping the earliest.
        if (ms > kLateFrameMs && live.late_frames.size() < kMaxLateFrames) {
            live.late_frames.push_back({frame, static_cast<float>(ms), cache.decoded - live.stat_textures_decoded,
                                        pipelines - live.stat_pipelines,
                                        static_cast<float>(static_cast<double>(live.render_ns - live.stat_render_ns) * 1e-6),
                                        static_cast<float>(static_cast<double>(cache.decode_ns - live.stat_decode_ns) * 1e-6)});
        }
    }
    // Advanced on every throttled frame, late or not, so that each difference spans a single
    // frame.
    live.last_frame_end = now;
    live.stat_textures_decoded = cache.decoded;
    live.stat_pipelines = pipelines;
    live.stat_render_ns = live.render_ns;
    live.stat_decode_ns = cache.decode_ns;
}

}  // namespace korvo::host
