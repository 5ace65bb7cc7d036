// The menu's construction, its screens and the moves between them, the
// title, and the texts the builders share.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "menu_fixture.h"
#include "temp_folder.h"
#include "ui/context.h"
#include "ui/dom/document.h"
#include "ui/dom/element.h"

namespace vantrel::frontend::test {
namespace {

namespace fs = std::filesystem;

// Each case constructs a menu and checks it at once, with no page loaded and no update run, so the
// values seen are the constructor's own.
TEST(MenuConstruction, ReadsTheGameConfiguration) {
  korvo::test::TempFolder folder;
  korvo::test::write_text(folder / "game.toml",
                          "[game]\nid = \"skim\"\ntitle = \"Skim Race\"\nregion = \"NTSC-U\"\nproduct = \"T-1\"\n"
                          "[disc]\nsha1_1st_read = \"0123\"\n"
                          "[binary]\npath = \"1ST_READ.BIN\"\nload_address = 0x8C010000\nentry = 0x8C010000\n");
  korvo::test::write_text(folder / "broken.toml", "[game\n");
  Settings settings;
  // The test writes no conf folder or settings.ini. The load matters for its path, since the menu
  // is expected to take settings_dir from the folder of the file the settings were loaded from.
  settings.load(folder / "conf" / "settings.ini");
  struct Case {
    const char* name;
    // An empty path stands for no file found and has its own error text; a path to a file that
    // does not exist gives "cannot open" and that path.
    fs::path config;
    int mode;
    bool loaded;
    std::string error;
  };
  const Case cases[] = {
      {"loaded", folder / "game.toml", 0, true, ""},
      {"in game", folder / "game.toml", 1, true, ""},
      {"none found", "", 0, false, "the game's configuration file was not found next to the executable"},
      {"missing", folder / "none.toml", 0, false, "cannot open " + (folder / "none.toml").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuUi menu({&settings, nullptr, c.config, folder.path(), "about"}, c.mode, {});
    EXPECT_EQ(menu.config_loaded, c.loaded);
    EXPECT_EQ(menu.config_error, c.error);
    // Mode 1 is the in-game menu, which starts with its panel open; mode 0 starts on the launcher
    // screen with the panel closed.
    EXPECT_EQ(menu.panel_open, c.mode == 1);
    EXPECT_EQ(menu.settings_dir, folder / "conf");
    EXPECT_TRUE(menu.dirty && menu.redraw && menu.focus_default);
    EXPECT_EQ(menu.edit_device, 1);
    if (c.loaded) {
      EXPECT_EQ(menu.game_config.title, "Skim Race");
      EXPECT_EQ(menu.game_config.region, "NTSC-U");
      EXPECT_EQ(menu.game_config.product, "T-1");
      EXPECT_EQ(menu.game_config.sha1_1st_read, "0123");
    }
  }
  MenuUi broken({&settings, nullptr, folder / "broken.toml", folder.path(), ""}, 0, {});
  EXPECT_FALSE(broken.config_loaded);
  // rfind with position 0 matches only at the start, so this checks the path and ": " in front and
  // leaves the wording of the parse error open.
  EXPECT_EQ(broken.config_error.rfind((folder / "broken.toml").string() + ": ", 0), 0u) << broken.config_error;
}

// The title comes from the first source that has one: the port if its title is neither null nor
// empty, then the configuration if it loaded and its title is not empty, then the fixed name
// "vantrel".
TEST(MenuConstruction, GameTitle) {
  Settings settings;
  PortDescriptor port{};
  struct Case {
    const char* name;
    const char* port_title;  // "-" for no port
    bool loaded;
    const char* config_title;
    const char* expected;
  };
  const Case cases[] = {
      {"the port's", "Port Title", true, "Config Title", "Port Title"},
      {"an empty port title", "", true, "Config Title", "Config Title"},
      {"a null port title", nullptr, true, "Config Title", "Config Title"},
      {"no port", "-", true, "Config Title", "Config Title"},
      {"a configuration that did not load", "-", false, "Config Title", "vantrel"},
      {"an empty configuration title", "-", true, "", "vantrel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The null check has to come first, because building a std::string from a null pointer is
    // undefined. A null title still means there is a port; only "-" means none.
    bool has_port = c.port_title == nullptr || std::string(c.port_title) != "-";
    port.title = c.port_title;
    MenuUi menu({&settings, has_port ? &port : nullptr, "", "", ""}, 0, {});
    // The menu got an empty configuration path, so the outcome of loading is set by hand here and
    // no file is needed.
    menu.config_loaded = c.loaded;
    menu.game_config.title = c.config_title;
    EXPECT_EQ(menu.game_title(), c.expected);
  }
}

class MenuScreens : public LauncherMenu {
 protected:
  void SetUp() override {
    LauncherMenu::SetUp();
    make_menu();
  }
};

// A name that begins with "settings" opens the panel, and the part after the slash picks the tab
// by exact match: "settings/sound" gives index 3. An empty or unknown part, or one in the wrong
// case, keeps the tab, so "settings/Sound" stays on 1. Without a slash, as in "settingsX", the tab
// goes back to 0. Other names lead to the launcher in mode 0 and leave the panel alone in mode 1.
TEST_F(MenuScreens, ShowScreen) {
  struct Case {
    int mode;
    bool panel_before;
    int tab_before;
    const char* screen;
    bool panel_after;
    int tab_after;
    const char* name_after;
  };
  const Case cases[] = {
      {0, false, 3, "settings", true, 0, "settings/general"},
      {0, false, 0, "settings/sound", true, 3, "settings/sound"},
      {0, false, 2, "settings/", true, 2, "settings/graphics"},
      {0, false, 4, "settings/unknown", true, 4, "settings/mods"},
      {0, false, 1, "settings/Sound", true, 1, "settings/controls"},
      {0, false, 2, "settingsX", true, 0, "settings/general"},
      {0, true, 2, "launcher", false, 2, "launcher"},
      {0, true, 2, "setting", false, 2, "launcher"},
      {0, true, 2, "", false, 2, "launcher"},
      {1, true, 3, "launcher", true, 3, "settings/sound"},
      {1, true, 3, "settings/mods", true, 4, "settings/mods"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.screen) + " in mode " + std::to_string(c.mode));
    menu_->mode = c.mode;
    menu_->panel_open = c.panel_before;
    menu_->tab = c.tab_before;
    menu_->modal_open = true;
    // Both flags are cleared first, so finding them set afterwards can only be the work of
    // show_screen.
    menu_->dirty = menu_->focus_default = false;
    menu_->show_screen(c.screen);
    EXPECT_FALSE(menu_->modal_open);
    EXPECT_EQ(menu_->panel_open, c.panel_after);
    EXPECT_EQ(menu_->tab, c.tab_after);
    EXPECT_EQ(menu_->screen_name(), c.name_after);
    // In game there is no launcher to go to, so a name outside the settings closes the modal but
    // asks for no rebuild and no new focus.
    bool changed = c.mode == 0 || std::string(c.screen).starts_with("settings");
    EXPECT_EQ(menu_->dirty, changed);
    EXPECT_EQ(menu_->focus_default, changed);
  }
}

TEST_F(MenuScreens, ThePanelRemembersTheLaunchersFocus) {
  // The launcher's items exist only once update has built the page, so this must run before one of
  // them can take the focus.
  menu_->update();
  ASSERT_TRUE(menu_->element("l-mods")->focus(true));
  menu_->open_panel("controls");
  EXPECT_EQ(menu_->launcher_focus, "l-mods");
  EXPECT_EQ(menu_->tab, 1);
  menu_->update();
  // Opening it again from the panel does not take the panel's focus.
  menu_->element("l-quit")->focus(true);
  menu_->open_panel("sound");
  EXPECT_EQ(menu_->launcher_focus, "l-mods");
  EXPECT_EQ(menu_->tab, 3);
  menu_->close_panel();
  EXPECT_FALSE(menu_->panel_open);
  // close_panel only records which item should get the focus; the focus itself moves in the next
  // update, once the launcher's items are back.
  EXPECT_EQ(menu_->focus_request, "l-mods");
  menu_->update();
  EXPECT_EQ(menu_->focus_id(), "l-mods");
}

TEST_F(MenuScreens, ClosingWithNothingRememberedFocusesStart) {
  // Nothing has focus before the first rebuild: the document itself.
  menu_->open_panel("general");
  // The document has no id, so there is nothing to remember, and closing falls back to l-start.
  EXPECT_EQ(menu_->launcher_focus, "");
  menu_->close_panel();
  EXPECT_EQ(menu_->focus_request, "l-start");
}

// The controls tab starts afresh when the panel goes from closed to open, and on every opening in
// mode 1, where the panel is open already. Only the launcher's panel, opened again while open,
// keeps the profile, the loaded bindings and a running capture.
TEST_F(MenuScreens, OpeningThePanelResetsTheControlsTab) {
  struct Case {
    int mode;
    bool panel_before;
    bool reset;
  };
  for (const Case& c : {Case{0, false, true}, Case{0, true, false}, Case{1, true, true}}) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.panel_before ? ", open" : ", closed"));
    menu_->mode = c.mode;
    menu_->panel_open = c.panel_before;
    menu_->profile_open = 1;
    menu_->bindings_loaded = menu_->capturing = true;
    menu_->open_panel("");
    EXPECT_EQ(menu_->profile_open, c.reset ? 0 : 1);
    EXPECT_EQ(menu_->bindings_loaded, !c.reset);
    EXPECT_EQ(menu_->capturing, !c.reset);
    EXPECT_TRUE(menu_->panel_open);
  }
}

