// Loads one RML document on the layer, lays it out with a render interface
// that draws nothing, and prints every laid-out element's border box, one
// line each in document order: "<key> <x> <y> <width> <height>". The key is
// the element's path ("body/div#panel/p[2]"). With --document it also
// writes the document as the layer built it (tree, sheet texts, scroll
// offsets) as JSON, so the Chromium converter sees the very same tree.
//
//   layout_dump [--fonts DIR] [--size W H] [--ratio R] [--document OUT]
//               [--inner #id FILE] [--class #id NAME] [--scroll #id PX]
//               (FILE.rml | @hud_editor)
//
// The edits run in the order given, before the layout; --scroll after it.
// An --inner file holds its fragment inside <inner>…</inner>, so that it is
// a well-formed XML file like every case.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/hud_editor_page.h"
#include "ui/context.h"
#include "ui/dom/document.h"
#include "ui/dom/element.h"
#include "ui/dom/url.h"
#include "ui/interfaces.h"
#include "ui/rml/parser.h"
#include "ui/text/font_engine.h"
#include "ui/ui.h"

namespace {

using namespace vantrel;

class NullRender : public ui::RenderInterface {
 public:
  ui::CompiledGeometryHandle CompileGeometry(std::span<const ui::Vertex>, std::span<const int>) override {
    return ++next_;
  }
  void RenderGeometry(ui::CompiledGeometryHandle, ui::Vector2f, ui::TextureHandle) override {}
  void ReleaseGeometry(ui::CompiledGeometryHandle) override {}
  // Pictures are not decoded, only sized from the PNG header, which is all
  // layout needs.
  ui::TextureHandle LoadTexture(ui::Vector2i& dimensions, const std::string& source) override {
    std::string bytes;
    if (!ui::file_interface()->load_file(source, bytes) || bytes.size() < 24 ||
        bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
      return 0;
    auto be32 = [&](size_t at) {
      int value = 0;
      for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
      return value;
    };
    dimensions = {be32(16), be32(20)};
    return ++next_;
  }
  ui::TextureHandle GenerateTexture(std::span<const uint8_t>, ui::Vector2i) override { return ++next_; }
  void ReleaseTexture(ui::TextureHandle) override {}
  void EnableScissorRegion(bool) override {}
  void SetScissorRegion(ui::Rectanglei) override {}

 private:
  uintptr_t next_ = 0;
};

// Problems the layer logs go to standard error, so a case that does not
// load as meant is seen.
class StderrSystem : public ui::SystemInterface {
 public:
  bool LogMessage(ui::LogType type, const std::string& message) override {
    if (type <= ui::LogType::warning) std::fprintf(stderr, "layout_dump: %s\n", message.c_str());
    return true;
  }
};

struct Edit {
  enum Kind { inner, add_class, scroll } kind;
  std::string id;
  std::string value;
};

struct Options {
  std::string fonts = KORVO_FONT_DIR;
  int width = 1280, height = 720;
  float ratio = 1;
  std::string document_out;
  std::string source;
  std::vector<Edit> edits;
};

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "layout_dump: %s\n", message.c_str());
  std::exit(2);
}

Options parse_options(int argc, char** argv) {
  Options options;
  auto need = [&](int i, int count) {
    if (i + count >= argc) fail(std::string(argv[i]) + " needs " + std::to_string(count) + " value(s)");
  };
  auto element_id = [](std::string_view selector) {
    if (selector.size() < 2 || selector[0] != '#') fail("an element is named '#id', not '" + std::string(selector) + "'");
    return std::string(selector.substr(1));
  };
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--fonts") {
      need(i, 1), options.fonts = argv[++i];
    } else if (arg == "--size") {
      need(i, 2), options.width = std::atoi(argv[i + 1]), options.height = std::atoi(argv[i + 2]), i += 2;
    } else if (arg == "--ratio") {
      need(i, 1), options.ratio = std::strtof(argv[++i], nullptr);
    } else if (arg == "--document") {
      need(i, 1), options.document_out = argv[++i];
    } else if (arg == "--inner" || arg == "--class" || arg == "--scroll") {
      need(i, 2);
      Edit::Kind kind = arg == "--inner" ? Edit::inner : arg == "--class" ? Edit::add_class : Edit::scroll;
      options.edits.push_back({kind, element_id(argv[i + 1]), argv[i + 2]});
      i += 2;
    } else if (!arg.empty() && arg[0] == '-') {
      fail("unknown option " + std::string(arg));
    } else {
      options.source = arg;
    }
  }
  if (options.source.empty()) fail("no document given");
  return options;
}

