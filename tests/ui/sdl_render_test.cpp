// The SDL render interface on SDL's software renderer, drawing into a
// render-target texture: the frame's clear, the scissor, premultiplied
// blending, textures, and the same geometry drawn by the overlay's own
// rasteriser agreeing away from edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/soft_renderer.h"
#include "render/png/png.h"
#include "temp_folder.h"
#include "ui/sdl/sdl_render.h"
#include "ui/sdl_render_support.h"
#include "ui/ui.h"

namespace vantrel::ui::sdl {
namespace {

using test::channel_of;
using test::Quad;
using test::rgba;

constexpr int width = 128, height = 96;

void draw(ui::RenderInterface& render, const Quad& quad, TextureHandle texture = 0, Vector2f translation = {}) {
  const CompiledGeometryHandle geometry = render.CompileGeometry(quad.vertices, quad.indices);
  render.RenderGeometry(geometry, translation, texture);
  render.ReleaseGeometry(geometry);
}

PremultipliedColour opaque(uint8_t r, uint8_t g, uint8_t b) { return {r, g, b, 255}; }

class SdlRender : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(target.ready()) << SDL_GetError();
    set_file_interface(&files);
  }
  void TearDown() override { set_file_interface(nullptr); }

  // Writes the picture as a PNG file named `name` in the folder; its path.
  std::string write_png(const std::string& name, const std::vector<uint32_t>& pixels, uint32_t w, uint32_t h) {
    const std::filesystem::path file = folder / name;
    std::filesystem::create_directories(file.parent_path());
    EXPECT_TRUE(korvo::png::write_file(file, pixels.data(), w, h));
    return file.string();
  }

  test::SoftwareTarget target{width, height};
  RenderInterface render{target.renderer()};
  StdioFileInterface files;
  korvo::test::TempFolder folder;
};

TEST_F(SdlRender, BeginFrameClearsToOpaqueBlackWhateverTheScissor) {
  SDL_SetRenderDrawColor(target.renderer(), 255, 255, 255, 255);
  SDL_RenderClear(target.renderer());
  render.EnableScissorRegion(true);
  render.SetScissorRegion({0, 0, 10, 10});
  render.begin_frame();
  std::vector<uint32_t> pixels = target.read();
  ASSERT_EQ(pixels.size(), size_t(width * height));
  for (size_t i = 0; i < pixels.size(); ++i) ASSERT_EQ(pixels[i], rgba(0, 0, 0, 255)) << "pixel " << i;
  // The layer's scissor still holds in the new frame.
  draw(render, Quad(0, 0, width, height, opaque(10, 200, 30)));
  render.end_frame();
  pixels = target.read();
  EXPECT_EQ(pixels[0], rgba(10, 200, 30, 255));
  EXPECT_EQ(pixels[9 * width + 9], rgba(10, 200, 30, 255));
  EXPECT_EQ(pixels[10], rgba(0, 0, 0, 255));
  EXPECT_EQ(pixels[10 * width], rgba(0, 0, 0, 255));
}

// The host draws after the frame (the launcher presents, or reads a
// screenshot): nothing of the layer's scissor may cut that.
TEST_F(SdlRender, EndFrameLeavesTheHostUnclipped) {
  render.begin_frame();
  render.SetScissorRegion({0, 0, 4, 4});
  render.EnableScissorRegion(true);
  draw(render, Quad(0, 0, width, height, opaque(1, 2, 3)));
  render.end_frame();
  SDL_SetRenderDrawColor(target.renderer(), 90, 80, 70, 255);
  SDL_RenderFillRect(target.renderer(), nullptr);
  const std::vector<uint32_t> pixels = target.read();
  ASSERT_EQ(pixels.size(), size_t(width * height));
  EXPECT_EQ(pixels[0], rgba(90, 80, 70, 255));
  EXPECT_EQ(pixels[size_t(height - 1) * width + width - 1], rgba(90, 80, 70, 255));
}

TEST_F(SdlRender, ScissorCutsExactly) {
  struct Case {
    const char* name;
    bool enable;
    Rectanglei region;
    Rectanglei coloured;  // what the full-target quad leaves coloured
  };
  const Case cases[] = {
      {"inside", true, {20, 10, 60, 50}, {20, 10, 60, 50}},
      {"one pixel", true, {5, 7, 6, 8}, {5, 7, 6, 8}},
      {"past the target", true, {-1000000, -5, 2147483647, 40}, {0, 0, width, 40}},
      {"extreme corners", true, {-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647}, {0, 0, width, height}},
      {"inverted", true, {60, 10, 20, 50}, {0, 0, 0, 0}},
      {"empty", true, {30, 30, 30, 60}, {0, 0, 0, 0}},
      {"outside", true, {200, 200, 300, 300}, {0, 0, 0, 0}},
      {"disabled", false, {20, 10, 60, 50}, {0, 0, width, height}},
  };
  for (const Case& c : cases) {
    render.begin_frame();
    render.SetScissorRegion(c.region);
    render.EnableScissorRegion(c.enable);
    draw(render, Quad(0, 0, width, height, opaque(250, 120, 5)));
    render.EnableScissorRegion(false);
    render.end_frame();
    const std::vector<uint32_t> pixels = target.read();
    ASSERT_EQ(pixels.size(), size_t(width * height));
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const bool inside =
            x >= c.coloured.left && x < c.coloured.right && y >= c.coloured.top && y < c.coloured.bottom;
        const uint32_t expected = inside ? rgba(250, 120, 5, 255) : rgba(0, 0, 0, 255);
        if (pixels[size_t(y) * width + x] != expected && wrong++ < 3)
          ADD_FAILURE() << c.name << ": pixel " << x << "," << y << " is " << std::hex << pixels[size_t(y) * width + x];
      }
    }
  }
}

