// The overlay's CPU rasteriser: coverage rules, the store rule, texturing,
// the scissor, picture loading, and what hostile numbers and files do.

#include "frontend/soft_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "render/png/png.h"
#include "temp_folder.h"
#include "ui/ui.h"

namespace vantrel::frontend {
namespace {

using ui::Vertex;

constexpr uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return a << 24 | b << 16 | g << 8 | r; }

ui::PremultipliedColour colour(uint32_t word) {
  return {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
}

Vertex vertex(float x, float y, uint32_t word, float u = 0, float v = 0) { return {{x, y}, colour(word), {u, v}}; }

// Draws vertices and indices once, then releases the geometry.
void draw(SoftRenderer& renderer, const std::vector<Vertex>& vertices, const std::vector<int>& indices,
          ui::Vector2f translation = {}, ui::TextureHandle texture = 0) {
  const ui::CompiledGeometryHandle geometry = renderer.CompileGeometry(vertices, indices);
  renderer.RenderGeometry(geometry, translation, texture);
  renderer.ReleaseGeometry(geometry);
}

// A rectangle as two triangles sharing the diagonal, as the layer sends boxes.
void draw_rectangle(SoftRenderer& renderer, float x0, float y0, float x1, float y1, uint32_t word,
                    ui::Vector2f translation = {}, ui::TextureHandle texture = 0, float u0 = 0, float v0 = 0,
                    float u1 = 1, float v1 = 1) {
  draw(renderer,
       {vertex(x0, y0, word, u0, v0), vertex(x1, y0, word, u1, v0), vertex(x1, y1, word, u1, v1),
        vertex(x0, y1, word, u0, v1)},
       {0, 1, 2, 0, 2, 3}, translation, texture);
}

struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;  // exclusive; all 0 when nothing changed
  bool operator==(const Box&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Box& box) {
  return out << "[" << box.left << ", " << box.top << ") to [" << box.right << ", " << box.bottom << ")";
}

Box changed_box(const SoftRenderer& renderer, uint32_t background = 0) {
  Box box{renderer.width, renderer.height, 0, 0};
  for (int y = 0; y < renderer.height; ++y) {
    for (int x = 0; x < renderer.width; ++x) {
      if (renderer.target[size_t(y) * renderer.width + x] == background) continue;
      box.left = std::min(box.left, x);
      box.top = std::min(box.top, y);
      box.right = std::max(box.right, x + 1);
      box.bottom = std::max(box.bottom, y + 1);
    }
  }
  return box.right == 0 ? Box{} : box;
}

size_t changed_count(const SoftRenderer& renderer) {
  size_t count = 0;
  for (uint32_t pixel : renderer.target) count += pixel != 0;
  return count;
}

TEST(SoftRenderer, StartsEmptyAndDrawsNothingWithoutAFrame) {
  SoftRenderer renderer;
  EXPECT_TRUE(renderer.target.empty());
  EXPECT_EQ(renderer.width, 0);
  EXPECT_EQ(renderer.height, 0);
  EXPECT_FALSE(renderer.scissor_enabled);
  EXPECT_EQ(renderer.scissor, ui::Rectanglei{});
  draw_rectangle(renderer, 0, 0, 10, 10, rgba(255, 0, 0, 255));
  EXPECT_TRUE(renderer.target.empty());
  renderer.begin_frame(0, 0);
  draw_rectangle(renderer, 0, 0, 10, 10, rgba(255, 0, 0, 255));
  EXPECT_TRUE(renderer.target.empty());
  renderer.RenderGeometry(0, {}, 0);  // handle 0 is nothing
}

TEST(SoftRenderer, BeginFrameClearsEvenAtTheSameSize) {
  SoftRenderer renderer;
  renderer.begin_frame(8, 4);
  draw_rectangle(renderer, 0, 0, 8, 4, rgba(1, 2, 3, 255));
  ASSERT_EQ(changed_count(renderer), 32u);
  renderer.begin_frame(8, 4);
  EXPECT_EQ(renderer.target, std::vector<uint32_t>(32, 0));
  renderer.begin_frame(SoftRenderer::max_side + 1, 4);  // beyond any real picture: an empty frame
  EXPECT_TRUE(renderer.target.empty());
}

TEST(SoftRenderer, StoreRule) {
  struct Case {
    uint32_t under, source, want;
  };
  const Case cases[] = {
      {rgba(255, 255, 255, 255), 0, rgba(255, 255, 255, 255)},                             // zero keeps
      {rgba(255, 255, 255, 255), rgba(10, 20, 30, 255), rgba(10, 20, 30, 255)},            // opaque replaces
      {rgba(255, 255, 255, 255), rgba(128, 128, 128, 128), rgba(255, 255, 255, 255)},      // 128 + 127
      {rgba(0, 0, 0, 0), rgba(64, 32, 16, 128), rgba(64, 32, 16, 128)},                    // over nothing
      {rgba(200, 100, 50, 255), rgba(0, 0, 0, 128), rgba(100, 50, 25, 255)},               // a black shade
      {rgba(100, 100, 100, 100), rgba(50, 0, 25, 100), rgba(111, 61, 86, 161)},            // both translucent
  };
  for (const Case& c : cases) {
    // The span path (flat) and the per-pixel path (a flat textured
    // triangle with a 1x1 white texture) must store alike.
    for (bool textured : {false, true}) {
      SoftRenderer renderer;
      renderer.begin_frame(8, 1);
      std::fill(renderer.target.begin(), renderer.target.end(), c.under);
      const uint32_t white = rgba(255, 255, 255, 255);
      const ui::TextureHandle texture =
          textured ? renderer.GenerateTexture({reinterpret_cast<const uint8_t*>(&white), 4}, {1, 1}) : 0;
      draw_rectangle(renderer, 0, 0, 8, 1, c.source, {}, texture);
      for (uint32_t pixel : renderer.target) {
        ASSERT_EQ(pixel, c.want) << std::hex << "under " << c.under << " source " << c.source << " textured "
                                 << textured;
      }
      renderer.ReleaseTexture(texture);
    }
  }
}

TEST(SoftRenderer, RectangleCoverageFollowsPixelCentres) {
  struct Case {
    ui::Vector2f translation;
    Box want;
  };
  const Case cases[] = {
      {{0, 0}, {10, 10, 20, 20}},
      {{0.4f, 0}, {10, 10, 20, 20}},
      {{0.6f, 0}, {11, 10, 21, 20}},
      {{0, 0.5f}, {10, 10, 20, 20}},  // a centre on the upper edge is in, on the lower edge out
      {{-0.5f, 0}, {9, 10, 19, 20}},   // and on the left edge in, on the right edge out
  };
  for (const Case& c : cases) {
    for (bool gradient : {false, true}) {
      SoftRenderer renderer;
      renderer.begin_frame(32, 32);
      if (!gradient) {
        draw_rectangle(renderer, 10, 10, 20, 20, rgba(255, 255, 255, 255), c.translation);
        EXPECT_EQ(changed_box(renderer), c.want) << c.translation.x << "," << c.translation.y;
        EXPECT_EQ(changed_count(renderer), 100u);
      } else if (c.translation.x == 0 && c.translation.y == 0) {
        // The per-pixel path covers the same pixels where no centre lies
        // on an edge.
        draw(renderer,
             {vertex(10, 10, rgba(255, 0, 0, 255)), vertex(20, 10, rgba(0, 255, 0, 255)),
              vertex(20, 20, rgba(0, 0, 255, 255)), vertex(10, 20, rgba(255, 0, 0, 255))},
             {0, 1, 2, 0, 2, 3});
        EXPECT_EQ(changed_box(renderer), (Box{10, 10, 20, 20}));
      }
    }
  }
}

TEST(SoftRenderer, SharedEdges) {
  // Flat: a translucent rectangle blends each pixel once, so no darker
  // diagonal. Every pixel holds the single-blend value.
  SoftRenderer flat;
  flat.begin_frame(16, 16);
  draw_rectangle(flat, 0, 0, 16, 16, rgba(255, 255, 255, 255));
  draw_rectangle(flat, 1.3f, 2.7f, 14.2f, 13.9f, rgba(0, 0, 0, 128));
  for (uint32_t pixel : flat.target) {
    ASSERT_TRUE(pixel == rgba(255, 255, 255, 255) || pixel == rgba(127, 127, 127, 255)) << std::hex << pixel;
  }
  // Gradient: a centre exactly on the shared edge is drawn by both triangles,
  // so on the diagonal a translucent source is blended twice.
  SoftRenderer gradient;
  gradient.begin_frame(4, 4);
  const uint32_t a = rgba(0, 0, 0, 128), b = rgba(0, 0, 1, 128);
  draw(gradient, {vertex(0, 0, a), vertex(4, 0, b), vertex(4, 4, a), vertex(0, 4, b)}, {0, 1, 2, 0, 2, 3});
  // Pixel (1, 1) has its centre (1.5, 1.5) on the diagonal from (0, 0) to (4, 4).
  EXPECT_EQ(gradient.target[1 * 4 + 1] >> 24, 128u + (128u * 127 + 127) / 255);
  EXPECT_EQ(gradient.target[0 * 4 + 1] >> 24, 128u);
}

TEST(SoftRenderer, WindingAndDegenerateTriangles) {
  SoftRenderer forward, backward;
  forward.begin_frame(20, 20);
  backward.begin_frame(20, 20);
  const uint32_t red = rgba(255, 0, 0, 255), green = rgba(0, 255, 0, 255);
  for (uint32_t second : {red, green}) {  // the span path, then the per-pixel path
    draw(forward, {vertex(1, 1, red), vertex(17.3f, 4.2f, second), vertex(6.6f, 18.9f, red)}, {0, 1, 2});
    draw(backward, {vertex(1, 1, red), vertex(17.3f, 4.2f, second), vertex(6.6f, 18.9f, red)}, {0, 2, 1});
    EXPECT_EQ(forward.target, backward.target);
  }
  SoftRenderer collinear;
  collinear.begin_frame(20, 20);
  draw(collinear, {vertex(1, 1, red), vertex(5, 5, red), vertex(10, 10, red)}, {0, 1, 2});
  draw(collinear, {vertex(1, 1, red), vertex(5, 5, green), vertex(10, 10, red)}, {0, 1, 2});
  EXPECT_EQ(changed_count(collinear), 0u);
}

TEST(SoftRenderer, Scissor) {
  struct Case {
    bool enabled;
    ui::Rectanglei region;
    Box want;
  };
  const Case cases[] = {
      {true, {5, 5, 15, 15}, {5, 5, 15, 15}},
      {true, {-10, -3, 50, 60}, {0, 0, 20, 20}},  // limited to the target
      {false, {5, 5, 15, 15}, {0, 0, 20, 20}},    // stored but ignored
      {true, {12, 12, 8, 30}, {}},                // empty
  };
  for (const Case& c : cases) {
    SoftRenderer renderer;
    renderer.begin_frame(20, 20);
    renderer.SetScissorRegion(c.region);
    renderer.EnableScissorRegion(c.enabled);
    draw_rectangle(renderer, -5, -5, 25, 25, rgba(9, 9, 9, 255));
    EXPECT_EQ(changed_box(renderer), c.want);
    renderer.begin_frame(20, 20);
    draw(renderer, {vertex(-5, -5, rgba(9, 0, 0, 255)), vertex(25, -5, rgba(0, 9, 0, 255)),
                    vertex(-5, 25, rgba(0, 0, 9, 255)), vertex(25, 25, rgba(9, 0, 0, 255))},
         {0, 1, 3, 0, 3, 2});
    EXPECT_EQ(changed_box(renderer), c.want) << "per-pixel path";
  }
}

TEST(SoftRenderer, TexturesSampleTheNearestTexelClampedToTheEdge) {
  SoftRenderer renderer;
  // Four texels in a row: 0, 1, 2, 3 in red.
  std::vector<uint32_t> texels = {rgba(0, 0, 0, 255), rgba(1, 0, 0, 255), rgba(2, 0, 0, 255), rgba(3, 0, 0, 255)};
  const ui::TextureHandle texture =
      renderer.GenerateTexture({reinterpret_cast<const uint8_t*>(texels.data()), 16}, {4, 1});
  struct Case {
    float u;
    uint32_t want_red;
  };
  const Case cases[] = {{-3.0f, 0}, {0.0f, 0}, {0.26f, 1}, {0.999f, 3}, {1.0f, 3}, {7.5f, 3}};
  for (const Case& c : cases) {
    renderer.begin_frame(1, 1);
    // The same u at every vertex, so every pixel samples at u.
    draw_rectangle(renderer, 0, 0, 1, 1, rgba(255, 255, 255, 255), {}, texture, c.u, 0, c.u, 0);
    EXPECT_EQ(renderer.target[0], rgba(c.want_red, 0, 0, 255)) << "u " << c.u;
  }
  // The vertex colour tints: white shows the texel, zero draws nothing.
  renderer.begin_frame(4, 1);
  draw_rectangle(renderer, 0, 0, 4, 1, rgba(255, 255, 255, 255), {}, texture);
  EXPECT_EQ(renderer.target, texels);
  renderer.begin_frame(4, 1);
  draw_rectangle(renderer, 0, 0, 4, 1, 0, {}, texture);
  EXPECT_EQ(changed_count(renderer), 0u);
  // A texture of no pixels draws the vertex colours alone.
  const ui::TextureHandle empty = renderer.GenerateTexture({}, {0, 0});
  const ui::TextureHandle short_data = renderer.GenerateTexture({reinterpret_cast<const uint8_t*>(texels.data()), 15}, {4, 1});
  for (ui::TextureHandle none : {empty, short_data}) {
    renderer.begin_frame(4, 1);
    draw_rectangle(renderer, 0, 0, 4, 1, rgba(5, 6, 7, 255), {}, none);
    EXPECT_EQ(renderer.target, std::vector<uint32_t>(4, rgba(5, 6, 7, 255)));
  }
  renderer.ReleaseTexture(texture);
  renderer.ReleaseTexture(empty);
  renderer.ReleaseTexture(short_data);
  renderer.ReleaseTexture(0);
}

// A translucent span over a row partly drawn: the drawn pixels are blended,
// the transparent ones take the source as it is, whichever group of four
// or eight pixels they share with the others.
TEST(SoftRenderer, TranslucentSpansOverDrawnAndTransparentPixels) {
  const uint32_t under = rgba(200, 0, 0, 255), over = rgba(0, 0, 64, 128), blended = rgba(100, 0, 64, 255);
  struct Case {
    int drawn_from, drawn_to;
  };
  const Case cases[] = {{0, 3}, {9, 12}, {7, 9}, {15, 16}, {0, 16}};
  for (SoftRenderer::Rows rows : {SoftRenderer::Rows::widest, SoftRenderer::Rows::sse2}) {
    SoftRenderer renderer(rows);
    for (const Case& c : cases) {
      renderer.begin_frame(16, 1);
      draw_rectangle(renderer, float(c.drawn_from), 0, float(c.drawn_to), 1, under);
      draw_rectangle(renderer, 0, 0, 16, 1, over);
      for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(renderer.target[x], x >= c.drawn_from && x < c.drawn_to ? blended : over)
            << "drawn " << c.drawn_from << " to " << c.drawn_to << ", pixel " << x
            << (rows == SoftRenderer::Rows::sse2 ? ", SSE2 rows" : "");
      }
    }
  }
}

// Pixel centres on a quad's shared diagonal are inside both halves, so a
// translucent quad stores over them twice, the second half over the first,
// in both row forms. A side of 16 keeps every weight exact (so those
// centres lie on both halves' edges, not a rounding either side); the
// target is wider, so the last group reaches past the quad.
TEST(SoftRenderer, BothHalvesOfAQuadStoreOnTheirSharedDiagonal) {
  const uint32_t once = rgba(64, 64, 64, 128), twice = rgba(96, 96, 96, 192);
  const uint32_t white = rgba(255, 255, 255, 255);
  struct Case {
    const char* name;
    std::vector<int> indices;
    bool (*on_diagonal)(int x, int y);
  };
  const Case cases[] = {
      {"top left to bottom right", {0, 1, 2, 0, 2, 3}, [](int x, int y) { return x == y; }},
      {"top right to bottom left", {0, 1, 3, 1, 2, 3}, [](int x, int y) { return x + y == 15; }},
  };
  for (SoftRenderer::Rows rows : {SoftRenderer::Rows::widest, SoftRenderer::Rows::sse2}) {
    SoftRenderer renderer(rows);
    const ui::TextureHandle texture = renderer.GenerateTexture({reinterpret_cast<const uint8_t*>(&white), 4}, {1, 1});
    for (const Case& c : cases) {
      renderer.begin_frame(20, 16);
      draw(renderer, {vertex(0, 0, once, 0, 0), vertex(16, 0, once, 1, 0), vertex(16, 16, once, 1, 1),
                      vertex(0, 16, once, 0, 1)},
           c.indices, {}, texture);
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 20; ++x) {
          const uint32_t want = x >= 16 ? 0 : c.on_diagonal(x, y) ? twice : once;
          ASSERT_EQ(renderer.target[size_t(y) * 20 + x], want)
              << c.name << ", pixel " << x << ", " << y << (rows == SoftRenderer::Rows::sse2 ? ", SSE2 rows" : "");
        }
      }
    }
    renderer.ReleaseTexture(texture);
  }
}

