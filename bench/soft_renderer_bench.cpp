// The overlay's rasteriser on a full menu page at 1920x1080: one translucent
// shade over the whole picture, a panel of a few hundred flat boxes (rows,
// choice buttons and their 1-pixel borders) and some 1,500 glyphs drawn as
// textured quads from an atlas, as the settings menu is drawn every time it
// changes.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "frontend/soft_renderer.h"

namespace {

using vantrel::frontend::SoftRenderer;
using vantrel::ui::CompiledGeometryHandle;
using vantrel::ui::PremultipliedColour;
using vantrel::ui::TextureHandle;
using vantrel::ui::Vertex;

struct Mesh {
  std::vector<Vertex> vertices;
  std::vector<int> indices;

  void quad(float x0, float y0, float x1, float y1, PremultipliedColour colour, float u0 = 0, float v0 = 0,
            float u1 = 0, float v1 = 0) {
    const int base = static_cast<int>(vertices.size());
    vertices.push_back({{x0, y0}, colour, {u0, v0}});
    vertices.push_back({{x1, y0}, colour, {u1, v0}});
    vertices.push_back({{x1, y1}, colour, {u1, v1}});
    vertices.push_back({{x0, y1}, colour, {u0, v1}});
    indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
  // A box with a background and a 1-pixel border, as the page's boxes are.
  void box(float x0, float y0, float x1, float y1, PremultipliedColour fill, PremultipliedColour border) {
    quad(x0, y0, x1, y1, fill);
    quad(x0, y0, x1, y0 + 1, border);
    quad(x0, y1 - 1, x1, y1, border);
    quad(x0, y0 + 1, x0 + 1, y1 - 1, border);
    quad(x1 - 1, y0 + 1, x1, y1 - 1, border);
  }
};

// A glyph atlas of 16 x 16 cells of 12 x 18 pixels, in premultiplied white
// with stroke-like coverage, as the text engine generates it.
std::vector<uint8_t> glyph_atlas(int& width, int& height) {
  width = 16 * 12;
  height = 16 * 18;
  std::vector<uint8_t> pixels(size_t(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int cx = x % 12, cy = y % 18;
      const bool stroke = (cx >= 2 && cx <= 3) || (cy >= 8 && cy <= 9) || (cx + cy) % 7 == 0;
      const uint8_t a = stroke ? 255 : ((cx * cy) % 5 == 0 ? 90 : 0);
      uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
      p[0] = p[1] = p[2] = p[3] = a;
    }
  }
  return pixels;
}

// The page's three meshes: 0 the shade, 1 the boxes, 2 the text (which
// draws with the atlas).
void menu_page(benchmark::State& state, int first_mesh, int last_mesh) {
  SoftRenderer renderer;
  int atlas_width = 0, atlas_height = 0;
  const std::vector<uint8_t> atlas = glyph_atlas(atlas_width, atlas_height);
  const TextureHandle texture = renderer.GenerateTexture(atlas, {atlas_width, atlas_height});

  Mesh shade, boxes, text;
  shade.quad(0, 0, 1920, 1080, {0, 0, 0, 160});
  const PremultipliedColour panel{14, 18, 28, 245}, row{22, 28, 42, 255}, line{52, 62, 90, 255};
  const PremultipliedColour button{30, 38, 58, 255}, accent{40, 110, 200, 255};
  boxes.box(260, 120, 1660, 960, panel, line);
  for (int tab = 0; tab < 5; ++tab) boxes.box(290 + tab * 170.0f, 140, 440 + tab * 170.0f, 190, button, line);
  for (int r = 0; r < 14; ++r) {
    const float y = 220 + r * 48.0f;
    boxes.box(290, y, 1200, y + 42, row, line);
    for (int choice = 0; choice < 4; ++choice) {
      const float x = 760 + choice * 108.0f;
      boxes.box(x, y + 6, x + 100, y + 36, choice == 1 ? accent : button, line);
    }
  }
  boxes.box(1220, 220, 1630, 900, row, line);
  // Glyphs at fractional pen positions, as shaped text lands.
  int glyph = 0;
  const auto write = [&](float x, float y, int count) {
    for (int i = 0; i < count; ++i, ++glyph) {
      const int cell = glyph % 256;
      const float u0 = float(cell % 16 * 12) / float(atlas_width), v0 = float(cell / 16 * 18) / float(atlas_height);
      const float u1 = u0 + 12.0f / float(atlas_width), v1 = v0 + 18.0f / float(atlas_height);
      const float gx = x + i * 9.37f;
      text.quad(gx, y, gx + 12, y + 18, {232, 236, 244, 255}, u0, v0, u1, v1);
    }
  };
  for (int r = 0; r < 14; ++r) {
    write(306, 232 + r * 48.0f, 28);
    for (int choice = 0; choice < 4; ++choice) write(772 + choice * 108.0f, 232 + r * 48.0f, 8);
  }
  for (int line_index = 0; line_index < 30; ++line_index) write(1236, 236 + line_index * 21.0f, 40);
  for (int tab = 0; tab < 5; ++tab) write(306 + tab * 170.0f, 155, 10);

  const CompiledGeometryHandle shade_mesh = renderer.CompileGeometry(shade.vertices, shade.indices);
  const CompiledGeometryHandle box_mesh = renderer.CompileGeometry(boxes.vertices, boxes.indices);
  const CompiledGeometryHandle text_mesh = renderer.CompileGeometry(text.vertices, text.indices);
  for (auto _ : state) {
    renderer.begin_frame(1920, 1080);
    if (first_mesh <= 0 && last_mesh >= 0) renderer.RenderGeometry(shade_mesh, {}, 0);
    if (first_mesh <= 1 && last_mesh >= 1) renderer.RenderGeometry(box_mesh, {}, 0);
    if (first_mesh <= 2 && last_mesh >= 2) renderer.RenderGeometry(text_mesh, {0.25f, 0}, texture);
    benchmark::DoNotOptimize(renderer.target.data());
    benchmark::ClobberMemory();
  }
  state.counters["boxes"] = double(boxes.indices.size() / 6 / 5);
  state.counters["glyphs"] = double(glyph);
  renderer.ReleaseGeometry(shade_mesh);
  renderer.ReleaseGeometry(box_mesh);
  renderer.ReleaseGeometry(text_mesh);
  renderer.ReleaseTexture(texture);
}
void BM_MenuPage1080p(benchmark::State& state) { menu_page(state, 0, 2); }
BENCHMARK(BM_MenuPage1080p)->Unit(benchmark::kMillisecond);
// Its parts alone: the flat boxes (opaque spans) and the text (the
// per-pixel path).
void BM_MenuPageBoxes1080p(benchmark::State& state) { menu_page(state, 1, 1); }
BENCHMARK(BM_MenuPageBoxes1080p)->Unit(benchmark::kMillisecond);
void BM_MenuPageText1080p(benchmark::State& state) { menu_page(state, 2, 2); }
BENCHMARK(BM_MenuPageText1080p)->Unit(benchmark::kMillisecond);

// The translucent spans alone: a full-screen shade blended four pixels at a
// time.
void BM_TranslucentShade1080p(benchmark::State& state) {
  SoftRenderer renderer;
  Mesh shade;
  shade.quad(0, 0, 1920, 1080, {0, 0, 0, 160});
  const CompiledGeometryHandle mesh = renderer.CompileGeometry(shade.vertices, shade.indices);
  renderer.begin_frame(1920, 1080);
  for (auto _ : state) {
    renderer.RenderGeometry(mesh, {}, 0);
    benchmark::DoNotOptimize(renderer.target.data());
    benchmark::ClobberMemory();
  }
  renderer.ReleaseGeometry(mesh);
}
BENCHMARK(BM_TranslucentShade1080p)->Unit(benchmark::kMillisecond);

// The clear every frame starts with, which the page's figures include.
void BM_BeginFrame1080p(benchmark::State& state) {
  SoftRenderer renderer;
  for (auto _ : state) {
    renderer.begin_frame(1920, 1080);
    benchmark::DoNotOptimize(renderer.target.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BeginFrame1080p)->Unit(benchmark::kMillisecond);

}  // namespace
