// The reviewed picture: every prompt glyph in a labelled grid beside Inter
// at its three weights, drawn through the atlases and the quads into a
// pixel buffer and compared exactly with tests/ui/data/text/prompt_grid.png.
// KORVO_WRITE_REFERENCE=1 rewrites the reference (look at it before
// committing it).
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "render/png/png.h"
#include "text_prompt_points.h"
#include "text_support.h"
#include "ui/text/glyph_quads.h"
#include "ui/text/shaper.h"

namespace vantrel::ui::text::test {
namespace {

// Draws three lines of Inter and a grid of prompt glyphs into a memory canvas, then compares every
// pixel with a stored picture. PictureTest::text shapes a string, makes its quads and passes each
// mesh to Canvas::draw, which reads texels from the recorded atlas textures. The blending uses
// integers only, so equal texels and positions give equal pixels and no tolerance is needed. utf8
// turns the grid's code points, which must be below U+10000, into the bytes shaping takes.
std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// A premultiplied RGBA canvas that draws glyph meshes as the render
// interface would: each quad's texels one to one, tinted, blended over.
class Canvas {
 public:
  Canvas(int width, int height, PremultipliedColour background)
      : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height * 4) {
    // The background must already be premultiplied, as the blending in draw relies on it.
    for (size_t i = 0; i < pixels_.size(); i += 4) {
      pixels_[i] = background.red;
      pixels_[i + 1] = background.green;
      pixels_[i + 2] = background.blue;
      pixels_[i + 3] = background.alpha;
    }
  }

  void draw(const GlyphMesh& mesh, const TextureRecorder& render) {
    // Looked up by page at the time of drawing, because a page that gained glyphs since the mesh
    // was made has a new texture.
    auto found = render.live.find(atlas_texture(mesh.page));
    ASSERT_NE(found, render.live.end());
    const auto& texture = found->second;
    for (size_t q = 0; q < mesh.vertices.size(); q += 4) {
      const Vertex& top_left = mesh.vertices[q];
      const Vertex& bottom_right = mesh.vertices[q + 2];
      // Quads sit on whole pixels, so the casts lose nothing.
      int x0 = static_cast<int>(top_left.position.x), y0 = static_cast<int>(top_left.position.y);
      int x1 = static_cast<int>(bottom_right.position.x), y1 = static_cast<int>(bottom_right.position.y);
      // Rounded, because a coordinate times the page size can land just below a whole number, and
      // truncating would then shift the glyph by a texel.
      int tx = static_cast<int>(std::lround(top_left.tex_coord.x * texture.size.x));
      int ty = static_cast<int>(std::lround(top_left.tex_coord.y * texture.size.y));
      const PremultipliedColour& tint = top_left.colour;
      // Only the loop bounds are clipped. The texel offset still counts from the unclipped x0 and
      // y0, so a glyph cut by the edge keeps its place.
      for (int y = std::max(y0, 0); y < std::min(y1, height_); ++y) {
        for (int x = std::max(x0, 0); x < std::min(x1, width_); ++x) {
          const uint8_t* texel =
              &texture.pixels[(static_cast<size_t>(ty + y - y0) * texture.size.x + static_cast<size_t>(tx + x - x0)) * 4];
          uint8_t* out = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
          // Worked example: a texel of 128 tinted with opaque red 150 gives a source of 75 and
          // alpha 128; over a background of 24 the result is 75 + 24 * 127 / 255 = 86.
          unsigned src_a = texel[3] * tint.alpha / 255;
          const uint8_t source[4] = {static_cast<uint8_t>(texel[0] * tint.red / 255),
                                     static_cast<uint8_t>(texel[1] * tint.green / 255),
                                     static_cast<uint8_t>(texel[2] * tint.blue / 255), static_cast<uint8_t>(src_a)};
          // With premultiplied input the source is at most src_a and the kept part at most 255 -
          // src_a, so the sum fits in a byte.
          for (int channel = 0; channel < 4; ++channel)
            out[channel] = static_cast<uint8_t>(source[channel] + out[channel] * (255 - src_a) / 255);
        }
      }
    }
  }

