// The frontend's per-frame passes: the HUD correction and the sharp-2D pass
// run on every display list, the overlay's blend on every presented frame
// while it is open.

#include <benchmark/benchmark.h>

#include <vector>

#include "frontend/composite_over.h"
#include "frontend/hud_fix.h"
#include "frontend/sharp_2d.h"

namespace {

using korvo::pvr::DisplayList;
using korvo::pvr::Polygon;

constexpr uint32_t kSprite = 5u << 29 | 1u << 3;
constexpr uint32_t kStrip = 4u << 29 | 1u << 3;

void add(DisplayList& list, uint32_t which, uint32_t pcw, std::initializer_list<korvo::pvr::Vertex> corners) {
  Polygon p{};
  p.first_vertex = static_cast<uint32_t>(list.vertices.size());
  p.vertex_count = static_cast<uint32_t>(corners.size());
  p.pcw = pcw;
  p.tsp = 1u << 13 | 3u << 3 | 3u;  // bilinear, 64x64
  p.tcw = 0x0800'0000 + p.first_vertex;
  p.tsp2 = 0xFFFFFFFF;
  list.vertices.insert(list.vertices.end(), corners);
  list.lists[which].push_back(p);
}

// A race frame as the correction sees it: 3,000 strips of the 3D scene at
// varying depths, and a HUD of 80 sprites (digits in rows, gauges, icons)
// at two depths, half of them texel for pixel.
DisplayList race_frame() {
  DisplayList list;
  for (uint32_t i = 0; i < 3000; ++i) {
    const float x = static_cast<float>(i % 600), y = static_cast<float>(i % 440), z = 0.001f * static_cast<float>(i + 1);
    add(list, i % 3 == 0 ? korvo::pvr::kListOpaque : korvo::pvr::kListTranslucent, kStrip,
        {{x, y, z, 0, 0, 0, 0}, {x + 30, y, z * 1.01f, 1, 0, 0, 0}, {x, y + 20, z * 1.02f, 0, 1, 0, 0},
         {x + 30, y + 20, z * 1.03f, 1, 1, 0, 0}});
  }
  for (uint32_t i = 0; i < 80; ++i) {
    const float x = static_cast<float>(20 + (i % 20) * 30), y = static_cast<float>(20 + (i / 20) * 110);
    const float z = i % 2 ? 2000.0f : 5.0f;
    const float w = i % 2 ? 64.0f : 24.0f;
    add(list, korvo::pvr::kListTranslucent, kSprite,
        {{x, y, z, 0, 0, 0, 0}, {x + w, y, z, 1, 0, 0, 0}, {x + w, y + 64, z, 1, 1, 0, 0}, {x, y + 64, z, 0, 1, 0, 0}});
  }
  return list;
}

void BM_HudFix(benchmark::State& state) {
  const bool snapshot = state.range(0) != 0;
  const DisplayList frame = race_frame();
  const vantrel::frontend::HudFixParams params{1, 2, 1000.0f, 600.0f, 1, 0.6f};
  const std::vector<vantrel::hud::Override> overrides{{0, 0, 200, 100, {}, vantrel::hud::Anchor::left, false},
                                                       {440, 0, 640, 100, {}, vantrel::hud::Anchor::right, false}};
  DisplayList list;
  uint64_t corrected = 0;
  for (auto _ : state) {
    state.PauseTiming();
    list = frame;
    vantrel::hud::Snapshot snap;
    state.ResumeTiming();
    vantrel::frontend::apply_hud_fix(list, params, 16.0f / 9.0f, true, true, overrides, snapshot ? &snap : nullptr,
                                     &corrected);
    benchmark::DoNotOptimize(snap);
  }
  state.counters["pieces moved"] = static_cast<double>(corrected) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_HudFix)->Arg(0)->Arg(1)->ArgNames({"snapshot"})->Unit(benchmark::kMicrosecond);

void BM_Sharp2d(benchmark::State& state) {
  const DisplayList frame = race_frame();
  DisplayList list;
  uint64_t switched = 0;
  for (auto _ : state) {
    state.PauseTiming();
    list = frame;
    state.ResumeTiming();
    switched = vantrel::frontend::apply_sharp_2d(list);
  }
  state.counters["quads switched"] = static_cast<double>(switched);
}
BENCHMARK(BM_Sharp2d)->Unit(benchmark::kMicrosecond);

// The overlay over a 1280x720 frame: a half-transparent panel over most of
// it, opaque elsewhere.
void BM_CompositeOver(benchmark::State& state) {
  const uint32_t width = 1280, height = 720;
  std::vector<uint32_t> frame(width * height, 0xFF20'4060);
  std::vector<uint32_t> image(width * height, 0xFF10'1010);
  for (uint32_t y = 60; y < 660; ++y) {
    for (uint32_t x = 100; x < 1180; ++x) image[y * width + x] = 0x8010'2030;
  }
  for (auto _ : state) {
    vantrel::frontend::composite_over(frame.data(), width, height, image.data(), width, height, 0, 0);
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * width * height);
}
BENCHMARK(BM_CompositeOver)->Unit(benchmark::kMicrosecond);

}  // namespace