// A flat box's halves cross row 23 at 42.5 and at 42.500004 (each by its
// own float formula), so both spans take pixel 42: a translucent box
// stores there twice, however the spans are filled.
TEST(SoftRenderer, FlatBoxHalvesOverlappingByARoundingStoreTwice) {
  const uint32_t once = rgba(64, 64, 64, 128), twice = rgba(96, 96, 96, 192);
  for (SoftRenderer::Rows rows : {SoftRenderer::Rows::widest, SoftRenderer::Rows::sse2}) {
    SoftRenderer renderer(rows);
    renderer.begin_frame(64, 32);
    draw_rectangle(renderer, 22.04678726196289f, 22.02884864807129f, 51.98407745361328f, 24.182167053222656f, once);
    for (int x = 22; x < 52; ++x) {
      EXPECT_EQ(renderer.target[23 * 64 + x], x == 42 ? twice : once)
          << "pixel " << x << (rows == SoftRenderer::Rows::sse2 ? ", SSE2 rows" : "");
    }
  }
}

// Rows of texels read texel for pixel, up to the very end of the pixels,
// one stopping a texel short of where eight would reach past it, and rows
// whose last pixels clamp to the texture's edge: each pixel shows its own
// texel however the group's texels are read.
TEST(SoftRenderer, TexelRunsAreReadToTheTexturesEnd) {
  std::vector<uint32_t> texels;
  for (uint32_t i = 0; i < 16; ++i) texels.push_back(rgba(10 * i, 255 - 10 * i, i, 255));
  struct Case {
    float right, u_left, u_right, v;
    int texel_row, first_texel;
  };
  const Case cases[] = {
      {8, 0, 1, 0.75f, 1, 0},        // the last row's 8 texels
      {7, 0.125f, 1, 0.75f, 1, 1},   // its last 7, from the second on
      {10, 0, 1.25f, 0.25f, 0, 0},   // 10 texel widths, 2 past the edge
      {10, 0, 1.25f, 0.75f, 1, 0},
  };
  for (SoftRenderer::Rows rows : {SoftRenderer::Rows::widest, SoftRenderer::Rows::sse2}) {
    SoftRenderer renderer(rows);
    const ui::TextureHandle texture =
        renderer.GenerateTexture({reinterpret_cast<const uint8_t*>(texels.data()), texels.size() * 4}, {8, 2});
    for (const Case& c : cases) {
      renderer.begin_frame(16, 1);
      draw_rectangle(renderer, 0, 0, c.right, 1, rgba(255, 255, 255, 255), {}, texture, c.u_left, c.v, c.u_right,
                     c.v);
      for (int x = 0; x < 16; ++x) {
        const uint32_t want =
            x < c.right ? texels[size_t(c.texel_row) * 8 + size_t(std::min(x + c.first_texel, 7))] : 0;
        EXPECT_EQ(renderer.target[x], want) << "right " << c.right << ", v " << c.v << ", pixel " << x
                                            << (rows == SoftRenderer::Rows::sse2 ? ", SSE2 rows" : "");
      }
    }
    renderer.ReleaseTexture(texture);
  }
}