// A confirm modal belongs to the panel and goes away with it, while a plain one stays open over
// the launcher.
TEST_F(MenuScreens, CloseWithAModal) {
  for (bool confirm : {true, false}) {
    SCOPED_TRACE(confirm ? "confirm" : "plain");
    menu_->panel_open = true;
    menu_->modal_open = true;
    menu_->modal.confirm = confirm;
    menu_->close_panel();
    EXPECT_FALSE(menu_->panel_open);
    EXPECT_EQ(menu_->modal_open, !confirm);
    EXPECT_TRUE(menu_->dirty);
  }
}

// In game close_panel drops the confirm modal and calls the close hook, but leaves panel_open set:
// hiding the menu is up to the host.
TEST_F(MenuScreens, InGameClosingIsTheHosts) {
  int closed = 0;
  make_menu(1);
  menu_->hooks.close = [&] { ++closed; };
  menu_->modal_open = true;
  menu_->modal.confirm = true;
  menu_->close_panel();
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(menu_->panel_open);
  EXPECT_FALSE(menu_->modal_open);
  menu_->hooks.close = nullptr;
  menu_->close_panel();  // an empty slot is skipped
  EXPECT_TRUE(menu_->panel_open);
  // No launcher item is asked to take the focus, unlike closing in mode 0, which would request
  // l-start here.
  EXPECT_EQ(menu_->focus_request, "");
}

