// The built font files as a program outside the project sees them:
// fontconfig's fc-query reads their family, style, weight and coverage.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H

#include <sstream>
#include <utility>

#include "text_prompt_points.h"
#include "text_support.h"

namespace vantrel::ui::text::test {
namespace {

// fc-query's "%{charset}": space-separated hex code points and ranges.
std::vector<std::pair<char32_t, char32_t>> parse_charset(const std::string& text) {
  std::vector<std::pair<char32_t, char32_t>> ranges;
  std::istringstream in(text);
  std::string item;
  while (in >> item) {
    // "20-7e a0" gives {0x20, 0x7E} and {0xA0, 0xA0}: without a dash, find returns npos, substr
    // takes the whole item, and the range starts and ends on the same point. Empty text gives no
    // ranges, so every later coverage check fails.
    size_t dash = item.find('-');
    char32_t first = static_cast<char32_t>(std::stoul(item.substr(0, dash), nullptr, 16));
    char32_t last = dash == std::string::npos ? first : static_cast<char32_t>(std::stoul(item.substr(dash + 1), nullptr, 16));
    ranges.emplace_back(first, last);
  }
  return ranges;
}

// Both ends of a range are included, and the ranges need not be sorted.
bool covers(const std::vector<std::pair<char32_t, char32_t>>& ranges, char32_t code_point) {
  for (auto [first, last] : ranges)
    if (code_point >= first && code_point <= last) return true;
  return false;
}

// The ASCII text of every record of a font's name table (UTF-16 records
// with their zero bytes dropped), one per line.
std::string ascii_names(const std::string& path) {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::string out;
  // A library or font that cannot be opened gives an empty string, which then fails the caller's
  // searches.
  if (FT_Init_FreeType(&library) != 0) return out;
  if (FT_New_Face(library, path.c_str(), 0, &face) == 0) {
    for (FT_UInt i = 0; i < FT_Get_Sfnt_Name_Count(face); ++i) {
      FT_SfntName name;
      if (FT_Get_Sfnt_Name(face, i, &name) != 0) continue;
      // `string_len` counts bytes and the string has no terminator. The UTF-16 bytes 00 49 00 6E
      // come out as "In".
      for (FT_UInt b = 0; b < name.string_len; ++b)
        if (name.string[b] != 0) out += static_cast<char>(name.string[b]);
      // The newline keeps a search from matching across the end of one record and the start of the
      // next.
      out += "\n";
    }
    // The face goes before its library, because FT_Done_FreeType destroys the faces still open and
    // would leave this handle dangling.
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return out;
}

// The format must be quoted: it contains '|', which the shell would otherwise take as a pipe.
std::string fc_query(const char* format, const char* file) {
  return run_command(std::string(KORVO_FC_QUERY) + " -f " + shell_quote(format) + " " + shell_quote(font_path(file)));
}

TEST(FontFiles, FamilyStyleAndWeightAsFontconfigReadsThem) {
  // fontconfig's weight scale: 80 is 400, 180 is 600, 200 is 700.
  struct Case {
    const char* file;
    const char* expected;
  } cases[] = {
      {"Inter-Regular.ttf", "Inter|Regular|80|TrueType"},
      {"Inter-SemiBold.ttf", "Inter|SemiBold|180|TrueType"},
      {"Inter-Bold.ttf", "Inter|Bold|200|TrueType"},
      {"promptfont.ttf", "promptfont|Regular|80|TrueType"},
  };
  // The whole output is compared, so the format ends without a newline.
  for (const Case& c : cases) EXPECT_EQ(fc_query("%{family}|%{style}|%{weight}|%{fontformat}", c.file), c.expected);
}

TEST(FontFiles, InterKeepsItsLicenceBesideTheFaces) {
  std::FILE* file = std::fopen(font_path("Inter-LICENSE.txt").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::string text(8192, '\0');
  // Cut to the bytes actually read. Only the first 8192 bytes are searched, so both phrases must
  // stand near the top of the licence.
  text.resize(std::fread(text.data(), 1, text.size(), file));
  std::fclose(file);
  EXPECT_NE(text.find("SIL Open Font License, Version 1.1"), std::string::npos);
  EXPECT_NE(text.find("The Inter Project Authors"), std::string::npos);
  // The prompt font's labels are Inter's outlines: it carries the notice.
  std::string names = ascii_names(font_path("promptfont.ttf"));
  // The names are printed on failure to show which records the font does carry.
  EXPECT_NE(names.find("The Inter Project Authors"), std::string::npos) << names;
  EXPECT_NE(names.find("SIL Open Font License, Version 1.1"), std::string::npos) << names;
}

TEST(FontFiles, PromptFontCoversEveryPromptCodePointAndPrintableAscii) {
  auto ranges = parse_charset(fc_query("%{charset}", "promptfont.ttf"));
  for (const PromptGlyph& glyph : prompt_glyphs())
    EXPECT_TRUE(covers(ranges, glyph.code_point)) << glyph.name << std::hex << " U+" << uint32_t(glyph.code_point);
  // The cast makes the message show a hexadecimal number, as a char32_t is not streamed as one.
  for (char32_t c = 0x20; c <= 0x7E; ++c) EXPECT_TRUE(covers(ranges, c)) << std::hex << "U+" << uint32_t(c);
}

TEST(FontFiles, EveryInterWeightCoversTheSymbolsThePagesWrite) {
  // Symbols beyond ASCII that must exist at each weight, so that a change of weight never loses
  // one.
  const char32_t symbols[] = {0x00A0, 0x00B7, 0x00D7, 0x00E9, 0x00FC, 0x2014, 0x2026, 0x2192,
                              0x25B2, 0x25BC, 0x25CF, 0x2713, 0x2717};
  for (const char* file : {"Inter-Regular.ttf", "Inter-SemiBold.ttf", "Inter-Bold.ttf"}) {
    // Queried for each file, since each face has a character map of its own.
    auto ranges = parse_charset(fc_query("%{charset}", file));
    for (char32_t c = 0x20; c <= 0x7E; ++c) EXPECT_TRUE(covers(ranges, c)) << file << std::hex << " U+" << uint32_t(c);
    for (char32_t c : symbols) EXPECT_TRUE(covers(ranges, c)) << file << std::hex << " U+" << uint32_t(c);
  }
}

}  // namespace
}  // namespace vantrel::ui::text::test
