// The SDL render interface given what the layer never sends: stray
// indices, broken positions, many calls, huge and empty textures.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "ui/sdl/sdl_render.h"
#include "ui/sdl_render_support.h"

namespace vantrel::ui::sdl {
namespace {

using test::Quad;
using test::rgba;

// Quads from (0, 0) to (64, 48) in these tests therefore cover the whole target, 3072 pixels.
constexpr int width = 64, height = 48;

class SdlRenderBadInput : public ::testing::Test {
 protected:
  // The members are built before this runs; a failure here keeps the test body from running.
  void SetUp() override { ASSERT_TRUE(target.ready()) << SDL_GetError(); }

  // Draws over the black frame; true when the frame stayed black.
  bool frame_stays_black(std::span<const Vertex> vertices, std::span<const int> indices, Vector2f translation) {
    render.begin_frame();
    // It does not matter whether bad geometry is refused here or when it is rendered; only the
    // pixels are judged.
    const CompiledGeometryHandle geometry = render.CompileGeometry(vertices, indices);
    render.RenderGeometry(geometry, translation, 0);
    render.ReleaseGeometry(geometry);
    render.end_frame();
    const std::vector<uint32_t> pixels = target.read();
    // A picture that cannot be read is not taken for black, so a case that expects black fails on
    // it.
    if (pixels.empty()) return false;
    for (uint32_t pixel : pixels) {
      if (pixel != rgba(0, 0, 0, 255)) return false;
    }
    return true;
  }