// Premultiplied "over": result = source + destination * (1 - source alpha).
// Plain alpha blending would multiply the source by its alpha once more.
TEST_F(SdlRender, PremultipliedBlendingOverAColour) {
  const std::vector<uint8_t> white_opaque = {255, 255, 255, 255};
  const std::vector<uint8_t> half_grey = {128, 128, 128, 128};
  struct Case {
    const char* name;
    const std::vector<uint8_t>* texel;  // null: no texture
    PremultipliedColour colour;
    int expected[3];
  };
  const Case cases[] = {
      // 64 + 100 * 127/255, 150 * 127/255, 200 * 127/255
      {"flat red at half alpha", nullptr, {64, 0, 0, 128}, {114, 75, 100}},
      {"opaque texel tinted at half alpha", &white_opaque, {64, 0, 0, 128}, {114, 75, 100}},
      // 128 + the same
      {"half-alpha texel, white tint", &half_grey, {255, 255, 255, 255}, {178, 203, 228}},
      // the texel times the tint: (32, 32, 32, 32) over the colour
      {"half-alpha texel, quarter tint", &half_grey, {64, 64, 64, 64}, {32 + 88, 32 + 132, 32 + 175}},
      {"fully transparent", nullptr, {0, 0, 0, 0}, {100, 150, 200}},
  };
  for (const Case& c : cases) {
    render.begin_frame();
    draw(render, Quad(0, 0, width, height, opaque(100, 150, 200)));
    TextureHandle texture = c.texel ? render.GenerateTexture(*c.texel, {1, 1}) : 0;
    if (c.texel) {
      ASSERT_NE(texture, 0u) << c.name;
    }
    draw(render, Quad(16, 16, 48, 48, c.colour), texture);
    render.end_frame();
    const std::vector<uint32_t> pixels = target.read();
    ASSERT_EQ(pixels.size(), size_t(width * height));
    const uint32_t pixel = pixels[32 * width + 32];
    for (int ch = 0; ch < 3; ++ch)
      EXPECT_NEAR(channel_of(pixel, ch), c.expected[ch], 1) << c.name << ", channel " << ch;
    EXPECT_EQ(channel_of(pixel, 3), 255) << c.name;
    EXPECT_EQ(pixels[8 * width + 8], rgba(100, 150, 200, 255)) << c.name << ": outside the quad";
    render.ReleaseTexture(texture);
  }
}

TEST_F(SdlRender, LoadTextureByFileType) {
  // Straight (200, 100, 50) at alpha 128, premultiplied on loading to about
  // (100, 50, 25, 128), drawn over black.
  const std::vector<uint32_t> pixels(4, rgba(200, 100, 50, 128));
  const std::string png_bytes_in = write_png("picture.png", pixels, 2, 2);
  const std::string upper = write_png("PICTURE.PNG", pixels, 2, 2);
  const std::string jpg = write_png("picture.jpg", pixels, 2, 2);
  const std::string bare = write_png("picture", pixels, 2, 2);
  const std::string dotted_folder = write_png("folder.png/picture", pixels, 2, 2);
  std::filesystem::create_directories(folder / "empty.png");
  korvo::test::write_text(folder / "zero.png", "");
  struct Case {
    std::string path;
    bool loads;
  };
  const Case cases[] = {
      {png_bytes_in, true},  {upper, true}, {jpg, false}, {bare, false}, {dotted_folder, false},
      {(folder / "missing.png").string(), false}, {(folder / "empty.png").string(), false},
      {(folder / "zero.png").string(), false},
  };
  for (const Case& c : cases) {
    Vector2i dimensions{-7, -7};
    const TextureHandle texture = render.LoadTexture(dimensions, c.path);
    EXPECT_EQ(texture != 0, c.loads) << c.path;
    if (!texture) {
      EXPECT_EQ(dimensions, (Vector2i{-7, -7})) << c.path << ": a failed load wrote a size";
      continue;
    }
    EXPECT_EQ(dimensions, (Vector2i{2, 2})) << c.path;
    render.begin_frame();
    draw(render, Quad(0, 0, 16, 16, opaque(255, 255, 255)), texture);
    render.end_frame();
    const std::vector<uint32_t> drawn = target.read();
    ASSERT_FALSE(drawn.empty());
    const int expected[3] = {100, 50, 25};
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(channel_of(drawn[5 * width + 5], ch), expected[ch], 1) << c.path;
    render.ReleaseTexture(texture);
  }
}

