// Loading the menu's document: its failures, the port's sheet linked into
// the head, the document's class in game, and a source address that keeps
// folder names as they are.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "menu_fixture.h"
#include "temp_folder.h"
#include "ui/context.h"
#include "ui/dom/document.h"
#include "ui/dom/element.h"

namespace vantrel::frontend::test {
namespace {

namespace fs = std::filesystem;
using korvo::test::write_text;

class LoadPage : public LauncherMenu {
 protected:
  // A menu over the folder; its load_page result and error.
  bool load(std::string& error, ui::Context* context) {
    menu_ = std::make_unique<MenuUi>(MenuUi::Config{&settings_, nullptr, "", exe_.path(), "about"}, 0, MenuUi::Hooks{});
    error.clear();
    return menu_->load_page(context, &error);
  }
  // The pixel at (x, y) of the context drawn through the CPU renderer, as
  // 0xAABBGGRR.
  uint32_t pixel(int x, int y) {
    menu_->update();
    layer_.renderer.begin_frame(1280, 720);
    context_->render();
    return layer_.renderer.target[size_t(y) * 1280 + size_t(x)];
  }
};

TEST_F(LoadPage, Failures) {
  const std::string page = (exe_.frontend() / "launcher.rml").string();
  struct Case {
    const char* name;
    std::function<void()> prepare;
    bool with_context;
    std::string error;
  };
  const Case cases[] = {
      {"missing", [&] { fs::remove(page); }, true, "cannot read " + page},
      {"empty", [&] { write_text(page, ""); }, true, "cannot read " + page},
      {"a folder",
       [&] {
         fs::remove(page);
         fs::create_directory(page);
       },
       true, "cannot read " + page},
      {"no context to load into", [] {}, false, "cannot load " + page},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(page);
    write_text(page, "<rml><head></head><body><div id=\"page\"></div></body></rml>");
    c.prepare();
    std::string error;
    EXPECT_FALSE(load(error, c.with_context ? context_ : nullptr));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(menu_->document, nullptr);
    EXPECT_EQ(menu_->element("page"), nullptr);
  }
}

// The port's sheet is linked last, so it wins over the page's own sheets;
// a page too short to hold a head, or one without "</head>", is loaded as
// it is.
TEST_F(LoadPage, PortSheet) {
  const fs::path page = exe_.frontend() / "launcher.rml";
  const std::string shipped = korvo::test::read_text(page);
  const std::string port_rule = ".band.b0 { background-color: #c83214; }\n";
  struct Case {
    const char* name;
    std::string page;
    const char* port;  // null: no port.rcss
    size_t sheets;
  };
  // A port.rcss of any kind is linked; one that cannot be read is then
  // skipped by the layer with a warning.
  const Case cases[] = {
      {"the shipped page", shipped, nullptr, 3},
      {"the shipped page with a port sheet", shipped, port_rule.c_str(), 4},
      {"a page without a head end", "<rml><body><div id=\"page\"></div></body></rml>", port_rule.c_str(), 0},
      {"six bytes", "<rml/>", port_rule.c_str(), 0},
      {"a port sheet that is a folder", shipped, "", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_text(page, c.page);
    fs::remove_all(exe_.frontend() / "port.rcss");
    if (c.port != nullptr && *c.port != '\0') write_text(exe_.frontend() / "port.rcss", c.port);
    if (c.port != nullptr && *c.port == '\0') fs::create_directory(exe_.frontend() / "port.rcss");
    std::string error;
    if (menu_) menu_->show(false);
    ASSERT_TRUE(load(error, context_)) << error;
    EXPECT_EQ(menu_->document->style_sheets().size(), c.sheets);
    EXPECT_EQ(layer_.log.problems.find("port.rcss") != std::string::npos, c.port != nullptr && *c.port == '\0')
        << layer_.log.problems;
    layer_.log.problems.clear();
  }
}

TEST_F(LoadPage, PortSheetColourShows) {
  std::string error;
  ASSERT_TRUE(load(error, context_)) << error;
  const uint32_t shipped = pixel(10, 10);
  menu_->show(false);
  write_text(exe_.frontend() / "port.rcss", ".band.b0 { background-color: #c83214; }\n");
  ASSERT_TRUE(load(error, context_)) << error;
  EXPECT_EQ(pixel(10, 10), 0xFF1432C8u);
  EXPECT_NE(shipped, 0xFF1432C8u);
  EXPECT_EQ(layer_.log.problems, "");
}

// Folder names may hold ':' and '|' on this system: the document's address
// is the plain path, so the page's sheets, the port's and the art resolve.
TEST_F(LoadPage, FolderNamesAreKept) {
  const fs::path odd = exe_.path() / "C|:dir";
  fs::create_directories(odd);
  fs::rename(exe_.frontend(), odd / "frontend");
  write_text(odd / "frontend" / "port.rcss", ".band.b0 { background-color: #c83214; }\n");
  fs::copy_file(fs::path(KORVO_FRONTEND_BUILD) / "art.png", odd / "frontend" / "art.png");
  menu_ = std::make_unique<MenuUi>(MenuUi::Config{&settings_, nullptr, "", odd, ""}, 0, MenuUi::Hooks{});
  std::string error;
  ASSERT_TRUE(menu_->load_page(context_, &error)) << error;
  EXPECT_EQ(menu_->document->source_url(), (odd / "frontend" / "launcher.rml").string());
  EXPECT_EQ(menu_->document->style_sheets().size(), 4u);
  EXPECT_EQ(pixel(10, 10), 0xFF1432C8u);
  ASSERT_NE(menu_->element("art"), nullptr);
  EXPECT_GT(menu_->element("art")->border_box_size().x, 0.0f);
  EXPECT_EQ(layer_.log.problems, "");
}

TEST_F(LoadPage, ShownWithoutFocusAndListening) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    make_menu(mode);
    EXPECT_TRUE(menu_->document->is_visible());
    EXPECT_EQ(menu_->document->is_class_set("ingame"), mode == 1);
    EXPECT_TRUE(menu_->dirty);
    EXPECT_EQ(menu_->focus_id(), "");
  }
}

}  // namespace
}  // namespace vantrel::frontend::test
