// Text cost of a page's worth of prose and prompts: 2,000 characters in runs
// of Inter (body and title sizes) and prompt-font spans, shaped, broken into
// line opportunities and turned into glyph quads, with the atlases warm (as
// on every layout after the first). Twice: the same page again (its runs
// come from the shape cache, as on a relayout), and new text every time
// (every run shaped by HarfBuzz).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "spread.h"
#include "ui/interfaces.h"
#include "ui/text/font_engine.h"
#include "ui/text/glyph_quads.h"
#include "ui/text/line_break.h"
#include "ui/text/shaper.h"
#include "ui/ui.h"

namespace {

using namespace vantrel::ui;

class NullRender : public RenderInterface {
 public:
  CompiledGeometryHandle CompileGeometry(std::span<const Vertex>, std::span<const int>) override { return 1; }
  void RenderGeometry(CompiledGeometryHandle, Vector2f, TextureHandle) override {}
  void ReleaseGeometry(CompiledGeometryHandle) override {}
  TextureHandle LoadTexture(Vector2i&, const std::string&) override { return 0; }
  TextureHandle GenerateTexture(std::span<const uint8_t>, Vector2i) override { return ++textures_; }
  void ReleaseTexture(TextureHandle) override {}
  void EnableScissorRegion(bool) override {}
  void SetScissorRegion(Rectanglei) override {}

 private:
  TextureHandle textures_ = 0;
};

struct Run {
  text::FaceId face;
  int size;
  std::string utf8;
};

size_t code_points(const std::string& text) {
  size_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// Runs the way a launcher page holds them: sentences of body text, a title
// now and then, and prompt spans between them.
std::vector<Run> page_runs(size_t characters) {
  text::FaceId body = text::find_face("Inter", 400);
  text::FaceId title = text::find_face("Inter", 700);
  text::FaceId prompt = text::find_face("promptfont", 400);
  const std::vector<Run> pattern = {
      {title, 22, "Controls \u2014 Player 1 \u00B7 Port A"},
      {body, 18, "Press a button or a key to change the binding; Escape keeps the old one. "},
      {prompt, 26, "\u21A7"},
      {body, 18, " Select  "},
      {prompt, 26, "\u242E"},
      {body, 18, " Confirm  \u2713 saved \u2026 4:3 \u2192 16:9 "},
      {prompt, 26, "L\u2429 \u21A6 \u2198\u2199"},
      {body, 18, "Video, audio and latency settings apply when the game starts again. AV To Ty "},
      {prompt, 26, "\uFF21\uFF22 \u2460\u2461 \u243C \u243D"},
  };
  std::vector<Run> runs;
  size_t total = 0;
  for (size_t i = 0; total < characters; ++i) {
    Run run = pattern[i % pattern.size()];
    total += code_points(run.utf8);
    runs.push_back(run);
  }
  return runs;
}

// The layer with the built faces; false when they did not load.
bool start_layer(NullRender& render) {
  set_render_interface(&render);
  if (!initialise()) return false;
  const std::string fonts = KORVO_FONT_DIR;
  return load_font_face(fonts + "/Inter-Regular.ttf", "Inter", FontStyle::normal, 400) &&
         load_font_face(fonts + "/Inter-Bold.ttf", "Inter", FontStyle::normal, 700) &&
         load_font_face(fonts + "/promptfont.ttf", "promptfont", FontStyle::normal, 400);
}

struct PageLayout {
  text::ShapedRun shaped;
  std::vector<size_t> breaks;
  std::vector<text::GlyphMesh> meshes;

  void lay_out(const std::vector<Run>& runs) {
    meshes.clear();
    float x = 0, y = 24;
    for (const Run& run : runs) {
      text::shape_run(run.face, run.size, run.utf8, shaped);
      text::find_line_breaks(run.utf8, breaks);
      text::append_glyph_quads(shaped, {x, y}, {240, 240, 240, 255}, meshes);
      x += shaped.width();
      if (x > 1200) {
        x = 0;
        y += 28;
      }
    }
  }
};

void count(benchmark::State& state, const std::vector<Run>& runs) {
  size_t characters = 0;
  for (const Run& run : runs) characters += code_points(run.utf8);
  state.counters["characters"] = static_cast<double>(characters);
  state.counters["runs"] = static_cast<double>(runs.size());
}

void BM_TextSamePage(benchmark::State& state) {
  NullRender render;
  if (!start_layer(render)) {
    shutdown();
    state.SkipWithError("the built fonts did not load");
    return;
  }
  std::vector<Run> runs = page_runs(2000);
  PageLayout page;
  page.lay_out(runs);  // the atlases and the shape cache warm
  for (auto _ : state) {
    page.lay_out(runs);
    benchmark::DoNotOptimize(page.meshes.data());
  }
  count(state, runs);
  shutdown();
}
BENCHMARK(BM_TextSamePage)->Apply(korvo::bench::with_spread)->Unit(benchmark::kMicrosecond);

void BM_TextNewText(benchmark::State& state) {
  NullRender render;
  if (!start_layer(render)) {
    shutdown();
    state.SkipWithError("the built fonts did not load");
    return;
  }
  // Pages whose runs each start with a serial number of their own ("1234 "):
  // more of them than the shape cache holds, so no run is ever found there.
  // Runs are dropped from the end until the numbered page has 2,000
  // characters or fewer.
  std::vector<Run> runs = page_runs(2000);
  auto numbered_size = [&] {
    size_t characters = 0;
    for (const Run& run : runs) characters += code_points(run.utf8) + 5;
    return characters;
  };
  while (numbered_size() > 2000) runs.pop_back();
  std::vector<std::vector<Run>> pages(1024, runs);
  for (size_t p = 0; p < pages.size(); ++p)
    for (size_t r = 0; r < runs.size(); ++r)
      pages[p][r].utf8.insert(0, std::to_string(1000 + (p * runs.size() + r) % 9000) + " ");
  PageLayout page;
  for (const auto& each : pages) page.lay_out(each);  // the atlases warm
  size_t next = 0;
  for (auto _ : state) {
    page.lay_out(pages[next++ % pages.size()]);
    benchmark::DoNotOptimize(page.meshes.data());
  }
  count(state, pages[0]);
  shutdown();
}
BENCHMARK(BM_TextNewText)->Apply(korvo::bench::with_spread)->Unit(benchmark::kMicrosecond);

}  // namespace
