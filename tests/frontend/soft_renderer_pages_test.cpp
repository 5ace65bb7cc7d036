// The HUD editor's page and the launcher's start page drawn through the
// overlay's rasteriser at the two sizes the port runs at, laid over an
// opaque dark frame and compared exactly with the reviewed pictures in
// tests/frontend/data/. KORVO_WRITE_REFERENCE=1 rewrites them (look at them
// before committing them).
//
// The pages' contents are the fixed snapshots the layout cases hold
// (tests/ui/layout_cases/hud and launcher); the HUD outlines there are
// context pixels at 1280x720 and are scaled with the frame here, as the
// editor would write them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/composite_over.h"
#include "frontend/fonts.h"
#include "frontend/hud_editor_page.h"
#include "frontend/soft_renderer.h"
#include "menus/problem_log.h"
#include "render/png/png.h"
#include "ui/context.h"
#include "ui/dom/document.h"
#include "ui/dom/element.h"
#include "ui/interfaces.h"
#include "ui/ui.h"
#include "menus/reviewed_picture.h"

namespace vantrel::frontend {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& file) {
  std::string text;
  EXPECT_TRUE(ui::file_interface()->load_file(file.string(), text)) << file;
  return text;
}

// A layout case's fragment, written inside <inner>...</inner>.
std::string fragment(const std::string& name) {
  std::string file = read_text(fs::path(KORVO_LAYOUT_CASES) / name);
  constexpr std::string_view open = "<inner>", close = "</inner>";
  size_t begin = file.find(open), end = file.rfind(close);
  EXPECT_TRUE(begin != std::string::npos && end != std::string::npos) << name;
  if (begin == std::string::npos || end == std::string::npos) return {};
  return file.substr(begin + open.size(), end - begin - open.size());
}

// Every "<n>px" of the fragment times `scale`, rounded.
std::string scaled_pixels(std::string_view text, double scale) {
  std::string out;
  size_t done = 0;
  for (size_t px = text.find("px"); px != std::string_view::npos; px = text.find("px", px + 2)) {
    size_t digits = px;
    while (digits > done && text[digits - 1] >= '0' && text[digits - 1] <= '9') --digits;
    if (digits == px) continue;
    out.append(text.substr(done, digits - done));
    out += std::to_string(std::lround(std::stod(std::string(text.substr(digits, px - digits))) * scale));
    done = px;
  }
  out.append(text.substr(done));
  return out;
}

enum class Page { hud_editor, launcher };

struct Case {
  Page page;
  uint32_t width, height;
  const char* picture;
};

// The page shown in `context`, its snapshot filled in; null when it does
// not load.
ui::Document* load_page(ui::Context& context, Page page, double scale) {
  if (page == Page::launcher) {
    std::string url = (fs::path(KORVO_FRONTEND_ASSETS) / "launcher.rml").string();
    ui::Document* document = context.load_document_from_memory(read_text(url), url);
    if (document == nullptr || document->element_by_id("page") == nullptr) return nullptr;
    document->element_by_id("page")->set_inner_rml(fragment("launcher/start.rml"));
    return document;
  }
  ui::Document* document = context.load_document_from_memory(hud_editor_rml(), "hud_editor.rml");
  if (document == nullptr) return nullptr;
  const std::pair<const char*, std::string> inner[] = {
      {"boxes", scaled_pixels(fragment("hud/boxes.rml"), scale)},
      {"pausebadge", fragment("hud/pausebadge.rml")},
      {"legend", fragment("hud/legend.rml")},
      {"counts", fragment("hud/counts.rml")},
      {"status", fragment("hud/status.rml")},
  };
  for (const auto& [id, rml] : inner) {
    ui::Element* element = document->element_by_id(id);
    if (element == nullptr) return nullptr;
    element->set_inner_rml(rml);
  }
  return document;
}

// The page drawn at the case's size and laid over the dark frame.
std::vector<uint32_t> draw(const Case& c, std::string& problems) {
  ui::StdioFileInterface files;
  test::ProblemLog log;
  SoftRenderer renderer;
  ui::set_file_interface(&files);
  ui::set_system_interface(&log);
  ui::set_render_interface(&renderer);
  std::vector<uint32_t> frame(size_t{c.width} * c.height, 0xFF241C18u);  // opaque, a dark slate
  EXPECT_TRUE(ui::initialise());
  std::string error;
  bool fonts = load_fonts(fs::path(KORVO_FONT_DIR).parent_path().parent_path(), error);
  EXPECT_TRUE(fonts) << error;
  double scale = c.height / 720.0;
  ui::Context* context = ui::create_context("pages", {int(c.width), int(c.height)});
  ui::Document* document = nullptr;
  if (fonts && context != nullptr) {
    context->set_density_independent_pixel_ratio(float(scale));
    document = load_page(*context, c.page, scale);
  }
  EXPECT_NE(document, nullptr);
  if (document != nullptr) {
    document->show();
    context->update();
    renderer.begin_frame(c.width, c.height);
    context->render();
    EXPECT_EQ(renderer.target.size(), frame.size());
    if (renderer.target.size() == frame.size())
      composite_over(frame.data(), c.width, c.height, renderer.target.data(), c.width, c.height, 0, 0);
  }
  ui::shutdown();
  problems = log.problems;
  return frame;
}

TEST(SoftRendererPages, MatchTheReviewedPictures) {
  const Case cases[] = {
      {Page::hud_editor, 1280, 720, "soft_renderer_hud_editor_1280x720.png"},
      {Page::hud_editor, 1920, 1080, "soft_renderer_hud_editor_1920x1080.png"},
      {Page::launcher, 1280, 720, "soft_renderer_launcher_1280x720.png"},
      {Page::launcher, 1920, 1080, "soft_renderer_launcher_1920x1080.png"},
  };
  const char* data = std::getenv("KORVO_TEST_DATA");
  ASSERT_NE(data, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    std::string problems;
    std::vector<uint32_t> pixels = draw(c, problems);
    EXPECT_EQ(problems, "");
    ASSERT_NO_FATAL_FAILURE(test::match_reviewed_picture(fs::path(data) / "data" / c.picture, pixels,
                                                         c.width, c.height));
  }
}

}  // namespace
}  // namespace vantrel::frontend