TEST(SoftRenderer, HostileNumbersDrawADefinedPicture) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const uint32_t white = rgba(255, 255, 255, 255);
  struct Case {
    const char* name;
    std::vector<Vertex> vertices;
    std::vector<int> indices;
    ui::Vector2f translation;
    bool draws;
  };
  const std::vector<Case> cases = {
      {"NaN position", {vertex(nan, 0, white), vertex(10, 0, white), vertex(0, 10, white)}, {0, 1, 2}, {}, false},
      {"infinite position", {vertex(inf, 0, white), vertex(10, 0, white), vertex(0, 10, white)}, {0, 1, 2}, {}, false},
      {"NaN translation", {vertex(0, 0, white), vertex(10, 0, white), vertex(0, 10, white)}, {0, 1, 2}, {nan, 0}, false},
      {"1e30 corner", {vertex(0, 0, white), vertex(0, 10, white), vertex(1e30f, 5, white)}, {0, 1, 2}, {}, true},
      {"1e30 gradient", {vertex(0, 0, white), vertex(0, 10, 0), vertex(1e30f, 5, white)}, {0, 1, 2}, {}, true},
      // Here the float arithmetic of the rules overflows: nothing is drawn.
      {"1e30 everywhere", {vertex(-1e30f, -1e30f, white), vertex(1e30f, -1e30f, white), vertex(0, 1e30f, white)},
       {0, 1, 2}, {}, false},
      {"index past the end", {vertex(0, 0, white), vertex(10, 0, white), vertex(0, 10, white)}, {0, 1, 3}, {}, false},
      {"negative index", {vertex(0, 0, white), vertex(10, 0, white), vertex(0, 10, white)}, {0, -1, 2}, {}, false},
      {"leftover indices", {vertex(0, 0, white), vertex(10, 0, white), vertex(0, 10, white)}, {0, 1}, {}, false},
  };
  std::vector<uint32_t> texel = {white};
  for (const Case& c : cases) {
    for (bool textured : {false, true}) {
      SoftRenderer renderer;
      renderer.begin_frame(16, 16);
      const ui::TextureHandle texture =
          textured ? renderer.GenerateTexture({reinterpret_cast<const uint8_t*>(texel.data()), 4}, {1, 1}) : 0;
      std::vector<Vertex> vertices = c.vertices;
      if (textured) {
        for (Vertex& v : vertices) v.tex_coord = {nan, 1e30f};
      }
      draw(renderer, vertices, c.indices, c.translation, texture);
      EXPECT_EQ(changed_count(renderer) > 0, c.draws) << c.name << (textured ? " textured" : "");
      renderer.ReleaseTexture(texture);
    }
  }
}

