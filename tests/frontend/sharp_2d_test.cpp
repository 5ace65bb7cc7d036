// The sharp-2D pass on quads built here.

#include "frontend/sharp_2d.h"

#include <gtest/gtest.h>

#include "display_list_builder.h"

namespace vantrel::frontend {
namespace {

using test::kPcwSprite;
using test::kPcwTextured;
using test::ListBuilder;

// Builds small display lists with ListBuilder, runs apply_sharp_2d on them and checks two results:
// the returned count of switched quads and the tsp words left in the lists. The first table varies
// one textured rectangle through Quad's fields, the second builds polygons that are not a plain
// aligned rectangle. Each table case gets a fresh ListBuilder, so its polygon is entry 0 of its
// list and the count is 0 or 1. The last test keeps one builder to add up quads over all lists.
constexpr uint32_t kBilinear = 1u << 13;
constexpr uint32_t kFilterBits = 3u << 13;
// TSP texture size fields: width 8 << bits 3-5, height 8 << bits 0-2.
constexpr uint32_t size_bits(uint32_t width_shift, uint32_t height_shift) { return width_shift << 3 | height_shift; }
// Width 8 << 3 is 64 and height 8 << 2 is 32, so the field holds 3 << 3 | 2 = 26.
constexpr uint32_t kTex64x32 = size_bits(3, 2);
constexpr uint32_t kTex256x32 = size_bits(5, 2);

// The quad the cases vary: 64x32 at (10, 20) showing a whole 64x32 texture.
struct Quad {
  float x0 = 10, y0 = 20, x1 = 74, y1 = 52;
  // u and v are fractions of the texture size: 0 to 1 over 64 texels meets 74 - 10 = 64 pixels,
  // one texel each. A case with a wider texture has to rescale u to keep that ratio.
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
  uint32_t pcw = kPcwSprite | kPcwTextured;
  uint32_t tsp = kBilinear | kTex64x32;
  uint32_t tcw = 0x0800'1234;
};

size_t add(ListBuilder& b, const Quad& q) {
  return b.rect(q.x0, q.y0, q.x1, q.y1, 2000, q.pcw, q.tcw, korvo::pvr::kListTranslucent, q.u0, q.v0, q.u1, q.v1,
                q.tsp);
}

TEST(Sharp2d, OneTexelPerPixelQuadsOnly) {
  // Each entry overrides only the Quad fields it names, so the rest stays a quad that qualifies.
  // The position tolerance is strict: 10.01 passes, while 10.015625, exactly 1/64 off, does not.
  // The sub-pixel quads still show one texel per pixel (0.5 texel on 0.5 pixel), so it is their
  // size that rules them out.
  const struct {
    const char* what;
    Quad quad;
    bool switched;
  } cases[] = {
      {"texel for pixel at a whole position", {}, true},
      {"half a pixel off", {.x0 = 10.5f, .x1 = 74.5f}, false},
      {"within 1/64 of whole pixels", {.x0 = 10.01f, .x1 = 74.01f}, true},
      {"1/64 off is too much", {.x0 = 10.015625f, .x1 = 74.015625f}, false},
      {"magnified twice", {.x1 = 138}, false},
      {"texels 16 to 80 of a 256-wide texture",
       {.u0 = 16.0f / 256, .u1 = 80.0f / 256, .tsp = kBilinear | kTex256x32}, true},
      {"starting at texel 16.5", {.u0 = 16.5f / 256, .u1 = 80.5f / 256, .tsp = kBilinear | kTex256x32}, false},
      {"mirrored", {.u0 = 1, .u1 = 0}, true},
      {"mirrored vertically", {.v0 = 1, .v1 = 0}, true},
      {"already point sampled", {.tsp = kTex64x32}, false},
      {"filter mode 2", {.tsp = 2u << 13 | kTex64x32}, false},
      {"untextured", {.pcw = kPcwSprite}, false},
      {"mip-mapped", {.tcw = 0x8000'0000}, false},
      {"strided", {.tcw = 0x0200'0000}, false},
      {"narrower than a pixel", {.x1 = 10.5f, .u1 = 0.5f / 64}, false},
      {"lower than a pixel", {.y1 = 20.5f, .v1 = 0.5f / 32}, false},
      {"exactly one pixel", {.x1 = 11, .y1 = 21, .u1 = 1.0f / 64, .v1 = 1.0f / 32}, true},
  };
  for (const auto& c : cases) {
    ListBuilder b;
    add(b, c.quad);
    EXPECT_EQ(apply_sharp_2d(b.dl), c.switched ? 1u : 0u) << c.what;
    const auto& p = b.dl.lists[korvo::pvr::kListTranslucent][0];
    // Switching clears both filter bits and must keep the texture size bits beside them. A refused
    // quad keeps its whole word, so filter mode 2 must come back as 2.
    EXPECT_EQ(p.tsp, c.switched ? c.quad.tsp & ~kFilterBits : c.quad.tsp) << c.what;
    EXPECT_EQ(p.tcw, c.quad.tcw) << c.what;
  }
}

TEST(Sharp2d, ShapesThatAreNotOneAlignedQuad) {
  const auto bilinear = kBilinear | kTex64x32;
  const auto textured = kPcwSprite | kPcwTextured;
  const struct {
    const char* what;
    // Lambdas without captures convert to this plain pointer, which is why pcw and tsp arrive as
    // arguments.
    void (*build)(ListBuilder&, uint32_t pcw, uint32_t tsp);
  } cases[] = {
      {"two volumes",
       [](ListBuilder& b, uint32_t pcw, uint32_t tsp) {
         // The corners are those of the plain 64x32 quad; only the second tsp at the end sets this
         // case apart.
         b.add({{10, 20, 1, 0, 0}, {74, 20, 1, 1, 0}, {74, 52, 1, 1, 1}, {10, 52, 1, 0, 1}}, pcw, 0,
               korvo::pvr::kListOpaque, tsp, tsp);
       }},
      {"three vertices",
       [](ListBuilder& b, uint32_t pcw, uint32_t tsp) {
         b.add({{10, 20, 1, 0, 0}, {74, 20, 1, 1, 0}, {74, 52, 1, 1, 1}}, pcw, 0, korvo::pvr::kListOpaque, tsp);
       }},
      {"six vertices",
       [](ListBuilder& b, uint32_t pcw, uint32_t tsp) {
         // The last two vertices repeat the first two, so all six lie on the aligned rectangle and
         // its bounds alone would not tell it from a quad.
         b.add({{10, 20, 1, 0, 0}, {74, 20, 1, 1, 0}, {74, 52, 1, 1, 1}, {10, 52, 1, 0, 1}, {10, 20, 1, 0, 0},
                {74, 20, 1, 1, 0}},
               pcw, 0, korvo::pvr::kListOpaque, tsp);
       }},
      {"rotated",
       [](ListBuilder& b, uint32_t pcw, uint32_t tsp) {
         // Every corner is at a whole pixel, but the top edge runs from (20, 20) to (84, 30), so
         // no side is parallel to an axis.
         b.add({{20, 20, 1, 0, 0}, {84, 30, 1, 1, 0}, {74, 62, 1, 1, 1}, {10, 52, 1, 0, 1}}, pcw, 0,
               korvo::pvr::kListOpaque, tsp);
       }},
      {"corners at different depths",
       [](ListBuilder& b, uint32_t pcw, uint32_t tsp) {
         b.add({{10, 20, 1, 0, 0}, {74, 20, 1, 1, 0}, {74, 52, 2, 1, 1}, {10, 52, 1, 0, 1}}, pcw, 0,
               korvo::pvr::kListOpaque, tsp);
       }},
      {"left edge showing two texture columns",
       [](ListBuilder& b, uint32_t pcw, uint32_t tsp) {
         // At x = 10 the upper corner shows texel 0 and the lower one 0.5 * 64 = 32, so u changes
         // down the edge.
         b.add({{10, 20, 1, 0, 0}, {74, 20, 1, 1, 0}, {74, 52, 1, 1, 1}, {10, 52, 1, 0.5f, 1}}, pcw, 0,
               korvo::pvr::kListOpaque, tsp);
       }},
      {"vertices past the end of the array",
       [](ListBuilder& b, uint32_t pcw, uint32_t tsp) {
         b.add({{10, 20, 1, 0, 0}, {74, 20, 1, 1, 0}, {74, 52, 1, 1, 1}, {10, 52, 1, 0, 1}}, pcw, 0,
               korvo::pvr::kListOpaque, tsp);
         // Removed after the polygon was added, so the polygon's four vertices reach one past the
         // three still stored.
         b.dl.vertices.pop_back();
       }},
  };
  for (const auto& c : cases) {
    ListBuilder b;
    c.build(b, textured, bilinear);
    EXPECT_EQ(apply_sharp_2d(b.dl), 0u) << c.what;
    EXPECT_EQ(b.dl.lists[korvo::pvr::kListOpaque][0].tsp, bilinear) << c.what;
  }
}

TEST(Sharp2d, CountsTheQuadsOfEveryList) {
  ListBuilder b;
  EXPECT_EQ(apply_sharp_2d(b.dl), 0u);
  b.rect(0, 0, 100, 100, 1, kPcwSprite);  // untextured only
  EXPECT_EQ(apply_sharp_2d(b.dl), 0u);
  for (uint32_t list = 0; list < korvo::pvr::kListCount; ++list) {
    b.rect(10, 20, 74, 52, 2000, kPcwSprite | kPcwTextured, 0, list, 0, 0, 1, 1, kBilinear | kTex64x32);
  }
  // 128 pixels over 64 texels is a magnified quad, which must not add to the count although it
  // shares the opaque list with one that does.
  b.rect(10, 20, 138, 52, 2000, kPcwSprite | kPcwTextured, 0, korvo::pvr::kListOpaque, 0, 0, 1, 1,
         kBilinear | kTex64x32);
  // One quad from each list makes 5, so this number has to follow kListCount. The second run finds
  // the filter bits already cleared and counts nothing.
  EXPECT_EQ(apply_sharp_2d(b.dl), 5u);
  EXPECT_EQ(apply_sharp_2d(b.dl), 0u) << "already point sampled";
}

}  // namespace
}  // namespace vantrel::frontend
