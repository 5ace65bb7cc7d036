/*
 * Builds each table entry's path under the program folder and hands it to the UI layer with the
 * entry's family and weight, so that the three Inter files register under one family name.
 */
#include "frontend/fonts.h"

#include <algorithm>

#include "ui/text/font_engine.h"

namespace vantrel::frontend {

namespace {

struct FontFile {
  const char* file;
  const char* family;
  int weight;
};

constexpr FontFile font_table[] = {
    {"Inter-Regular.ttf", "Inter", 400},
    {"Inter-SemiBold.ttf", "Inter", 600},
    {"Inter-Bold.ttf", "Inter", 700},
    {"promptfont.ttf", "promptfont", 400},
};

std::string utf8_path(const std::filesystem::path& path) {
  std::u8string text = path.u8string();
  // `u8string` yields char8_t units, which do not convert to std::string, so the bytes are copied
  // across unchanged.
  std::string out(text.begin(), text.end());
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

}  // namespace

bool load_fonts(const std::filesystem::path& exe_dir, std::string& error) {
  std::filesystem::path folder = exe_dir / "frontend" / "fonts";
  for (const FontFile& font : font_table) {
    std::string path = utf8_path(folder / font.file);
    if (!ui::load_font_face(path, font.family, ui::FontStyle::normal, font.weight, false, 0)) {
      error = "cannot load font " + path;
      return false;
    }
  }
  return true;
}

}  // namespace vantrel::frontend