bool load_fonts(const std::string& folder) {
  struct Face {
    const char* file;
    const char* family;
    int weight;
  };
  static constexpr Face faces[] = {{"Inter-Regular.ttf", "Inter", 400},
                                   {"Inter-SemiBold.ttf", "Inter", 600},
                                   {"Inter-Bold.ttf", "Inter", 700},
                                   {"promptfont.ttf", "promptfont", 400}};
  for (const Face& face : faces)
    if (!ui::load_font_face(folder + "/" + face.file, face.family, ui::FontStyle::normal, face.weight)) return false;
  return true;
}

// Parts the layer draws for selects and scrollbars are not compared, nor is
// anything inside a select (its options live in the drop-down).
bool is_widget_part(std::string_view tag) {
  static constexpr std::string_view parts[] = {"selectvalue", "selectarrow",    "selectbox",      "scrollbarvertical",
                                               "scrollbarhorizontal", "slidertrack", "sliderbar", "sliderarrowdec",
                                               "sliderarrowinc"};
  for (std::string_view part : parts)
    if (tag == part) return true;
  return false;
}

// The keys of an element's element children: "tag#id", with "[n]" (from 1)
// when siblings share it.
std::vector<std::string> child_keys(const ui::Element& parent, const std::string& prefix) {
  std::vector<std::string> bases;
  std::map<std::string, int> totals;
  for (const auto& child : parent.children()) {
    if (child->is_text()) continue;
    std::string base = child->tag_name() + (child->id().empty() ? "" : "#" + child->id());
    ++totals[base];
    bases.push_back(base);
  }
  std::map<std::string, int> seen;
  std::vector<std::string> keys;
  for (const std::string& base : bases) {
    std::string key = prefix + "/" + base;
    if (totals[base] > 1) key += "[" + std::to_string(++seen[base]) + "]";
    keys.push_back(key);
  }
  return keys;
}

void json_string(std::string& out, std::string_view text) {
  out += '"';
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\', out += char(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += char(c);
    }
  }
  out += '"';
}

struct Dump {
  std::string boxes;  // the printed lines
  std::string tree;   // JSON
};

// Walks the document in order. Text nodes go into the tree; elements under
// display: none and widget parts are left out of both.
// A picture's src goes out resolved, so the converter finds the file.
void walk(const ui::Element& element, const std::string& key, const std::string& url, Dump& dump) {
  char line[160];
  ui::Vector2f offset = element.absolute_offset();
  ui::Vector2f size = element.border_box_size();
  std::snprintf(line, sizeof line, " %.3f %.3f %.3f %.3f\n", offset.x, offset.y, size.x, size.y);
  // A br is a forced break, not a box.
  if (element.tag_name() != "br") dump.boxes += key + line;

  dump.tree += "{\"key\":";
  json_string(dump.tree, key);
  dump.tree += ",\"tag\":";
  json_string(dump.tree, element.tag_name());
  dump.tree += ",\"attributes\":[";
  bool first = true;
  for (const auto& [name, value] : element.attributes()) {
    if (!first) dump.tree += ',';
    first = false;
    dump.tree += '[';
    json_string(dump.tree, name);
    dump.tree += ',';
    json_string(dump.tree, element.tag_name() == "img" && name == "src" ? ui::resolve_url(url, value) : value);
    dump.tree += ']';
  }
  dump.tree += "],\"children\":[";
  first = true;
  if (element.tag_name() != "select") {
    std::vector<std::string> keys = child_keys(element, key);
    size_t next_key = 0;
    for (const auto& child : element.children()) {
      if (child->is_text()) {
        if (!first) dump.tree += ',';
        first = false;
        dump.tree += "{\"text\":";
        json_string(dump.tree, child->text());
        dump.tree += '}';
        continue;
      }
      const std::string& child_key = keys[next_key++];
      if (child->computed().display == ui::style::Display::none || is_widget_part(child->tag_name())) continue;
      if (!first) dump.tree += ',';
      first = false;
      walk(*child, child_key, url, dump);
    }
  }
  dump.tree += "]}";
}