TEST(SoftRenderer, AMillionTrianglesInOneGeometry) {
  SoftRenderer renderer;
  renderer.begin_frame(64, 64);
  std::vector<Vertex> vertices;
  std::vector<int> indices;
  for (int i = 0; i < 1'000'000; ++i) {
    const float x = float(i % 64), y = float((i / 64) % 64);
    const int base = int(vertices.size());
    vertices.push_back(vertex(x, y, rgba(1, 0, 0, 1)));
    vertices.push_back(vertex(x + 2, y, rgba(1, 0, 0, 1)));
    vertices.push_back(vertex(x, y + 2, rgba(1, 0, 0, 1)));
    indices.insert(indices.end(), {base, base + 1, base + 2});
  }
  draw(renderer, vertices, indices);
  // Each triangle covers the one pixel at its corner; (0, 0) gets 245 layers
  // of alpha 1, where the rounding of the store rule settles at 128.
  EXPECT_EQ(renderer.target[0], rgba(128, 0, 0, 128));
}

TEST(SoftRenderer, FullSizeTarget) {
  SoftRenderer renderer;
  renderer.begin_frame(SoftRenderer::max_side, SoftRenderer::max_side);
  ASSERT_EQ(renderer.target.size(), size_t{SoftRenderer::max_side} * SoftRenderer::max_side);
  draw_rectangle(renderer, 16380, 16380, 16400, 16400, rgba(0, 0, 0, 255));
  EXPECT_EQ(renderer.target.back(), rgba(0, 0, 0, 255));
  EXPECT_EQ(renderer.target[size_t{16379} * SoftRenderer::max_side + 16379], 0u);
}