  // Packs red into the lowest byte: the background {24, 26, 32, 255} becomes 0xFF201A18. Alpha is
  // widened first because 255 << 24 overflows a signed int.
  std::vector<uint32_t> rgba() const {
    std::vector<uint32_t> words(static_cast<size_t>(width_) * height_);
    for (size_t i = 0; i < words.size(); ++i)
      words[i] = pixels_[i * 4] | pixels_[i * 4 + 1] << 8 | pixels_[i * 4 + 2] << 16 | uint32_t{pixels_[i * 4 + 3]} << 24;
    return words;
  }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  int width_, height_;
  std::vector<uint8_t> pixels_;
};

class PictureTest : public TextTest {
 protected:
  // A failed assertion here or in Canvas::draw only leaves that function; the test is marked
  // failed but goes on drawing.
  void text(Canvas& canvas, FaceId face, int size, std::string_view utf8_text, float x, float baseline, Colour colour) {
    ShapedRun run;
    ASSERT_TRUE(shape_run(face, size, utf8_text, run));
    std::vector<GlyphMesh> meshes;
    append_glyph_quads(run, {x, baseline}, colour, meshes);
    for (const GlyphMesh& mesh : meshes) canvas.draw(mesh, render);
  }
};

TEST_F(PictureTest, PromptGlyphsInALabelledGridBesideInter) {
  // The header holds the Inter lines at baselines 30, 66 and 102 and the prompt letters at 150,
  // above the first row of cells.
  const int columns = 7, cell_width = 172, cell_height = 64, header = 176;
  auto glyphs = prompt_glyphs();
  // Rounds up, so a partly filled last row gets its space: 8 glyphs need 2 rows.
  int rows = static_cast<int>((glyphs.size() + columns - 1) / columns);
  Canvas canvas(columns * cell_width + 16, header + rows * cell_height + 8, {24, 26, 32, 255});
  const Colour white{255, 255, 255, 255}, grey{150, 156, 170, 255}, gold{255, 200, 90, 255};

  const std::string sample = "AV To Ty 0123456789 \u2713 \u2717 \u2014 \u2026 \u2192 \u25B2 \u25BC \u25CF \u00B7 \u00D7 R\u00E9sum\u00E9";
  int baseline = 30;
  for (int weight : {400, 600, 700}) {
    FaceId face = find_face("Inter", weight);
    text(canvas, face, 13, "Inter " + std::to_string(weight), 8, static_cast<float>(baseline), grey);
    text(canvas, face, 22, sample, 96, static_cast<float>(baseline), white);
    baseline += 36;
  }
  for (size_t i = 0; i < glyphs.size(); ++i) {
    // Cells fill row by row: glyph 9 is in column 2 of row 1, at x = 8 + 2 * 172 = 352 and y = 176
    // + 64 = 240.
    float x = 8.0f + static_cast<float>(i % columns) * cell_width;
    float y = static_cast<float>(header + static_cast<int>(i / columns) * cell_height);
    text(canvas, prompt, 30, utf8(glyphs[i].code_point), x, y + 36, white);
    // Room for "U+", the eight digits a 32-bit value can need, and the terminator.
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(glyphs[i].code_point));
    text(canvas, inter, 12, code, x + 78, y + 18, gold);
    text(canvas, inter, 12, glyphs[i].name, x + 78, y + 36, grey);
  }
  // The letters the pages set in the prompt font beside its glyphs.
  text(canvas, prompt, 30, "L\u2429 R\u2429", 8, static_cast<float>(header - 26), white);

  std::filesystem::path reference = std::filesystem::path(KORVO_TEXT_DATA) / "prompt_grid.png";
  auto pixels = canvas.rgba();
  // Tested before the reference is read, so the picture can be written where none exists yet.
  if (std::getenv("KORVO_WRITE_REFERENCE") != nullptr) {
    ASSERT_TRUE(korvo::png::write_file(reference, pixels.data(), canvas.width(), canvas.height()));
    // Skipping also returns here, so a run that rewrites the reference is not reported as a pass.
    GTEST_SKIP() << "wrote " << reference;
  }
  korvo::png::Image expected;
  std::string error;
  ASSERT_TRUE(korvo::png::read_file(reference, expected, &error)) << error;
  // The sizes are compared as well as the pixels, since pictures of different shapes can hold the
  // same sequence of pixels.
  bool same = expected.width == static_cast<uint32_t>(canvas.width()) &&
              expected.height == static_cast<uint32_t>(canvas.height()) && expected.rgba == pixels;
  if (!same) {
    // Saved in the temporary folder, so a failure leaves a picture to look at and the reference
    // stays untouched.
    std::filesystem::path actual = std::filesystem::path(::testing::TempDir()) / "prompt_grid_actual.png";
    korvo::png::write_file(actual, pixels.data(), canvas.width(), canvas.height());
    FAIL() << "the picture differs from " << reference << "; this run's is " << actual;
  }
  // A matching picture is not enough: a line logged while drawing fails the test too.
  EXPECT_TRUE(log.lines.empty()) << log.all();
}

}  // namespace
}  // namespace vantrel::ui::text::test
