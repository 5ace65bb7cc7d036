// The render step: what it sets and rebuilds, and where it puts the focus,
// by the first rule that gives an element: the one-shot request, the view's
// default, the id that had focus before, the first focusable element.
#include <gtest/gtest.h>

#include <string>

#include "menu_fixture.h"
#include "ui/context.h"
#include "ui/dom/document.h"
#include "ui/dom/element.h"

namespace vantrel::frontend::test {
namespace {

class MenuRender : public LauncherMenu {
 protected:
  void SetUp() override {
    LauncherMenu::SetUp();
    make_menu();
  }
  // Rebuilt with the focus rules' inputs as given; nothing focused before
  // unless `focused` names an element of the current page ("band": the
  // first band, which has no id; code may focus any shown element).
  std::string rebuild(const std::string& request, bool use_default, const std::string& last,
                      const std::string& focused) {
    if (!focused.empty()) {
      ui::Element* element = focused == "band" ? menu_->element("backdrop")->child(0) : menu_->element(focused);
      EXPECT_NE(element, nullptr) << focused;
      if (element != nullptr) element->focus(true);
    } else if (menu_->context->focus_element() != nullptr) {
      menu_->context->focus_element()->blur();
    }
    menu_->focus_request = request;
    menu_->focus_default = use_default;
    menu_->last_focus = last;
    menu_->dirty = true;
    menu_->update();
    return menu_->focus_id();
  }
};

TEST_F(MenuRender, RebuildsThePageAndMarksItDrawn) {
  EXPECT_TRUE(menu_->dirty);
  menu_->redraw = false;
  menu_->update();
  EXPECT_FALSE(menu_->dirty);
  EXPECT_TRUE(menu_->redraw);
  ui::Element* start = menu_->element("l-start");
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(menu_->element("page")->child_count(), 4u);  // backdrop, launcher, version, hints
  menu_->shown_description = "o-fps";
  menu_->panel_open = true;

  // An update without a change rebuilds nothing.
  menu_->redraw = false;
  menu_->dirty = false;
  menu_->update();
  EXPECT_EQ(menu_->element("l-start"), start);
  EXPECT_FALSE(menu_->redraw);

  menu_->dirty = true;
  menu_->update();
  EXPECT_NE(menu_->element("l-start"), start);
  EXPECT_TRUE(menu_->document->is_class_set("panel-open"));
  EXPECT_EQ(menu_->shown_description, "");
  menu_->panel_open = false;
  menu_->render();
  EXPECT_FALSE(menu_->document->is_class_set("panel-open"));
}

TEST_F(MenuRender, FocusRulesInTheirOrder) {
  menu_->update();
  struct Case {
    const char* name;
    const char* request;
    bool use_default;
    const char* last;
    const char* focused;
    const char* expected;
  };
  const Case cases[] = {
      {"the request wins", "l-mods", true, "l-quit", "l-controls", "l-mods"},
      {"then the default", "", true, "l-quit", "l-controls", "l-start"},
      {"a missing request falls to the default", "gone", true, "l-quit", "", "l-start"},
      {"then what had focus", "", false, "l-quit", "l-controls", "l-controls"},
      {"a missing request falls to what had focus", "gone", false, "l-quit", "l-settings", "l-settings"},
      {"nothing focused: the remembered id", "", false, "l-quit", "", "l-quit"},
      {"an element without id counts as none", "", false, "l-mods", "band", "l-mods"},
      {"a remembered id that is gone: the first focusable", "", false, "gone", "", "l-start"},
      {"nothing at all: the first focusable", "", false, "", "", "l-start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rebuild(c.request, c.use_default, c.last, c.focused);
    EXPECT_EQ(menu_->focus_id(), c.expected);
    EXPECT_EQ(menu_->last_focus, c.expected);
    EXPECT_EQ(menu_->focus_request, "");
    EXPECT_FALSE(menu_->focus_default);
    EXPECT_TRUE(menu_->element(c.expected)->is_focus_visible());
  }
}

TEST_F(MenuRender, ARebuildKeepsTheFocusById) {
  menu_->update();
  ui::Element* settings = menu_->element("l-settings");
  ASSERT_TRUE(settings->focus(true));
  menu_->dirty = true;
  menu_->update();
  EXPECT_NE(menu_->element("l-settings"), settings);  // a new element
  EXPECT_EQ(menu_->focus_id(), "l-settings");
  EXPECT_EQ(menu_->last_focus, "l-settings");
  // The page's content changes under it: the start item's verb, the disc line.
  menu_->config_loaded = true;
  menu_->disc_check.status = 1;
  menu_->disc_check.path = "/d/x.gdi";
  menu_->dirty = true;
  menu_->update();
  EXPECT_EQ(menu_->focus_id(), "l-settings");
  EXPECT_NE(menu_->element("l-change"), nullptr);
}

// In game the page holds no launcher page.
TEST_F(MenuRender, InGameThePageHasNoLauncherPage) {
  make_menu(1);
  EXPECT_TRUE(menu_->document->is_class_set("ingame"));
  menu_->update();
  for (const char* id : {"backdrop", "launcher", "l-start", "version", "l-hints"})
    EXPECT_EQ(menu_->element(id), nullptr) << id;
  EXPECT_TRUE(menu_->document->is_class_set("panel-open"));
}

}  // namespace
}  // namespace vantrel::frontend::test
