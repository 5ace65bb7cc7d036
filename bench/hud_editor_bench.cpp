// The HUD editor's cost on the overlay thread for each new snapshot: the
// outlines rebuilt and the page styled and laid out again, in outline mode
// and in list mode, where a list whose rows did not change is left alone.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "frontend/fonts.h"
#include "frontend/hud_editor.h"
#include "ui/context.h"
#include "ui/ui.h"

namespace {

using namespace vantrel;

class QuietSystem : public ui::SystemInterface {
 public:
  bool LogMessage(ui::LogType, const std::string&) override { return true; }
};

// A HUD of `count` elements, each made of two pieces, and as many other
// 2D pieces, spread over the screen.
hud::Snapshot make_snapshot(int count) {
  hud::Snapshot snapshot;
  snapshot.aspect = 16.0f / 9.0f;
  for (int i = 0; i < count; ++i) {
    const float x = float(i % 16) * 40, y = float(i / 16 % 12) * 40;
    hud::Box box;
    box.x0 = box.orig_x0 = x;
    box.y0 = box.orig_y0 = y;
    box.x1 = box.orig_x1 = x + 30;
    box.y1 = box.orig_y1 = y + 20;
    box.in_hud = 1;
    box.anchor = uint8_t(1 + i % 4);
    snapshot.boxes.push_back(box);
    hud::Box half = box;
    half.x1 = half.orig_x1 = x + 15;
    snapshot.pieces.push_back(half);
    half.x0 = half.orig_x0 = x + 15;
    half.x1 = half.orig_x1 = x + 30;
    snapshot.pieces.push_back(half);
    box.in_hud = 0;
    box.y0 = box.orig_y0 = y + 22;
    box.y1 = box.orig_y1 = y + 38;
    snapshot.boxes.push_back(box);
  }
  return snapshot;
}

// Each iteration hands the editor a snapshot with a new serial, as the
// core does every frame while the HUD moves, and lays the page out.
void rebuild(benchmark::State& state, bool list) {
  QuietSystem system;
  ui::set_system_interface(&system);
  ui::initialise();
  std::string error;
  if (!frontend::load_fonts(std::filesystem::path(KORVO_FONT_DIR).parent_path().parent_path(), error)) {
    state.SkipWithError(error.c_str());
    ui::shutdown();
    return;
  }
  ui::Context* context = ui::create_context("overlay", {1280, 720});
  hud::Snapshot snapshot = make_snapshot(int(state.range(0)));
  frontend::Overlay::Config config;
  config.take_snapshot = [&](hud::Snapshot& out) {
    ++snapshot.serial;
    out = snapshot;
    return true;
  };
  uint64_t now = 1;
  {
    frontend::HudEditor editor(
        config, [](frontend::HudEditor::Task) {}, [] {}, [&] { return now += 1000; });
    editor.load_page(context, nullptr);
    editor.set_viewport(0, 0, 1280, 720);
    editor.open(list);
    editor.update();
    context->update();
    for (auto _ : state) {
      editor.update();
      context->update();
    }
    if (editor.document->element_by_id("hud-0") == nullptr) state.SkipWithError("no outline was written");
  }
  ui::shutdown();
}

void outlines(benchmark::State& state) { rebuild(state, false); }
void list_unchanged(benchmark::State& state) { rebuild(state, true); }

BENCHMARK(outlines)->Arg(32)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(list_unchanged)->Arg(32)->Arg(256)->Unit(benchmark::kMicrosecond);

}  // namespace
