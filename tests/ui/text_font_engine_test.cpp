// Faces: matching by family and weight, vertical metrics, and what loading
// and using bad fonts, sizes and text gives.
#include <fstream>
#include <random>
#include <vector>

#include "text_support.h"
#include "ui/text/glyph_quads.h"
#include "ui/text/line_break.h"
#include "ui/text/shaper.h"

namespace vantrel::ui::text::test {
namespace {

class FontEngineTest : public TextTest {
 protected:
  // Writes `bytes` to a file of the test's temporary folder.
  std::string write_file(const std::string& name, const std::string& bytes) {
    std::string path = ::testing::TempDir() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string read_font(const char* file) {
    std::ifstream in(font_path(file), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Shapes and lays out `text`; whatever the face and size, no crash.
  void use_face(FaceId face, int size, std::string_view text) {
    ShapedRun run;
    if (!shape_run(face, size, text, run)) return;
    std::vector<GlyphMesh> meshes;
    append_glyph_quads(run, {10, 40}, {255, 255, 255, 255}, meshes);
    for (const GlyphMesh& mesh : meshes) {
      EXPECT_EQ(mesh.vertices.size() % 4, 0u);
      EXPECT_EQ(mesh.indices.size(), mesh.vertices.size() / 4 * 6);
    }
  }
};

TEST_F(FontEngineTest, FamilyWithoutRegardToCaseThenNearestWeight) {
  struct Case {
    const char* family;
    int weight;
    int expected_weight;  // 0: no face
  } cases[] = {
      {"Inter", 400, 400}, {"inter", 700, 700}, {"INTER", 600, 600}, {"Inter", 100, 400},
      {"Inter", 500, 400},  // a tie at 500 or below takes the lighter face
      {"Inter", 650, 700},  // a tie above 500 the heavier
      {"Inter", 550, 600}, {"Inter", 900, 700}, {"PromptFont", 700, 400}, {"Arial", 400, 0}, {"", 400, 0},
  };
  for (const Case& c : cases) {
    FaceId face = find_face(c.family, c.weight);
    if (c.expected_weight == 0) {
      EXPECT_EQ(face, no_face) << c.family;
      continue;
    }
    ASSERT_NE(face, no_face) << c.family << " " << c.weight;
    EXPECT_EQ(face_weight(face), c.expected_weight) << c.family << " " << c.weight;
  }
  EXPECT_EQ(face_family(find_face("PROMPTFONT", 400)), "promptfont");
}

TEST_F(FontEngineTest, LineHeightNormalAsBrowsersRoundIt) {
  // Each part is rounded on its own before they are added. Inter: ascender
  // 2728, descender 680, no line gap, 2816 units to the em; the prompt font
  // has Inter's em and line height, centred on its icons: 2387 and 1021.
  struct Case {
    int size;
    int ascent, descent, line_height;
  };
  struct Face {
    FaceId face;
    float ascender, descender;
    std::vector<Case> cases;
  } faces[] = {
      {inter, 2728, 680, {{12, 12, 3, 15}, {15, 15, 4, 19}, {16, 16, 4, 20}, {18, 17, 4, 21},
                          {20, 19, 5, 24}, {22, 21, 5, 26}, {23, 22, 6, 28}, {26, 25, 6, 31}}},
      {prompt, 2387, 1021, {{12, 10, 4, 14}, {15, 13, 5, 18}, {16, 14, 6, 20}, {18, 15, 7, 22},
                            {20, 17, 7, 24}, {22, 19, 8, 27}, {24, 20, 9, 29}, {26, 22, 9, 31}}},
  };
  for (const Face& f : faces) {
    for (const Case& c : f.cases) {
      FaceMetrics metrics;
      ASSERT_TRUE(face_metrics(f.face, c.size, metrics));
      EXPECT_FLOAT_EQ(metrics.ascender, f.ascender * c.size / 2816.0f);
      EXPECT_FLOAT_EQ(metrics.descender, f.descender * c.size / 2816.0f);
      EXPECT_EQ(metrics.ascent, c.ascent) << c.size;
      EXPECT_EQ(metrics.descent, c.descent) << c.size;
      EXPECT_EQ(metrics.line_height_normal, c.line_height) << c.size;
    }
  }
}

TEST_F(FontEngineTest, LoadFailuresAreRefusedAndLogged) {
  std::string inter_bytes = read_font("Inter-Regular.ttf");
  std::mt19937 random(7);
  std::string noise(100000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  struct Case {
    std::string path;
    FontStyle style;
    int weight;
    const char* logged;
  } cases[] = {
      {font_path("missing.ttf"), FontStyle::normal, 400, "cannot be read"},
      {write_file("empty.ttf", ""), FontStyle::normal, 400, "not a font"},
      {write_file("noise.ttf", noise), FontStyle::normal, 400, "not a font"},
      {write_file("head_only.ttf", inter_bytes.substr(0, 12)), FontStyle::normal, 400, "not a font"},
      {font_path("Inter-Regular.ttf"), FontStyle::italic, 400, "only normal faces"},
      {font_path("Inter-Regular.ttf"), FontStyle::normal, 0, "weight of 1-1000"},
      {font_path("Inter-Regular.ttf"), FontStyle::normal, 1001, "weight of 1-1000"},
  };
  for (const Case& c : cases) {
    log.lines.clear();
    EXPECT_FALSE(load_font_face(c.path, "Broken", c.style, c.weight)) << c.path;
    EXPECT_EQ(log.count(c.logged), 1u) << c.path << "\n" << log.all();
  }
  EXPECT_EQ(find_face("Broken", 400), no_face);
  EXPECT_FALSE(load_font_face(font_path("Inter-Regular.ttf"), "", FontStyle::normal, 400));
}

TEST_F(FontEngineTest, TruncatedFontsLoadOrFailButNeverCrash) {
  std::string bytes = read_font("Inter-Bold.ttf");
  // Cut inside the table directory, inside glyf and just before the end.
  for (size_t length : {size_t{200}, size_t{4096}, bytes.size() / 3, bytes.size() / 2, bytes.size() - 1}) {
    std::string path = write_file("truncated_" + std::to_string(length) + ".ttf", bytes.substr(0, length));
    std::string family = "Cut" + std::to_string(length);
    if (!load_font_face(path, family, FontStyle::normal, 400)) continue;
    FaceId face = find_face(family, 400);
    ASSERT_NE(face, no_face);
    for (int size : {12, 40}) use_face(face, size, "AVATAR \u2713 \u2026 0123456789 \u00E9\u00FC");
  }
}

TEST_F(FontEngineTest, FontsWithBytesChangedAtRandomLoadOrFailButNeverCrash) {
  // The prompt font is small: its tables (cmap, glyf, loca, hmtx) are all
  // hit by a few hundred changed bytes.
  std::string bytes = read_font("promptfont.ttf");
  std::mt19937 random(11);
  for (int variant = 0; variant < 60; ++variant) {
    std::string changed = bytes;
    for (int i = 0; i < 300; ++i) changed[random() % changed.size()] = static_cast<char>(random());
    std::string family = "Changed" + std::to_string(variant);
    std::string path = write_file(family + ".ttf", changed);
    if (!load_font_face(path, family, FontStyle::normal, 400)) continue;
    for (int size : {14, 60}) use_face(find_face(family, 400), size, "AW \u21A7\u242E\u243C \uFF21 \u2460");
  }
}

TEST_F(FontEngineTest, AFontOfTheMostGlyphsAFontCanHold) {
  std::string path = ::testing::TempDir() + "/many_glyphs.ttf";
  run_command(std::string(KORVO_SYSTEM_PYTHON) + " " + shell_quote(KORVO_MANY_GLYPHS_SCRIPT) + " " + shell_quote(path));
  ASSERT_TRUE(load_font_face(path, "Many", FontStyle::normal, 400)) << log.all();
  FaceId face = find_face("Many", 400);
  ShapedRun run;
  ASSERT_TRUE(shape_run(face, 30, "ABAB", run));
  ASSERT_EQ(run.glyphs.size(), 4u);
  EXPECT_EQ(run.glyphs[0].glyph, 65534u);
  EXPECT_EQ(run.glyphs[1].glyph, 1u);
  std::vector<GlyphMesh> meshes;
  append_glyph_quads(run, {0, 30}, {255, 255, 255, 255}, meshes);
  ASSERT_EQ(meshes.size(), 1u);
  EXPECT_EQ(meshes[0].vertices.size(), 16u);
}

TEST_F(FontEngineTest, SizesOutOfRangeAreRefusedWithALogLine) {
  for (int size : {0, -3, max_pixel_size + 1, 10000}) {
    ShapedRun run;
    EXPECT_FALSE(shape_run(inter, size, "Text", run)) << size;
    EXPECT_TRUE(run.glyphs.empty());
    FaceMetrics metrics;
    EXPECT_FALSE(face_metrics(inter, size, metrics));
    run.pixel_size = size;
    run.face = inter;
    run.glyphs.push_back(ShapedGlyph{36, 0, 640, 0, 0});
    std::vector<GlyphMesh> meshes;
    append_glyph_quads(run, {0, 0}, {255, 255, 255, 255}, meshes);
    EXPECT_TRUE(meshes.empty());
  }
  EXPECT_EQ(log.count("is outside 1-256 px"), 1u) << log.all();
  // The largest size allowed draws.
  use_face(inter, max_pixel_size, "W@");
  EXPECT_GT(render.live.size(), 0u);
}

TEST_F(FontEngineTest, UnknownFacesShapeNothing) {
  ShapedRun run;
  EXPECT_FALSE(shape_run(no_face, 16, "x", run));
  EXPECT_FALSE(shape_run(1000, 16, "x", run));
  FaceMetrics metrics;
  EXPECT_FALSE(face_metrics(no_face, 16, metrics));
  EXPECT_FALSE(face_has_code_point(no_face, U'x'));
}

TEST_F(FontEngineTest, AMegabyteWordShapesAndLaysOut) {
  std::string word;
  while (word.size() < (size_t{1} << 20)) word += "Unbreakable";
  ShapedRun run;
  ASSERT_TRUE(shape_run(inter, 16, word, run));
  EXPECT_EQ(run.glyphs.size(), word.size());
  EXPECT_GT(run.width(), 1e6f);
  std::vector<size_t> breaks;
  find_line_breaks(word, breaks);
  EXPECT_TRUE(breaks.empty());
  std::vector<GlyphMesh> meshes;
  append_glyph_quads(run, {0, 20}, {0, 0, 0, 255}, meshes);
  ASSERT_EQ(meshes.size(), 1u);
  EXPECT_EQ(meshes[0].vertices.size(), word.size() * 4);
}

TEST_F(FontEngineTest, EveryIllFormedUtf8FormShapesAsReplacementCharacters) {
  // Each holds ill-formed UTF-8 between "<" and ">". Inter has no U+FFFD,
  // so what replaces the bad bytes draws nothing and takes no room.
  const std::string cases[] = {
      "<\x80>",                  // a stray continuation byte
      "<\xC3>",                  // a lead byte without its continuation
      "<\xE2\x82>",              // a three-byte form cut short
      "<\xF0\x9F\x98>",          // a four-byte form cut short
      "<\xC0\xAF>",              // an overlong '/'
      "<\xE0\x80\xAF>",          // an overlong three-byte form
      "<\xED\xA0\x80>",          // a surrogate
      "<\xF4\x90\x80\x80>",      // above U+10FFFF
      "<\xF8\x88\x80\x80\x80>",  // a five-byte form
      "<\xFE\xFF>",              // bytes never in UTF-8
  };
  ShapedRun brackets;
  ASSERT_TRUE(shape_run(inter, 16, "<>", brackets));
  for (const std::string& text : cases) {
    ShapedRun run;
    ASSERT_TRUE(shape_run(inter, 16, text, run));
    ASSERT_GE(run.glyphs.size(), 3u);
    EXPECT_EQ(run.glyphs.front().glyph, brackets.glyphs[0].glyph);
    EXPECT_EQ(run.glyphs.back().glyph, brackets.glyphs[1].glyph);
    EXPECT_EQ(run.glyphs.back().cluster, text.size() - 1);
    for (size_t i = 1; i + 1 < run.glyphs.size(); ++i) {
      EXPECT_EQ(run.glyphs[i].glyph, 0u);
      EXPECT_EQ(run.glyphs[i].advance, 0);
    }
    EXPECT_EQ(run.advance, brackets.advance) << "a case of " << text.size() << " bytes";
    use_face(inter, 16, text);
    std::vector<size_t> breaks;
    find_line_breaks(text, breaks);
    EXPECT_TRUE(breaks.empty());
  }
  EXPECT_EQ(log.count("no glyph for U+FFFD"), 1u) << log.all();
  // A NUL byte and nothing but a cut sequence.
  for (const std::string& text : {std::string("<\0>", 3), std::string("\xE2\x82")}) {
    ShapedRun run;
    ASSERT_TRUE(shape_run(inter, 16, text, run));
    use_face(inter, 16, text);
  }
}

TEST_F(FontEngineTest, ShutdownReleasesEveryAtlasTextureAndForgetsTheFaces) {
  use_face(inter, 16, "Hello");
  use_face(prompt, 26, "\u21A7\u242E");
  EXPECT_EQ(render.live.size(), 2u);
  shutdown();
  EXPECT_TRUE(render.live.empty());
  EXPECT_EQ(atlas_bytes_in_use(), 0u);
  // Again in the same process: the faces are gone until loaded anew.
  set_system_interface(&log);
  set_render_interface(&render);
  ASSERT_TRUE(initialise());
  EXPECT_EQ(find_face("Inter", 400), no_face);
  ASSERT_TRUE(load_font_face(font_path("Inter-Regular.ttf"), "Inter", FontStyle::normal, 400));
  use_face(find_face("Inter", 400), 16, "Again");
  EXPECT_EQ(render.live.size(), 1u);
}

TEST(FontEngineLifeCycle, LoadingNeedsAnInitialisedLayer) {
  LogRecorder log;
  set_system_interface(&log);
  EXPECT_FALSE(load_font_face(font_path("Inter-Regular.ttf"), "Inter", FontStyle::normal, 400));
  EXPECT_EQ(log.count("not initialised"), 1u);
  shutdown();
}

}  // namespace
}  // namespace vantrel::ui::text::test
