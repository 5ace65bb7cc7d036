// Host CPU of one guest frame of a window run, the driver's rasterising left
// out: the sample program's window phase (a list every vertical blank, then
// a picture it draws itself) run unthrottled on lavapipe under Xvfb and
// headless. The game thread renders, presents and reads the pads; lavapipe
// rasterises on threads of its own, which the game thread's CPU time does
// not count. Counters, in game-thread CPU microseconds a guest frame:
// window_us_per_frame, headless_us_per_frame and window_work_us_per_frame
// (their difference: what the window costs the game thread).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "process.h"
#include "xvfb_server.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 400;


// The game thread's CPU seconds and the guest frames of one run; false when
// the run failed or the report lacks them.
bool run_sample(bool window, const std::string& display, const fs::path& folder, double& seconds, double& frames) {
    std::vector<std::string> args = {KORVO_SAMPLE_HOST, "--config", fs::path(KORVO_SAMPLE_DIR) / "sample.toml",
                                     "--press", "x@1:" + std::to_string(kFrames), "--unthrottled"};
    if (window) args.push_back("--window");
    const korvo::test::ProcessResult r =
        korvo::test::run_process(args,
                                 {{"DISPLAY", display},
                                  {"SDL_VIDEODRIVER", "x11"},
                                  {"VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json"},
                                  {"LP_NUM_THREADS", "2"},
                                  {"HOME", folder.string()},
                                  {"XDG_DATA_HOME", (folder / "share").string()},
                                  {"SDL_AUDIO_DRIVER", "dummy"}},
                                 folder.string());
    if (r.exit_code != 0) return false;
    const size_t guest = r.out.find("\nguest: ");
    const size_t thread = r.out.find("\ngame thread: ");
    unsigned long long guest_frames = 0;
    double cpu_seconds = 0;
    if (guest == std::string::npos || thread == std::string::npos) return false;
    if (std::sscanf(r.out.c_str() + guest, "\nguest: %*f s (%*u cycles), %llu frames", &guest_frames) != 1) return false;
    if (std::sscanf(r.out.c_str() + thread, "\ngame thread: %lf s CPU time", &cpu_seconds) != 1) return false;
    seconds = cpu_seconds;
    frames = static_cast<double>(guest_frames);
    return frames > 0;
}

void BM_WindowRunGameThread(benchmark::State& state) {
    if (!fs::exists(fs::path(KORVO_SAMPLE_DIR) / "sample.toml")) {
        state.SkipWithError("the sample disc was not made");
        return;
    }
    XvfbServer x(KORVO_XVFB_SCRIPT);
    if (x.display.empty()) {
        state.SkipWithError("no X server could be started");
        return;
    }
    const fs::path folder = x.state / "run";
    fs::create_directories(folder);
    double window_seconds = 0, headless_seconds = 0, window_frames = 0, headless_frames = 0;
    for (auto _ : state) {
        double seconds = 0, frames = 0;
        if (!run_sample(true, x.display, folder, seconds, frames)) {
            state.SkipWithError("the window run failed");
            return;
        }
        window_seconds += seconds;
        window_frames += frames;
        if (!run_sample(false, x.display, folder, seconds, frames)) {
            state.SkipWithError("the headless run failed");
            return;
        }
        headless_seconds += seconds;
        headless_frames += frames;
    }
    const double window = window_seconds / window_frames * 1e6;
    const double headless = headless_seconds / headless_frames * 1e6;
    state.counters["window_us_per_frame"] = window;
    state.counters["headless_us_per_frame"] = headless;
    state.counters["window_work_us_per_frame"] = window - headless;
}
BENCHMARK(BM_WindowRunGameThread)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
