// Shaping against HarfBuzz's own hb-shape tool run on the same built files:
// glyphs, clusters, advances and offsets in 26.6 must be equal at every
// size the pages use, and kerning must show where Inter kerns.
#include <fstream>
#include <sstream>

#include "text_support.h"
#include "ui/text/shaper.h"

namespace vantrel::ui::text::test {
namespace {

struct ShapeCase {
  const char* text;
  bool kerns;  // Inter moves these glyphs closer than their own advances
};

const ShapeCase inter_cases[] = {
    {"AV", true},
    {"To", true},
    {"Ty", true},
    {"LT", true},
    {"AVATAR", true},
    {"Yo.", true},
    {"0123456789", false},
    {"10:45 1/2", false},
    {"\u2713 \u2717 \u2014 \u2026 \u2192 \u25B2 \u25BC \u25CF", false},
    {"Player 1 \u00B7 Port A \u00D7 2", false},
    {"R\u00E9sum\u00E9 \u00FCber", false},
    {"tools/hud_promote", false},
    // Ill-formed UTF-8: a stray byte, an overlong '/', a surrogate, a value
    // above U+10FFFF, a sequence cut short at the end.
    {"a\xFF" "b", false},
    {"\xC0\xAF", false},
    {"x\xED\xA0\x80y", false},
    {"\xF4\x90\x80\x80", false},
    {"end\xE2\x82", false},
};

const ShapeCase prompt_cases[] = {
    {"L\u2429", false},
    {"\u21A7\u242E\u2198\u2199", false},
    {"W\u243C \u243D", false},
    {"\uFF21\uFF10\u2460\u246B", false},
};

// One glyph of hb-shape's output: "gid=cluster[@dx,dy]+advance".
ShapedGlyph parse_glyph(const std::string& item) {
  ShapedGlyph glyph;
  size_t equals = item.find('='), at = item.find('@'), plus = item.find('+');
  glyph.glyph = static_cast<uint32_t>(std::stoul(item.substr(0, equals)));
  glyph.cluster = static_cast<uint32_t>(std::stoul(item.substr(equals + 1)));
  if (at != std::string::npos) {
    size_t comma = item.find(',', at);
    glyph.x_offset = std::stoi(item.substr(at + 1));
    glyph.y_offset = std::stoi(item.substr(comma + 1));
  }
  glyph.advance = std::stoi(item.substr(plus + 1));
  // The layer has no fallback face: what the face lacks takes no room.
  if (glyph.glyph == 0) glyph.advance = glyph.x_offset = glyph.y_offset = 0;
  return glyph;
}

// hb-shape on each text, one per line, at `pixel_size` (its scale in 1/64 px,
// so that its output is in 26.6).
std::vector<std::vector<ShapedGlyph>> hb_shape(const char* file, int pixel_size, const std::vector<std::string>& texts) {
  std::string input = ::testing::TempDir() + "/text_shaper_input.txt";
  {
    std::ofstream out(input, std::ios::binary);
    for (const std::string& text : texts) out << text << "\n";
  }
  std::string output = run_command(std::string(KORVO_HB_SHAPE) + " --font-funcs=ft --utf8-clusters --no-glyph-names --font-size=" +
                                   std::to_string(pixel_size * 64) + " --text-file=" + shell_quote(input) + " " +
                                   shell_quote(font_path(file)));
  std::vector<std::vector<ShapedGlyph>> lines;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<ShapedGlyph> glyphs;
    std::string body = line.substr(1, line.size() - 2);  // inside [ ]
    std::istringstream items(body);
    std::string item;
    while (std::getline(items, item, '|')) glyphs.push_back(parse_glyph(item));
    lines.push_back(glyphs);
  }
  return lines;
}

std::string describe(const std::vector<ShapedGlyph>& glyphs) {
  std::string out;
  for (const ShapedGlyph& g : glyphs)
    out += std::to_string(g.glyph) + "=" + std::to_string(g.cluster) + "@" + std::to_string(g.x_offset) + "," +
           std::to_string(g.y_offset) + "+" + std::to_string(g.advance) + " ";
  return out;
}

class ShaperTest : public TextTest {};

TEST_F(ShaperTest, AdvancesEqualHarfBuzzsOwnToolAtEverySize) {
  struct FaceCases {
    const char* file;
    const char* family;
    int weight;
    std::vector<ShapeCase> cases;
  };
  const FaceCases faces[] = {
      {"Inter-Regular.ttf", "Inter", 400, {std::begin(inter_cases), std::end(inter_cases)}},
      {"Inter-SemiBold.ttf", "Inter", 600, {std::begin(inter_cases), std::end(inter_cases)}},
      {"Inter-Bold.ttf", "Inter", 700, {std::begin(inter_cases), std::end(inter_cases)}},
      {"promptfont.ttf", "promptfont", 400, {std::begin(prompt_cases), std::end(prompt_cases)}},
  };
  for (const FaceCases& face_cases : faces) {
    FaceId face = find_face(face_cases.family, face_cases.weight);
    ASSERT_NE(face, no_face);
    std::vector<std::string> texts;
    for (const ShapeCase& c : face_cases.cases) texts.emplace_back(c.text);
    for (int size = 12; size <= 27; ++size) {
      auto expected = hb_shape(face_cases.file, size, texts);
      ASSERT_EQ(expected.size(), texts.size()) << face_cases.file;
      for (size_t i = 0; i < texts.size(); ++i) {
        ShapedRun run;
        ASSERT_TRUE(shape_run(face, size, texts[i], run));
        EXPECT_EQ(describe(run.glyphs), describe(expected[i]))
            << face_cases.file << " at " << size << " px: \"" << texts[i] << "\"";
        int64_t sum = 0;
        for (const ShapedGlyph& g : expected[i]) sum += g.advance;
        EXPECT_EQ(run.advance, sum);
      }
    }
  }
}

TEST_F(ShaperTest, KerningPairsDifferFromTheSumOfTheirLetters) {
  for (int size = 12; size <= 27; ++size) {
    for (const ShapeCase& c : inter_cases) {
      if (!c.kerns) continue;
      ShapedRun whole, letter;
      ASSERT_TRUE(shape_run(inter, size, c.text, whole));
      int64_t unkerned = 0;
      for (const char* p = c.text; *p != '\0'; ++p) {
        ASSERT_TRUE(shape_run(inter, size, std::string_view(p, 1), letter));
        unkerned += letter.advance;
      }
      EXPECT_LT(whole.advance, unkerned) << c.text << " at " << size << " px";
    }
  }
}

TEST_F(ShaperTest, ACodePointTheFaceLacksTakesNoRoomAndIsLoggedOnce) {
  ShapedRun run;
  // The prompt font has no accented letters.
  ASSERT_TRUE(shape_run(prompt, 20, "A\u00E9\u00E9B", run));
  ASSERT_EQ(run.glyphs.size(), 4u);
  EXPECT_EQ(run.glyphs[1].glyph, 0u);
  EXPECT_EQ(run.glyphs[1].advance, 0);
  EXPECT_EQ(run.glyphs[2].advance, 0);
  EXPECT_EQ(run.glyphs[3].cluster, 5u);
  ShapedRun a, b;
  ASSERT_TRUE(shape_run(prompt, 20, "A", a));
  ASSERT_TRUE(shape_run(prompt, 20, "B", b));
  EXPECT_EQ(run.advance, a.advance + b.advance);
  ASSERT_TRUE(shape_run(prompt, 21, "\u00E9", run));
  EXPECT_EQ(log.count("no glyph for U+00E9"), 1u) << log.all();
}

TEST_F(ShaperTest, RightToLeftRunsComeInVisualOrder) {
  ShapedRun run;
  // Shaped left to right first: a run shaped before in the other direction
  // must not come back from the shape cache.
  ASSERT_TRUE(shape_run(inter, 16, "AB", run));
  EXPECT_EQ(run.glyphs.at(0).cluster, 0u);
  ASSERT_TRUE(shape_run(inter, 16, "AB", run, Direction::right_to_left));
  ASSERT_EQ(run.glyphs.size(), 2u);
  EXPECT_EQ(run.glyphs[0].cluster, 1u);
  EXPECT_EQ(run.glyphs[1].cluster, 0u);
}

}  // namespace
}  // namespace vantrel::ui::text::test
