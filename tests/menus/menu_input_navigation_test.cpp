// Arrow keys move the focus to the geometric neighbour inside the container
// that holds it, with the fall-backs between tab strip, rows and footer.
#include "menu_input_support.h"

namespace vantrel::frontend::test {
namespace {

struct MoveCase {
  const char* from;
  SDL_Keycode key;
  const char* to;  // where the focus is afterwards
};

TEST_F(MenuTest, ArrowsMoveTheFocusToTheNeighbourInTheirDirection) {
  const MoveCase cases[] = {
      // The launcher's menu: a column with #l-change after it; ends stop.
      {"l-start", SDLK_DOWN, "l-controls"},
      {"l-controls", SDLK_UP, "l-start"},
      {"l-start", SDLK_UP, "l-start"},
      {"l-quit", SDLK_DOWN, "l-change"},
      {"l-change", SDLK_UP, "l-quit"},
      {"l-change", SDLK_DOWN, "l-change"},
      {"l-settings", SDLK_LEFT, "l-settings"},
      {"l-settings", SDLK_RIGHT, "l-settings"},
      // The tab strip: along it, down into the rows, never up.
      {"tab-general", SDLK_RIGHT, "tab-controls"},
      {"tab-mods", SDLK_RIGHT, "p-quit"},
      {"p-close", SDLK_RIGHT, "p-close"},
      {"tab-graphics", SDLK_LEFT, "tab-controls"},
      {"tab-sound", SDLK_UP, "tab-sound"},
      {"tab-sound", SDLK_DOWN, "o-fps-auto"},
      // Rows: the selected choice of the next row beats a nearer one, a
      // band of 6 px counts as one row, the one most in line wins.
      {"o-fps-60", SDLK_DOWN, "o-fit-stretch"},
      {"o-fps-auto", SDLK_DOWN, "o-fit-stretch"},
      {"o-fit-crop", SDLK_UP, "o-fps-auto"},
      {"o-fit-letterbox", SDLK_DOWN, "o-volume"},
      {"o-volume", SDLK_DOWN, "r-b"},
      {"r-b", SDLK_UP, "o-volume"},
      {"r-a", SDLK_DOWN, "btn-apply"},
      {"o-fps-120", SDLK_UP, "tab-graphics"},
      // Choices of one row: left and right within it only.
      {"o-fit-crop", SDLK_RIGHT, "o-fit-letterbox"},
      {"o-fit-letterbox", SDLK_LEFT, "o-fit-crop"},
      {"o-fit-stretch", SDLK_RIGHT, "o-fit-stretch"},
      {"o-fit-crop", SDLK_LEFT, "o-fit-crop"},
      // The footer: up into the rows, in line first; nothing below.
      {"btn-apply", SDLK_UP, "o-volume"},
      {"btn-apply", SDLK_DOWN, "btn-apply"},
      {"btn-apply", SDLK_LEFT, "btn-apply"},
      // Outside every container: down to the footer, up to the tab.
      {"stray", SDLK_DOWN, "btn-apply"},
      {"stray", SDLK_UP, "tab-graphics"},
      {"stray", SDLK_LEFT, "stray"},
  };
  make_menu();
  menu->panel_open = true;
  menu->tab = 2;
  for (const MoveCase& c : cases) {
    focus(c.from);
    EXPECT_TRUE(menu->handle(key_down(c.key)));
    EXPECT_EQ(focused(), c.to) << c.from << " key " << c.key;
  }
}

TEST_F(MenuTest, TheModalTakesOnlyLeftAndRightAmongItsButtons) {
  const MoveCase cases[] = {
      {"modal-quit", SDLK_RIGHT, "modal-cancel"},
      {"modal-cancel", SDLK_LEFT, "modal-quit"},
      {"modal-cancel", SDLK_RIGHT, "modal-cancel"},
      {"modal-quit", SDLK_UP, "modal-quit"},
      {"modal-quit", SDLK_DOWN, "modal-quit"},
      // Focus left behind the dialog moves only onto its buttons.
      {"p-close", SDLK_LEFT, "modal-cancel"},
      {"tab-general", SDLK_DOWN, "tab-general"},
  };
  make_menu();
  menu->panel_open = true;
  menu->modal_open = true;
  for (const MoveCase& c : cases) {
    focus(c.from);
    menu->handle(key_down(c.key));
    EXPECT_EQ(focused(), c.to) << c.from << " key " << c.key;
  }
}

TEST_F(MenuTest, AFocusMoveRecordsTheIdAndAsksForARedrawWithoutARebuild) {
  make_menu();
  focus("l-start");
  menu->redraw = false;
  menu->handle(key_down(SDLK_DOWN));
  EXPECT_EQ(menu->last_focus, "l-controls");
  EXPECT_TRUE(menu->redraw);
  EXPECT_FALSE(menu->dirty);
  EXPECT_TRUE(by_id("l-controls")->is_focus_visible());
}

TEST_F(MenuTest, AnArrowWithNothingFocusedFocusesTheRememberedOrTheFirstElement) {
  make_menu();
  menu->handle(key_down(SDLK_DOWN));
  EXPECT_EQ(focused(), "l-start");  // the first .focusable of the page
  document->focus();
  menu->panel_open = true;
  menu->last_focus = "";
  menu->handle(key_down(SDLK_DOWN));
  EXPECT_EQ(focused(), "document") << "the fixed page has no #panel: nothing matches";
  document->focus();
  menu->last_focus = "o-fit-crop";
  menu->handle(key_down(SDLK_UP));
  EXPECT_EQ(focused(), "o-fit-crop");
  document->focus();
  menu->last_focus = "gone";
  menu->panel_open = false;
  menu->handle(key_down(SDLK_LEFT));
  EXPECT_EQ(focused(), "l-start");
}

TEST_F(MenuTest, PagesWithoutTheirContainersKeepTheFocusWhereItIs) {
  make_menu(0, R"(<rml><head><style>div { display: block; height: 20px; } .focusable { focus: auto; }</style></head>
<body><div id="a" class="focusable"></div><div id="b" class="focusable"></div></body></rml>)");
  menu->panel_open = true;
  for (SDL_Keycode key : {SDLK_UP, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT}) {
    focus("a");
    menu->handle(key_down(key));
    EXPECT_EQ(focused(), "a") << key;
  }
}

struct Rect {
  float left, top, width, height;
};

TEST_F(MenuTest, TheNearestElementWeighsAlignmentAcrossFarAboveDistanceAlong) {
  // From a box at 0..100 x 0..20, pressing Right.
  struct ScoreCase {
    Rect first, second;
    const char* chosen;  // "first", "second" or "none"
  };
  const ScoreCase cases[] = {
      {{500, 0, 50, 20}, {120, 30, 50, 20}, "first"},     // aligned but far beats near but 10 px off
      {{120, 0, 50, 20}, {500, 0, 50, 20}, "first"},      // both aligned: the nearer
      {{300, 0, 50, 20}, {300, 5, 50, 20}, "first"},      // a tie keeps the earlier
      {{-80, 0, 50, 20}, {99, 0, 50, 20}, "second"},      // behind is skipped; 1 px of overlap is not behind
      {{-80, 0, 50, 20}, {98, 0, 50, 20}, "none"},        // 2 px of overlap is behind
      {{100, 3e5, 50, 20}, {100, -3e5, 50, 20}, "none"},  // scores past int are skipped
  };
  for (const ScoreCase& c : cases) {
    auto place = [](const char* id, Rect r) {
      return std::string("<div id=\"") + id + "\" class=\"focusable\" style=\"left: " + std::to_string(r.left) +
             "px; top: " + std::to_string(r.top) + "px; width: " + std::to_string(r.width) +
             "px; height: " + std::to_string(r.height) + "px;\"></div>";
    };
    const std::string rml =
        "<rml><head><style>div { display: block; position: absolute; } .focusable { focus: auto; }</style></head>"
        "<body><div id=\"box\" style=\"left: 0; top: 0; width: 2000px; height: 2000px;\">" +
        place("current", {0, 0, 100, 20}) + place("first", c.first) + place("second", c.second) + "</div></body></rml>";
    ui::Document* page = context->load_document_from_memory(rml, "");
    page->show(ui::ModalFlag::none, ui::FocusFlag::none);
    context->update();
    ui::Element* chosen =
        nearest_focusable(page->element_by_id("box"), page->element_by_id("current"), ui::KeyId::right);
    EXPECT_EQ(chosen == nullptr ? "none" : chosen->id(), c.chosen) << c.first.left << " " << c.second.left;
    page->hide();
  }
  EXPECT_EQ(nearest_focusable(nullptr, nullptr, ui::KeyId::right), nullptr);
}

}  // namespace
}  // namespace vantrel::frontend::test