TEST_F(MenuScreens, ShowAndLookups) {
  menu_->redraw = false;
  menu_->show(false);
  EXPECT_FALSE(menu_->document->is_visible());
  EXPECT_TRUE(menu_->redraw);
  menu_->show(true);
  EXPECT_TRUE(menu_->document->is_visible());
  EXPECT_EQ(menu_->context->focus_element(), menu_->document);  // automatic focus: the document
  EXPECT_EQ(menu_->focus_id(), "");
  EXPECT_NE(menu_->element("page"), nullptr);
  EXPECT_EQ(menu_->element("nothing"), nullptr);

  // load_page is not called on this menu, so it has no document, and each call below has to cope
  // with that.
  MenuUi no_page({&settings_, nullptr, "", exe_.path(), ""}, 0, {});
  no_page.show(true);  // nothing to show, nothing happens
  EXPECT_EQ(no_page.element("page"), nullptr);
  EXPECT_EQ(no_page.focus_id(), "");
  no_page.render();
  // The constructor leaves dirty set, so this shows that render clears it even without a page.
  EXPECT_FALSE(no_page.dirty);
}

// The order counts as well as the names: a tab's index is its place in this list, which the
// numbers in the ShowScreen table rely on, and the screens are the launcher followed by
// "settings/" with each tab in the same order.
TEST(MenuScreenNames, ListsAndTabs) {
  EXPECT_EQ(tab_names(), (std::vector<std::string>{"general", "controls", "graphics", "sound", "mods"}));
  EXPECT_EQ(launcher_screens(), (std::vector<std::string>{"launcher", "settings/general", "settings/controls",
                                                          "settings/graphics", "settings/sound", "settings/mods"}));
}