// An in-memory file interface whose steps can be made to fail.
class FakeFiles : public ui::FileInterface {
 public:
  std::map<std::string, std::string> files;
  bool fail_tell = false, fail_seek = false, short_read = false;
  size_t claimed_size = 0;  // when set, Tell at the end reports this instead

  ui::FileHandle Open(const std::string& path) override {
    auto found = files.find(path);
    if (found == files.end()) return 0;
    open_.push_back({&found->second, 0});
    return open_.size();
  }
  void Close(ui::FileHandle file) override { open_.at(file - 1).data = nullptr; }
  size_t Read(void* buffer, size_t size, ui::FileHandle file) override {
    OpenFile& f = open_.at(file - 1);
    size_t count = std::min(size, f.data->size() - std::min(f.data->size(), f.position));
    if (short_read && count > 0) --count;
    std::memcpy(buffer, f.data->data() + f.position, count);
    f.position += count;
    return count;
  }
  bool Seek(ui::FileHandle file, long offset, ui::SeekOrigin origin) override {
    if (fail_seek) return false;
    OpenFile& f = open_.at(file - 1);
    const size_t end = claimed_size ? claimed_size : f.data->size();
    f.position = origin == ui::SeekOrigin::set ? size_t(offset) : origin == ui::SeekOrigin::end ? end + offset : f.position + offset;
    return true;
  }
  size_t Tell(ui::FileHandle file) override { return fail_tell ? SIZE_MAX : open_.at(file - 1).position; }