// The texts of the head's sheets in order, as the cascade takes them.
std::vector<std::string> sheet_texts(std::string_view rml, const std::string& url) {
  std::vector<std::string> sheets;
  std::unique_ptr<ui::Element> fragment = ui::rml::parse(rml, url);
  std::vector<const ui::Element*> level{fragment.get()};
  const ui::Element* head = nullptr;
  for (int depth = 0; depth < 2 && head == nullptr; ++depth) {
    std::vector<const ui::Element*> next;
    for (const ui::Element* parent : level)
      for (const auto& child : parent->children()) {
        if (child->tag_name() == "head" && head == nullptr) head = child.get();
        next.push_back(child.get());
      }
    level = next;
  }
  if (head == nullptr) return sheets;
  for (const auto& child : head->children()) {
    if (child->tag_name() == "style") {
      std::string text;
      for (const auto& node : child->children()) text += node->text();
      sheets.push_back(text);
    } else if (child->tag_name() == "link" && child->attribute("type") == "text/rcss") {
      std::string text;
      if (ui::file_interface()->load_file(ui::resolve_url(url, child->attribute("href")), text)) sheets.push_back(text);
    }
  }
  return sheets;
}

std::string_view unwrap_inner(std::string_view file) {
  constexpr std::string_view open = "<inner>", close = "</inner>";
  size_t begin = file.find(open), end = file.rfind(close);
  if (begin == std::string_view::npos || end == std::string_view::npos || end < begin + open.size())
    fail("an --inner file holds its fragment inside <inner>...</inner>");
  return file.substr(begin + open.size(), end - begin - open.size());
}

int run(const Options& options) {
  std::string rml;
  std::string url = options.source;
  if (options.source == "@hud_editor") {
    rml = frontend::hud_editor_rml();
    url = "hud_editor.rml";
  } else if (!ui::file_interface()->load_file(options.source, rml)) {
    fail("cannot read " + options.source);
  }
  if (!load_fonts(options.fonts)) fail("cannot load the fonts in " + options.fonts);
  ui::Context* context = ui::create_context("layout_dump", {options.width, options.height});
  context->set_density_independent_pixel_ratio(options.ratio);
  ui::Document* document = context->load_document_from_memory(rml, url);
  if (document == nullptr) fail("no document formed from " + options.source);
  document->show();

  std::string scrolls;
  for (const Edit& edit : options.edits) {
    ui::Element* element = document->element_by_id(edit.id);
    if (element == nullptr) fail("no element #" + edit.id);
    if (edit.kind == Edit::inner) {
      std::string fragment;
      if (!ui::file_interface()->load_file(edit.value, fragment)) fail("cannot read " + edit.value);
      element->set_inner_rml(unwrap_inner(fragment));
    } else if (edit.kind == Edit::add_class) {
      element->set_class(edit.value, true);
    }
  }
  context->update();
  for (const Edit& edit : options.edits) {
    if (edit.kind != Edit::scroll) continue;
    ui::Element* element = document->element_by_id(edit.id);
    element->set_scroll_top(std::strtof(edit.value.c_str(), nullptr));
    if (!scrolls.empty()) scrolls += ',';
    scrolls += '[';
    json_string(scrolls, edit.id);
    scrolls += ',' + edit.value + ']';
  }
  context->update();

  Dump dump;
  walk(*document, "body", url, dump);
  std::fputs(dump.boxes.c_str(), stdout);

  if (!options.document_out.empty()) {
    std::string json = "{\"size\":[" + std::to_string(options.width) + "," + std::to_string(options.height) + "],";
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%g", double(options.ratio));
    json += "\"ratio\":" + std::string(ratio) + ",\"sheets\":[";
    bool first = true;
    for (const std::string& sheet : sheet_texts(rml, url)) {
      if (!first) json += ',';
      first = false;
      json_string(json, sheet);
    }
    json += "],\"scroll\":[" + scrolls + "],\"body\":" + dump.tree + "}\n";
    std::ofstream out(options.document_out, std::ios::binary);
    out << json;
    if (!out) fail("cannot write " + options.document_out);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options = parse_options(argc, argv);
  ui::StdioFileInterface files;
  StderrSystem system;
  NullRender render;
  ui::set_file_interface(&files);
  ui::set_system_interface(&system);
  ui::set_render_interface(&render);
  if (!ui::initialise()) fail("the layer does not initialise");
  int status = run(options);
  ui::shutdown();
  return status;
}