  // Declared before the interface that uses its renderer, so it is built first and destroyed last.
  test::SoftwareTarget target{width, height};
  RenderInterface render{target.renderer()};
};

TEST_F(SdlRenderBadInput, GeometryThatIsNotDrawn) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  constexpr float inf = std::numeric_limits<float>::infinity();
  const PremultipliedColour white{255, 255, 255, 255};
  struct Case {
    const char* name;
    Quad quad;
    std::vector<int> indices;
    Vector2f translation;
  };
  const std::vector<int> quad_indices = {0, 1, 2, 0, 2, 3};
  // One bad index refuses the whole call: the triangle 0, 1, 2 is sound in the first two cases,
  // yet must not appear. The values 1e30, -3e9 and 3e38 are finite floats, so a test for NaN and
  // infinity alone would let them through.
  const Case cases[] = {
      {"index past the end", Quad(0, 0, 64, 48, white), {0, 1, 2, 0, 2, 4}, {}},
      {"negative index", Quad(0, 0, 64, 48, white), {0, 1, 2, -1, 2, 3}, {}},
      {"NaN corner", Quad(0, 0, nan, 48, white), quad_indices, {}},
      {"infinite corner", Quad(-inf, 0, 64, 48, white), quad_indices, {}},
      {"NaN translation", Quad(0, 0, 64, 48, white), quad_indices, {nan, 0}},
      {"huge corner", Quad(0, 0, 1e30f, 48, white), quad_indices, {}},
      {"huge negative corner", Quad(0, -3e9f, 64, 48, white), quad_indices, {}},
      {"translation overflows", Quad(0, 0, 64, 48, white), quad_indices, {3e38f, 3e38f}},
      {"no whole triangle", Quad(0, 0, 64, 48, white), {0, 1}, {}},
      {"no indices", Quad(0, 0, 64, 48, white), {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(frame_stays_black(c.quad.vertices, c.indices, c.translation)) << c.name;
  }
  // The same quad, well-formed, is drawn: the cases above were refused, not
  // lost to something else.
  EXPECT_FALSE(frame_stays_black(Quad(0, 0, 64, 48, white).vertices, quad_indices, {}));
  // A trailing partial triangle is dropped and the rest drawn.
  const std::vector<int> partial = {0, 1, 2, 0, 2};
  // Five indices make one whole triangle, 0, 1, 2, with two left over. It covers half the target,
  // and one pixel that is not black is enough here.
  EXPECT_FALSE(frame_stays_black(Quad(0, 0, 64, 48, white).vertices, partial, {}));
}

// Each call's box lands on one pixel; the last call to reach a pixel gives
// its colour, so any call lost, reordered or drawn twice over shows.
TEST_F(SdlRenderBadInput, AHundredThousandCalls) {
  constexpr int calls = 100000;
  const auto colour_of = [](int call) {
    // The call number's low three bytes become the colour, so each call has its own: 70000 is
    // 0x11170, giving red 0x70, green 0x11, blue 0x01. Alpha 255 makes each box replace what lay
    // under it.
    return PremultipliedColour{uint8_t(call), uint8_t(call >> 8), uint8_t(call >> 16), 255};
  };
  render.begin_frame();
  const Quad unit(0, 0, 1, 1, {0, 0, 0, 255});
  for (int call = 0; call < calls; ++call) {
    Quad quad = unit;
    for (Vertex& vertex : quad.vertices) vertex.colour = colour_of(call);
    const CompiledGeometryHandle geometry = render.CompileGeometry(quad.vertices, quad.indices);
    // 7 and 3072 share no factor, so every run of 3072 calls visits each pixel once, and each is
    // drawn over about 32 times. Call 1000 gives 7000 % 3072 = 856, which is column 24 of row 13.
    const int pixel = (call * 7) % (width * height);
    render.RenderGeometry(geometry, {float(pixel % width), float(pixel / width)}, 0);
    // Released while the frame is still open, so the drawing must not need the handle afterwards.
    render.ReleaseGeometry(geometry);
  }
  render.end_frame();
  const std::vector<uint32_t> pixels = target.read();
  ASSERT_EQ(pixels.size(), size_t(width * height));
  std::vector<int> last(width * height, -1);
  // Runs in call order, so a later call overwrites an earlier one. No pixel keeps its -1, as the
  // calls reach them all.
  for (int call = 0; call < calls; ++call) last[(call * 7) % (width * height)] = call;
  for (int pixel = 0; pixel < width * height; ++pixel) {
    const PremultipliedColour c = colour_of(last[pixel]);
    // Stops at the first wrong pixel, since one lost call could otherwise report many.
    ASSERT_EQ(pixels[pixel], rgba(c.red, c.green, c.blue, 255)) << "pixel " << pixel << ", last call " << last[pixel];
  }
}

TEST_F(SdlRenderBadInput, TextureSizes) {
  struct Case {
    const char* name;
    Vector2i size;
    size_t bytes;
    bool made;
  };
  // A texture needs width * height * 4 bytes; more is accepted, less is not. The product alone is
  // not enough to check: -4 x -4 also comes to 64 bytes, exactly what is given. 16385 x 1 has all
  // its bytes and is refused for its side alone, while 16384 is still allowed.
  const Case cases[] = {
      {"0 x 0", {0, 0}, 0, false},
      {"0 x 0 with bytes", {0, 0}, 64, false},
      {"0 wide", {0, 4}, 64, false},
      {"negative", {-4, -4}, 64, false},
      {"16384 x 16384 with a few bytes", {16384, 16384}, 4096, false},
      {"one byte short", {4, 4}, 63, false},
      {"one side past 16384", {16385, 1}, 16385 * 4, false},
      {"16384 wide", {16384, 1}, 16384 * 4, true},
      {"more bytes than needed", {2, 2}, 64, true},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes(c.bytes, 0x80);
    const TextureHandle texture = render.GenerateTexture(bytes, c.size);
    EXPECT_EQ(texture != 0, c.made) << c.name;
    // For a refused texture this releases handle 0.
    render.ReleaseTexture(texture);
  }
}

// A texture handle of 0 draws untextured; geometry handle 0 draws nothing.
TEST_F(SdlRenderBadInput, NoneHandles) {
  render.begin_frame();
  // Comes before any geometry exists, and must leave the frame usable for the quad that follows.
  render.RenderGeometry(0, {}, 0);
  const Quad quad(0, 0, 64, 48, {9, 8, 7, 255});
  const CompiledGeometryHandle geometry = render.CompileGeometry(quad.vertices, quad.indices);
  render.RenderGeometry(geometry, {}, 0);
  render.ReleaseGeometry(geometry);
  render.ReleaseTexture(0);
  render.ReleaseGeometry(0);
  render.end_frame();
  const std::vector<uint32_t> pixels = target.read();
  ASSERT_FALSE(pixels.empty());
  // Index 1536 is the first pixel of row 24, on the left edge halfway down.
  EXPECT_EQ(pixels[width * height / 2], rgba(9, 8, 7, 255));
}

}  // namespace
}  // namespace vantrel::ui::sdl
