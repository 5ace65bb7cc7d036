// Texts the page builders put into RML: outside text made safe, paths as
// the UTF-8 the pages and the layer's file interface take, and the spans of
// the input hints.
#include <string>

#include "menus/menu_ui.h"
#include "ui/rml/utf8.h"

namespace vantrel::frontend {

namespace {

// The path's bytes as UTF-8 without a check: on POSIX the native bytes, on
// Windows the wide text encoded, with a lone surrogate as U+FFFD (the
// library's own conversion throws on those).
std::string path_bytes(const std::filesystem::path& path) {
#ifdef _WIN32
  const std::wstring& wide = path.native();
  std::string out;
  out.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    char32_t unit = wide[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
      unit = 0x10000 + ((unit - 0xD800) << 10) + (char32_t(wide[i + 1]) - 0xDC00);
      ++i;
    }
    ui::rml::append_utf8(out, unit);
  }
  return out;
#else
  return path.native();
#endif
}

}  // namespace

std::string escape_rml(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '"')
      out += "&quot;";
    else if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

// For display: a folder or file name in bytes that are not UTF-8 shows
// U+FFFD in their place rather than making the page's text ill-formed.
std::string path_to_utf8(const std::filesystem::path& path) {
  ui::rml::Utf8Repairs repairs;
  return ui::rml::repair_utf8(path_bytes(path), repairs);
}

// The bytes are kept as they are: the address must name the same file
// again through the file interface, whatever the folder names hold.
std::string path_to_url(const std::filesystem::path& path) {
  std::string out = path_bytes(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

std::string hint_span(const std::string& text) { return "<span class=\"hint-text\">" + text + "</span>"; }

std::string glyph_span(const std::string& glyph) { return "<span class=\"glyph\">" + glyph + "</span>"; }

}  // namespace vantrel::frontend
