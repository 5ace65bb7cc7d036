// The overlay's redraw of its open in-game menu at 1920x1080, as its thread
// does it after a change: the menu's update rebuilding the page, the
// layout, the CPU rasteriser and the copy handed to the game thread; and
// the pass of a step in which nothing changed.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "frontend/overlay_ui.h"
#include "frontend/settings.h"

namespace {

using namespace vantrel::frontend;

class QuietControl final : public OverlayControl {
 public:
  void post(std::function<void()>) override {}
  void close() override {}
  void request_screenshot(const std::string&) override {}
  bool screenshot_pending() override { return false; }
  bool is_open() override { return true; }
  std::string bindings_path() override { return {}; }
};

// The documents set up over the build's folder with the menu open and laid
// out over a 1920x1080 frame filling a window of that size.
struct OpenMenu {
  Settings settings;
  QuietControl control;
  std::unique_ptr<OverlayDocuments> documents;
  DrawMode mode{1920, 1080, 1920, 1080, true};
  bool ready = false;

  OpenMenu() {
    Overlay::Config config;
    config.settings = &settings;
    config.exe_dir = std::filesystem::path(KORVO_FRONTEND_DIR).parent_path();
    config.about = "vantrel bench";
    documents = std::make_unique<OverlayDocuments>(config);
    ready = documents->init(control);
    if (!ready) return;
    documents->open_menu();
    documents->layout(mode);
    documents->update(false);
    OverlayImage image;
    documents->render(image);
  }
};

void BM_OpenMenuRedraw(benchmark::State& state) {
  OpenMenu menu;
  if (!menu.ready) {
    state.SkipWithError("the overlay's documents did not set up");
    return;
  }
  OverlayImage drawn;
  std::vector<uint32_t> handed_over;
  for (auto _ : state) {
    menu.documents->menu()->dirty = true;  // a change: the page is rebuilt
    menu.documents->layout(menu.mode);
    menu.documents->update(false);
    menu.documents->render(drawn);
    handed_over = drawn.pixels;  // the overlay's copy under its lock
    benchmark::DoNotOptimize(handed_over.data());
  }
}
BENCHMARK(BM_OpenMenuRedraw)->Unit(benchmark::kMillisecond);

void BM_OpenMenuNothingChanged(benchmark::State& state) {
  OpenMenu menu;
  if (!menu.ready) {
    state.SkipWithError("the overlay's documents did not set up");
    return;
  }
  for (auto _ : state) {
    const bool changed = menu.documents->update(false);
    benchmark::DoNotOptimize(changed);
  }
}
BENCHMARK(BM_OpenMenuNothingChanged)->Unit(benchmark::kMicrosecond);

}  // namespace