 private:
  struct OpenFile {
    std::string* data;
    size_t position;
  };
  std::vector<OpenFile> open_;
};

std::string png_bytes(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height) {
  const std::vector<uint8_t> bytes = korvo::png::encode(pixels.data(), width, height);
  return {bytes.begin(), bytes.end()};
}

class SoftRendererTexture : public ::testing::Test {
 protected:
  void SetUp() override { ui::set_file_interface(&files); }
  void TearDown() override { ui::set_file_interface(nullptr); }
  FakeFiles files;
  SoftRenderer renderer;
};

TEST_F(SoftRendererTexture, LoadsAPngPremultiplied) {
  files.files["art.png"] = png_bytes({rgba(200, 100, 50, 128), rgba(255, 255, 255, 0)}, 2, 1);
  ui::Vector2i size{-1, -1};
  const ui::TextureHandle texture = renderer.LoadTexture(size, "art.png");
  ASSERT_NE(texture, 0u);
  EXPECT_EQ(size, (ui::Vector2i{2, 1}));
  const auto* record = reinterpret_cast<const SoftRenderer::Texture*>(texture);
  EXPECT_EQ(record->pixels, (std::vector<uint32_t>{rgba(100, 50, 25, 128), 0}));
  renderer.ReleaseTexture(texture);
}

