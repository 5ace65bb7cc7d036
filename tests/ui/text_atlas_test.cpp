// Glyph atlases and the quads that draw from them: premultiplied white
// pages, pixel-exact placement, uploads only when a page changed, and the
// byte budget.
#include <cmath>

#include "text_support.h"
#include "ui/text/glyph_quads.h"
#include "ui/text/shaper.h"

namespace vantrel::ui::text::test {
namespace {

// Shapes text, turns the runs into glyph quads, and checks both the meshes returned and the
// textures the recording render interface holds. Each draw goes through shape_run and then
// append_glyph_quads, which places glyphs in atlas pages. `render.live` holds the current textures
// by handle and `render.generated` counts uploads; both carry over between the draws of one test,
// so counts are read between draws and the order of draws matters. many_characters supplies enough
// different glyphs to crowd the pages.
class AtlasTest : public TextTest {
 protected:
  // Uses EXPECT_TRUE because the fatal ASSERT form returns no value and would not compile in a
  // function that returns a vector.
  std::vector<GlyphMesh> draw(FaceId face, int size, std::string_view text, Vector2f pen, Colour colour) {
    ShapedRun run;
    EXPECT_TRUE(shape_run(face, size, text, run));
    std::vector<GlyphMesh> meshes;
    append_glyph_quads(run, pen, colour, meshes);
    return meshes;
  }
  // Every character from U+0021 on that Inter draws, `count` of them.
  std::string many_characters(size_t count) {
    std::string text;
    // Gives fewer than `count` characters if U+3000 is reached first; that bound also keeps every
    // encoding to three bytes at most.
    for (char32_t c = 0x21; count > 0 && c < 0x3000; ++c) {
      // Skipped characters do not use up `count`. The range U+007F to U+00A0 holds DEL, the C1
      // controls and the no-break space, which have no ink to place.
      if (!face_has_code_point(inter, c) || (c >= 0x7F && c < 0xA1)) continue;
      if (c < 0x80) {
        text += static_cast<char>(c);
      } else if (c < 0x800) {
        // Two bytes: U+00E9 becomes C3 A9.
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
      }
      --count;
    }
    return text;
  }
};

TEST_F(AtlasTest, PagesArePremultipliedWhiteAndQuadsSitOnWholePixels) {
  // The pen is off the pixel grid on purpose, so whole positions below can only come from
  // rounding. Half alpha makes premultiplying visible: 128 * 128 / 255 gives 64 for green.
  auto meshes = draw(inter, 18, "Kerning AV, To.", {10.3f, 50.6f}, {255, 128, 0, 128});
  ASSERT_EQ(meshes.size(), 1u);
  const GlyphMesh& mesh = meshes[0];
  // Checked before the lookup below, since operator[] would insert an empty texture for an unknown
  // handle.
  ASSERT_EQ(render.live.count(mesh.texture), 1u);
  const auto& texture = render.live[mesh.texture];
  EXPECT_EQ(texture.size, (Vector2i{256, 256}));
  bool inked = false;
  for (size_t i = 0; i < texture.pixels.size(); i += 4) {
    const uint8_t* p = &texture.pixels[i];
    // White at coverage c is stored as (c, c, c, c), so each colour channel must equal alpha.
    ASSERT_TRUE(p[0] == p[3] && p[1] == p[3] && p[2] == p[3]) << "texel " << i / 4;
    inked |= p[3] != 0;
  }
  // An entirely blank page would pass the equality check above, so some texel must have ink.
  EXPECT_TRUE(inked);
  ASSERT_FALSE(mesh.vertices.empty());
  for (size_t q = 0; q < mesh.vertices.size(); q += 4) {
    // Four vertices to a quad, with 0 and 2 at opposite corners.
    const Vertex* v = &mesh.vertices[q];
    for (int corner = 0; corner < 4; ++corner) {
      EXPECT_EQ(v[corner].position.x, std::round(v[corner].position.x));
      EXPECT_EQ(v[corner].position.y, std::round(v[corner].position.y));
      EXPECT_EQ(v[corner].colour, (PremultipliedColour{128, 64, 0, 128}));
    }
    // One texel to one pixel.
    EXPECT_FLOAT_EQ((v[2].tex_coord.x - v[0].tex_coord.x) * 256, v[2].position.x - v[0].position.x);
    EXPECT_FLOAT_EQ((v[2].tex_coord.y - v[0].tex_coord.y) * 256, v[2].position.y - v[0].position.y);
  }
  for (size_t i = 0; i < mesh.indices.size(); ++i) EXPECT_LT(mesh.indices[i], static_cast<int>(mesh.vertices.size()));
}

TEST_F(AtlasTest, GlyphsInAPageNeverOverlap) {
  auto meshes = draw(inter, 24, many_characters(300), {0, 30}, {255, 255, 255, 255});
  struct Box {
    float x0, y0, x1, y1;
  };
  // Texture coordinates are only comparable within one page, so the boxes start afresh for each
  // mesh.
  for (const GlyphMesh& mesh : meshes) {
    std::vector<Box> boxes;
    for (size_t q = 0; q < mesh.vertices.size(); q += 4) {
      Vector2f a = mesh.vertices[q].tex_coord, b = mesh.vertices[q + 2].tex_coord;
      Box box{a.x, a.y, b.x, b.y};
      for (const Box& other : boxes) {
        bool same = other.x0 == box.x0 && other.y0 == box.y0;  // the same glyph drawn twice
        // Boxes that share an edge count as apart.
        bool apart = box.x1 <= other.x0 || other.x1 <= box.x0 || box.y1 <= other.y0 || other.y1 <= box.y0;
        ASSERT_TRUE(same || apart) << "glyph quads overlap in page " << mesh.page.page;
      }
      boxes.push_back(box);
      EXPECT_GE(box.x0, 0.0f);
      EXPECT_LE(box.x1, 1.0f);
      EXPECT_LE(box.y1, 1.0f);
    }
  }
}

TEST_F(AtlasTest, APageIsUploadedAgainOnlyAfterItChanged) {
  auto first = draw(inter, 16, "abc", {0, 20}, {255, 255, 255, 255});
  ASSERT_EQ(first.size(), 1u);
  // Taken after the first draw, so only uploads caused by later draws show up as a difference.
  size_t uploads = render.generated;
  // The same three glyphs in another order: nothing new is placed, so nothing is uploaded.
  auto same = draw(inter, 16, "cab", {0, 40}, {255, 255, 255, 255});
  EXPECT_EQ(render.generated, uploads);
  EXPECT_EQ(same[0].texture, first[0].texture);
  auto more = draw(inter, 16, "xyz", {0, 60}, {255, 255, 255, 255});
  // Three new glyphs cost one upload, not three.
  EXPECT_EQ(render.generated, uploads + 1);
  EXPECT_NE(more[0].texture, first[0].texture);
  // The old texture went back to the interface; the page has one texture.
  EXPECT_EQ(render.live.count(first[0].texture), 0u);
  EXPECT_EQ(render.live.size(), 1u);
  // A re-upload changes the handle, so a mesh kept from an earlier draw names a dead texture;
  // looking it up by page gives the current one.
  EXPECT_EQ(atlas_texture(first[0].page), more[0].texture);
}

TEST_F(AtlasTest, PastTheBudgetGlyphsAreNotDrawnAndTheLogSaysSoOnce) {
  // One page of 256 by 256 texels at four bytes each, 262144 bytes, so a second page of that size
  // cannot fit.
  const size_t page = 256 * 256 * 4;
  set_atlas_budget(page);
  std::string text = many_characters(600);
  auto meshes = draw(inter, 30, text, {0, 40}, {255, 255, 255, 255});
  EXPECT_LE(atlas_bytes_in_use(), page);
  size_t quads = 0;
  for (const GlyphMesh& mesh : meshes) quads += mesh.vertices.size() / 4;
  EXPECT_GT(quads, 0u);
  // Some glyphs fit in the single page, but not all 600.
  EXPECT_LT(quads, 600u);
  // Another size needs a page of its own: refused too, without a new line.
  auto other = draw(inter, 20, "more", {0, 80}, {255, 255, 255, 255});
  EXPECT_TRUE(other.empty());
  EXPECT_EQ(log.count("reached their budget"), 1u) << log.all();
  EXPECT_LE(atlas_bytes_in_use(), page);
  // What was placed still draws.
  auto again = draw(inter, 30, text.substr(0, 10), {0, 40}, {255, 255, 255, 255});
  ASSERT_EQ(again.size(), 1u);
  // Ten one-byte characters, cut without splitting a sequence, give ten quads of four vertices.
  EXPECT_EQ(again[0].vertices.size(), 40u);
}

}  // namespace
}  // namespace vantrel::ui::text::test