// One scene for both rasterisers: flat boxes, a translucent shade, a
// scaled generated texture, a tinted glyph-like texture, a loaded PNG and a
// scissored box, some at fractional positions and through translations.
// No pixel lies under more than two translucent layers: SDL's software
// blending rounds each blend down, the overlay's to nearest, so each layer
// may add one to the difference.
void draw_scene(ui::RenderInterface& render, const std::string& png_path) {
  draw(render, Quad(0, 0, width, height, opaque(40, 44, 52)));
  draw(render, Quad(4, 4, 60, 40, opaque(200, 40, 30)));
  draw(render, Quad(0, 0, 30, 20, opaque(20, 160, 90)), 0, {8.5f, 50.25f});
  draw(render, Quad(30, 20, 100, 70, premultiply({20, 60, 220, 128})));
  draw(render, Quad(2, 82, 120, 94, premultiply({250, 250, 250, 40})));

  std::vector<uint8_t> pattern;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const PremultipliedColour texel = premultiply({uint8_t(x * 32), uint8_t(y * 32), 180, uint8_t(255 - x * 16)});
      pattern.insert(pattern.end(), {texel.red, texel.green, texel.blue, texel.alpha});
    }
  }
  const TextureHandle generated = render.GenerateTexture(pattern, {8, 8});
  draw(render, Quad(0, 0, 32, 32, opaque(255, 255, 255)), generated, {70, 4});

  // A glyph atlas's texels are premultiplied white, tinted by the vertex colour.
  std::vector<uint8_t> glyph;
  const uint8_t coverage[4] = {255, 128, 64, 0};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const uint8_t a = coverage[(x + y) % 4];
      glyph.insert(glyph.end(), {a, a, a, a});
    }
  }
  const TextureHandle atlas = render.GenerateTexture(glyph, {4, 4});
  draw(render, Quad(104, 40, 124, 60, premultiply({255, 200, 0, 160})), atlas);

  Vector2i size;
  const TextureHandle loaded = render.LoadTexture(size, png_path);
  draw(render, Quad(0, 0, 36, 36, opaque(255, 255, 255)), loaded, {36, 44});

  render.SetScissorRegion({10, 74, 50, 90});
  render.EnableScissorRegion(true);
  draw(render, Quad(0, 66, 64, 96, opaque(240, 220, 40)));
  render.EnableScissorRegion(false);
  render.ReleaseTexture(generated);
  render.ReleaseTexture(atlas);
  render.ReleaseTexture(loaded);
}

TEST_F(SdlRender, AgreesWithTheOverlaysRasteriserAwayFromEdges) {
  std::vector<uint32_t> picture;
  for (int y = 0; y < 6; ++y) {
    // Translucent texels off the quad's diagonal: the overlay's rasteriser
    // blends pixels centred exactly on the edge two triangles share twice.
    for (int x = 0; x < 6; ++x) picture.push_back(rgba(x * 50, 255 - y * 40, 90, (x + 2 * y) % 3 == 1 ? 96 : 255));
  }
  const std::string png_path = write_png("scene.png", picture, 6, 6);

  render.begin_frame();
  draw_scene(render, png_path);
  render.end_frame();
  const std::vector<uint32_t> sdl = target.read();
  ASSERT_EQ(sdl.size(), size_t(width * height));

  frontend::SoftRenderer soft;
  soft.begin_frame(width, height);
  draw_scene(soft, png_path);
  const std::vector<uint32_t>& expected = soft.target;

  // Only pixels whose 3 x 3 neighbourhood is one colour in the overlay's
  // picture: the rasterisers may differ on edge rules and texel borders.
  int compared = 0, largest = 0, largest_x = -1, largest_y = -1;
  for (int y = 1; y + 1 < height; ++y) {
    for (int x = 1; x + 1 < width; ++x) {
      const uint32_t centre = expected[size_t(y) * width + x];
      bool uniform = true;
      for (int dy = -1; dy <= 1 && uniform; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) uniform = uniform && expected[size_t(y + dy) * width + x + dx] == centre;
      }
      if (!uniform) continue;
      ++compared;
      const uint32_t got = sdl[size_t(y) * width + x];
      // The overlay's picture is premultiplied over transparent black; over
      // the frame's opaque black its colour is the same and alpha is 255.
      EXPECT_EQ(channel_of(got, 3), 255) << x << "," << y;
      for (int ch = 0; ch < 3; ++ch) {
        const int difference = std::abs(channel_of(got, ch) - channel_of(centre, ch));
        if (difference > largest) {
          largest = difference;
          largest_x = x;
          largest_y = y;
        }
      }
    }
  }
  // Most of the picture is interior; a scene that lost its shapes would
  // compare far fewer pixels or differ by far more.
  EXPECT_GT(compared, width * height / 2);
  EXPECT_LE(largest, 2) << "at " << largest_x << "," << largest_y;
  std::printf("agreement: %d pixels away from edges, largest difference %d\n", compared, largest);
}

}  // namespace
}  // namespace vantrel::ui::sdl