TEST_F(SoftRendererTexture, RefusesWhatIsNotAReadablePng) {
  const std::string good = png_bytes({rgba(1, 2, 3, 255)}, 1, 1);
  struct Case {
    const char* name;
    std::string bytes;
    bool fail_tell = false, fail_seek = false, short_read = false;
    size_t claimed_size = 0;
  };
  const std::vector<Case> cases = {
      {"a JPEG", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11)},
      {"a truncated PNG", good.substr(0, good.size() / 2)},
      {"an empty file", ""},
      {"a failing tell", good, true},
      {"a failing seek", good, false, true},
      {"a short read", good, false, false, true},
      {"a size above the cap", good, false, false, false, SoftRenderer::max_texture_file + 1},
  };
  for (const Case& c : cases) {
    files.files["x.png"] = c.bytes;
    files.fail_tell = c.fail_tell;
    files.fail_seek = c.fail_seek;
    files.short_read = c.short_read;
    files.claimed_size = c.claimed_size;
    ui::Vector2i size{7, 9};
    EXPECT_EQ(renderer.LoadTexture(size, "x.png"), 0u) << c.name;
    EXPECT_EQ(size, (ui::Vector2i{7, 9})) << c.name;
  }
  ui::Vector2i size{7, 9};
  EXPECT_EQ(renderer.LoadTexture(size, "missing.png"), 0u);
}

TEST(SoftRendererTextureFiles, ThroughTheDefaultFileInterface) {
  // A folder in a picture's place opens on some systems and reports a huge
  // end; it must come back as no texture, as a missing file does.
  ui::StdioFileInterface files;
  ui::set_file_interface(&files);
  korvo::test::TempFolder folder;
  std::filesystem::create_directories(folder / "folder.png");
  const std::string good = png_bytes({rgba(9, 8, 7, 255)}, 1, 1);
  std::ofstream(folder / "art.png", std::ios::binary).write(good.data(), std::streamsize(good.size()));
  SoftRenderer renderer;
  ui::Vector2i size{3, 3};
  EXPECT_EQ(renderer.LoadTexture(size, (folder / "folder.png").string()), 0u);
  EXPECT_EQ(renderer.LoadTexture(size, (folder / "missing.png").string()), 0u);
  EXPECT_EQ(size, (ui::Vector2i{3, 3}));
  const ui::TextureHandle texture = renderer.LoadTexture(size, (folder / "art.png").string());
  EXPECT_NE(texture, 0u);
  EXPECT_EQ(size, (ui::Vector2i{1, 1}));
  renderer.ReleaseTexture(texture);
  ui::set_file_interface(nullptr);
}

}  // namespace
}  // namespace vantrel::frontend
