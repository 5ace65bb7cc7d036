// The launcher's start-up as the player waits for it: from nothing of SDL
// running to the first presented frame of the launcher page (SDL's video,
// the window, the 2D renderer, the UI layer, the fonts, the page and its
// first render and present), on SDL's software renderer under an Xvfb
// server of our own. The tear-down after that frame is not counted.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "frontend/settings.h"
#include "menus/launcher.h"
#include "process.h"
#include "xvfb_server.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void BM_LauncherFirstFrame(benchmark::State& state) {
  const XvfbServer xvfb(KORVO_XVFB_SCRIPT);
  if (xvfb.display.empty()) {
    state.SkipWithError("no X server");
    return;
  }
  setenv("DISPLAY", xvfb.display.c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("SDL_RENDER_DRIVER", "software", 1);
  setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
  setenv("HOME", xvfb.state.c_str(), 1);
  setenv("XDG_DATA_HOME", (xvfb.state / "share").c_str(), 1);
  for (const char* name : {"VANTREL_LAUNCHER_KEYS", "VANTREL_LAUNCHER_DRAFT", "VANTREL_LAUNCHER_PADS"}) unsetenv(name);

  vantrel::frontend::Settings settings;
  settings.load(xvfb.state / "settings.ini");
  vantrel::frontend::LauncherOptions options;
  options.settings = &settings;
  options.exe_dir = KORVO_BUILD_DIR;  // holds the frontend folder
  Clock::time_point presented;
  // The first frame ends the run: the quit is taken on the loop's next turn.
  options.first_frame = [&presented] {
    presented = Clock::now();
    SDL_Event quit{};
    quit.type = SDL_EVENT_QUIT;
    SDL_PushEvent(&quit);
  };
  for (auto _ : state) {
    presented = {};
    const Clock::time_point began = Clock::now();
    std::string error;
    const int outcome = vantrel::frontend::run_launcher(options, &error);
    if (outcome != 1 || presented == Clock::time_point{}) {
      state.SkipWithError(("the launcher did not present a frame: " + error).c_str());
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(presented - began).count());
    // The next start begins with nothing of SDL running.
    SDL_Quit();
  }
}
BENCHMARK(BM_LauncherFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5);

}  // namespace

BENCHMARK_MAIN();