// The destructor waits for a disc check still running and leaves no
// listener behind on the document, which outlives the menu.
TEST_F(MenuScreens, DestructionWaitsAndStopsListening) {
  // It is atomic because the worker thread writes it and the test thread reads it.
  std::atomic<bool> finished = false;
  menu_->verifying = true;
  menu_->verify_task = std::async(std::launch::async, [&] {
    // The delay keeps the check running while the menu is destroyed; without it the task could end
    // first and the wait would go untested.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    finished = true;
    return DiscCheck{};
  });
  // The pointer is taken before the reset, as the menu can no longer be asked for it afterwards.
  ui::Document* document = menu_->document;
  menu_.reset();
  EXPECT_TRUE(finished);
  // Under AddressSanitizer a listener left on the document is a use after free.
  ui::Element* page = document->element_by_id("page");
  for (const char* type : {"click", "keydown", "focus", "mouseover"}) page->dispatch_event(type, {}, true);
}

// Escaping is not idempotent: text that is already escaped is escaped again, so it must be applied
// just once. Apostrophes, line breaks and bytes that are not valid UTF-8 pass through unchanged.
TEST(RmlText, EscapeRml) {
  struct Case {
    std::string text, escaped;
  };
  const Case cases[] = {
      {"", ""},
      {"plain", "plain"},
      {R"(a "b" <c> & d)", "a &quot;b&quot; &lt;c&gt; &amp; d"},
      {"&amp;", "&amp;amp;"},
      {"caf\xC3\xA9 \xFF\xFE ' \n", "caf\xC3\xA9 \xFF\xFE ' \n"},
  };
  for (const Case& c : cases) EXPECT_EQ(escape_rml(c.text), c.escaped) << c.text;
}

// The two results differ in purpose: the display text keeps backslashes, while the address turns
// them into slashes. In the invalid case \xC3 opens a two-byte sequence that "(" cannot complete,
// so \xC3 alone becomes U+FFFD and "(" is kept.
TEST(RmlText, Paths) {
  struct Case {
    std::string path, utf8, url;
  };
  const Case cases[] = {
      {"/games/Skim Race/launcher.rml", "/games/Skim Race/launcher.rml", "/games/Skim Race/launcher.rml"},
      {"/a:b|c/x", "/a:b|c/x", "/a:b|c/x"},
      {"dir\\sub\\file", "dir\\sub\\file", "dir/sub/file"},
      {"/caf\xC3\xA9", "/caf\xC3\xA9", "/caf\xC3\xA9"},
      // Display texts show U+FFFD for bytes that are no UTF-8; the address
      // keeps them, so it still names the file.
      {"/bad\xFF/x\xC3(", "/bad\uFFFD/x\uFFFD(", "/bad\xFF/x\xC3("},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(path_to_utf8(c.path), c.utf8) << c.path;
    EXPECT_EQ(path_to_url(c.path), c.url) << c.path;
  }
}

// hint_span puts its text in as it stands, so "<b>" stays markup; text that should show literally
// has to go through escape_rml first.
TEST(RmlText, Spans) {
  EXPECT_EQ(hint_span("Select <b>"), "<span class=\"hint-text\">Select <b></span>");
  EXPECT_EQ(glyph_span("\u242E"), "<span class=\"glyph\">\u242E</span>");
}

}  // namespace
}  // namespace vantrel::frontend::test
