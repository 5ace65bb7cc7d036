// The panel's frame: tab strip, body, footer with hints, pending line and
// Apply, the modal, stepping tabs and the description pane; and every
// builder's RML read by an independent XML parser.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "panel_fixture.h"
#include "ui/context.h"
#include "ui/dom/element.h"

namespace vantrel::frontend::test {
namespace {

namespace fs = std::filesystem;

// Tests that only call make_menu() compare a builder's string, for which between() cuts out a
// part; tests that call open() look into the live document, which text() reads.
class PanelFrame : public PanelMenu {
 protected:
  // The text content of an element, "missing" without it.
  std::string text(const std::string& id) const {
    ui::Element* element = menu_->element(id);
    if (element == nullptr) return "missing";
    std::string out;
    // Joins the element's own text children; text inside nested elements is left out.
    for (size_t i = 0; i < element->child_count(); ++i)
      if (element->child(i)->is_text()) out += element->child(i)->text();
    return out;
  }
  std::string between(const std::string& rml, const std::string& from, const std::string& to) const {
    // from is included in the result and to is not; an empty from starts at the beginning. When
    // from is absent, the second search runs from 0 just to have a valid start, and the result is
    // "missing" either way.
    size_t start = rml.find(from);
    size_t end = rml.find(to, start == std::string::npos ? 0 : start);
    return start == std::string::npos || end == std::string::npos ? "missing" : rml.substr(start, end - start);
  }
};

TEST_F(PanelFrame, TheTabStrip) {
  make_menu();
  menu_->tab = 2;
  // The panel need not be open: build_panel writes the string from the menu's fields, here with
  // tab 2 as the active one.
  std::string rml = menu_->build_panel();
  EXPECT_EQ(between(rml, "", "<div id=\"pbody\""),
            "<div id=\"shade\"></div><div id=\"panel\"><div id=\"ptabs\">"
            "<div id=\"tab-general\" class=\"ptab focusable\" act=\"tab:0\">General</div>"
            "<div id=\"tab-controls\" class=\"ptab focusable\" act=\"tab:1\">Controls</div>"
            "<div id=\"tab-graphics\" class=\"ptab focusable active\" act=\"tab:2\">Graphics</div>"
            "<div id=\"tab-sound\" class=\"ptab focusable\" act=\"tab:3\">Sound</div>"
            "<div id=\"tab-mods\" class=\"ptab focusable\" act=\"tab:4\">Mods</div>"
            "<div class=\"pspacer\"></div>"
            "<div id=\"p-quit\" class=\"pquit focusable\" act=\"ask-quit\">Quit Game</div>"
            "<div id=\"p-close\" class=\"pclose focusable\" act=\"close\">\u00D7</div></div>");
  // The pane is built empty; describe fills it in the live document.
  EXPECT_NE(rml.find("<div id=\"pdesc\"><div id=\"pdesc-title\"></div><div id=\"pdesc-text\"></div>"
                     "<div id=\"pdesc-note\"></div></div></div><div id=\"pfoot\">"),
            std::string::npos);
}

TEST_F(PanelFrame, TheFooter) {
  struct Case {
    const char* name;
    int tab;
    bool pad;
    bool edit;
    const char* message;
    std::string want;
  };
  const std::string keys =
      "<div id=\"phints\"><span class=\"glyph\">\u242E</span><span class=\"hint-text\">Select</span>"
      "<span class=\"glyph\">\u242F</span><span class=\"hint-text\">Close</span>"
      "<span class=\"key\">Q</span><span class=\"key\">E</span>"
      "<span class=\"hint-text\">Tabs</span></div>";
  const std::string pad =
      "<div id=\"phints\"><span class=\"glyph\">\u21A7</span><span class=\"hint-text\">Select</span>"
      "<span class=\"glyph\">\u21A6</span><span class=\"hint-text\">Close</span>"
      "<span class=\"glyph\">\u2198</span><span class=\"glyph\">\u2199</span>"
      "<span class=\"hint-text\">Tabs</span></div>";
  const std::string apply = "<div id=\"btn-apply\" class=\"button focusable\" act=\"apply\">Apply</div>";
  const std::string attention = "<div id=\"btn-apply\" class=\"button focusable attention\" act=\"apply\">Apply</div>";
  // The footer's parts vary separately: pads choose the hints, a message replaces the pending
  // line's text and is escaped, and the edit lights Apply. So a message over an edit still has a
  // lit Apply, and a message alone does not. Tab 1 leaves Apply out but keeps the pending line.
  const Case cases[] = {
      {"nothing pending, keys", 0, false, false, "", keys + "<div id=\"pending\"></div>" + apply},
      {"an edit, a pad", 3, true, true, "", pad + "<div id=\"pending\">\u25CF  Not applied yet</div>" + attention},
      {"a message over the edit", 2, false, true, "Could not write <settings.ini>",
       keys + "<div id=\"pending\">Could not write &lt;settings.ini&gt;</div>" + attention},
      {"a message alone", 2, false, false, "Applied", keys + "<div id=\"pending\">Applied</div>" + apply},
      {"the controls tab has no Apply", 1, false, true, "", keys + "<div id=\"pending\">\u25CF  Not applied yet</div>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make_menu();
    menu_->tab = c.tab;
    if (c.pad) menu_->pads = {"Pad"};
    if (c.edit) menu_->pending.set("volume", "50");
    menu_->message = c.message;
    std::string rml = menu_->build_panel();
    size_t hints = rml.find("<div id=\"phints\">");
    ASSERT_NE(hints, std::string::npos);
    EXPECT_EQ(rml.substr(hints), c.want + "</div></div>");
  }
}

// A settings file that could not be written leaves Apply lit, so the save
// can be tried again; a refused edit stays pending the same way.
TEST_F(PanelFrame, ApplyStaysLitUntilTheFileHoldsTheSettings) {
  const fs::path file = exe_.path() / "settings.ini";
  ASSERT_TRUE(settings_.load(file));
  fs::create_directories(exe_.path() / "settings.ini.tmp");  // the save's temporary file cannot be made
  make_menu();
  menu_->pending.set("volume", "50");
  EXPECT_FALSE(menu_->pending.apply());
  EXPECT_NE(menu_->build_panel().find("class=\"button focusable attention\" act=\"apply\""), std::string::npos);

  // The edit is not set again: the second apply saves the one still pending.
  fs::remove(exe_.path() / "settings.ini.tmp");
  EXPECT_TRUE(menu_->pending.apply());
  // The quote right after focusable makes this match only without the attention class.
  EXPECT_NE(menu_->build_panel().find("class=\"button focusable\" act=\"apply\""), std::string::npos);

  // A value with a line break is refused. apply() is called on the pending list itself, with no
  // menu message set, so the footer shows its standard line.
  menu_->pending.set("volume", "line\nbreak");
  EXPECT_FALSE(menu_->pending.apply());
  std::string rml = menu_->build_panel();
  EXPECT_NE(rml.find("<div id=\"pending\">\u25CF  Not applied yet</div>"), std::string::npos);
  EXPECT_NE(rml.find("attention"), std::string::npos);
}

TEST_F(PanelFrame, TheBodyIsWideForTheDeviceCards) {
  struct Case {
    int tab, profile_open;
    bool wide;
  };
  // Wide just for tab 1 with no profile open; opening a profile narrows it again.
  const Case cases[] = {{1, 0, true}, {1, 1, false}, {0, 0, false}, {2, 0, false}, {4, 0, false}};
  for (const Case& c : cases) {
    open(0, &port_, c.tab);
    menu_->profile_open = c.profile_open;
    rebuild();
    EXPECT_EQ(has_class("pbody", "wide"), c.wide) << c.tab << " " << c.profile_open;
    EXPECT_EQ(menu_->element("btn-apply") != nullptr, c.tab != 1);
  }
}

TEST_F(PanelFrame, TheModal) {
  make_menu();
  // Title, text, a third part and the confirm flag. Title and text are escaped; the third part
  // goes in as RML, so its b tag survives below, and it leaves no element when empty. confirm
  // picks Quit and Cancel over a single OK, and Cancel has the same act as OK.
  menu_->modal = {"Quit \"Skimrace\"?", "The launcher <closes>.", "", true};
  EXPECT_EQ(
      menu_->build_modal(),
      "<div id=\"mshade\"></div><div id=\"modal\" class=\"confirm\">"
      "<div class=\"mtitle\">Quit &quot;Skimrace&quot;?</div><div class=\"mtext\">The launcher &lt;closes&gt;.</div>"
      "<div class=\"mbuttons\"><div id=\"modal-quit\" class=\"button danger focusable\" act=\"exit\">Quit</div>"
      "<div id=\"modal-cancel\" class=\"button focusable\" act=\"modal-ok\">Cancel</div></div></div>");
  menu_->modal = {"Wrong disc", "Not this one.", "SHA-1 <b>ab</b>", false};
  EXPECT_EQ(menu_->build_modal(),
            "<div id=\"mshade\"></div><div id=\"modal\"><div class=\"mtitle\">Wrong disc</div>"
            "<div class=\"mtext\">Not this one.</div><div class=\"hashes\">SHA-1 <b>ab</b></div>"
            "<div class=\"mbuttons\"><div id=\"modal-ok\" class=\"button focusable\" act=\"modal-ok\">OK</div>"
            "</div></div>");

  // Drawn over the panel, after it.
  open(0, &port_, 0);
  menu_->modal_open = true;
  menu_->focus_request = "modal-cancel";
  // Without confirm the modal has no Cancel button for focus_request to find.
  menu_->modal.confirm = true;
  rebuild();
  ui::Element* page = menu_->element("page");
  EXPECT_EQ(page->child(page->child_count() - 1)->id(), "modal");
  EXPECT_EQ(menu_->focus_id(), "modal-cancel");
}

TEST_F(PanelFrame, SteppingTabs) {
  struct Case {
    int from;
    int index;
    const char* focused;  // id focused before
    int tab;
    const char* focus_after;
  };
  // The index wraps over the five tabs: -1 gives 4, 5 gives 0 and 12 gives 2. Focus on a tab
  // button moves to the new tab's button; focus on a row moves to the new tab's first focusable
  // element, which may be a choice like o-texture_pack-false or a row like o-volume. Index 12 from
  // tab 2 lands where it started and still asks for a rebuild.
  const Case cases[] = {
      {2, 1, "o-scale-2", 1, "c-edit-0"},  // the first card's button
      {0, -1, "o-rumble", 4, "o-texture_pack-false"},
      {4, 5, "tab-mods", 0, "tab-general"},       {3, 4, "tab-sound", 4, "tab-mods"},
      {2, 3, "o-scale-2", 3, "o-volume"},  // the new tab's first row
      {2, 12, "tab-graphics", 2, "tab-graphics"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.index));
    open(0, &port_, c.from);
    ASSERT_NE(menu_->element(c.focused), nullptr);
    menu_->element(c.focused)->focus(true);
    menu_->select_tab(c.index);
    EXPECT_EQ(menu_->tab, c.tab);
    // open left dirty cleared, so select_tab must have set it; the strip and the focus are checked
    // after update has rebuilt the page.
    EXPECT_TRUE(menu_->dirty);
    menu_->update();
    EXPECT_EQ(menu_->focus_id(), c.focus_after);
    EXPECT_TRUE(has_class(std::string("tab-") + tab_names()[size_t(c.tab)], "active"));
  }
}

TEST_F(PanelFrame, NoTabStepsUnderAModalOrWithoutThePanel) {
  open(0, &port_, 2);
  menu_->modal = {"Quit Skimrace?", "The launcher closes.", "", true};
  menu_->modal_open = true;
  menu_->focus_request = "modal-quit";
  rebuild();
  menu_->select_tab(3);
  EXPECT_EQ(menu_->tab, 2);
  // A step that was let through would set dirty even for the same tab, so this shows that
  // select_tab returned without acting.
  EXPECT_FALSE(menu_->dirty);
  EXPECT_EQ(menu_->focus_id(), "modal-quit");

  // With the modal closed, the closed panel alone must stop the step. select_tab goes by these
  // fields, without a rebuild.
  menu_->modal_open = false;
  menu_->panel_open = false;
  menu_->select_tab(3);
  EXPECT_EQ(menu_->tab, 2);
  EXPECT_FALSE(menu_->dirty);
}

TEST_F(PanelFrame, TheDescriptionPane) {
  struct Case {
    int mode;
    int tab;
    const char* focus;
    const char* title;
    const char* note;
  };
  // The note needs both mode 1 and a setting that waits for the next start: the frame rate has it
  // in mode 1 but not in mode 0, while rumble and resolution have none even in mode 1.
  const Case cases[] = {
      {0, 0, "o-fps-60", "Frame rate", ""},
      {1, 0, "o-fps-60", "Frame rate", "Takes effect the next time the game starts."},
      {1, 0, "o-rumble", "Rumble strength", ""},
      {1, 2, "o-latency-low", "Latency", "Takes effect the next time the game starts."},
      {1, 2, "o-scale-3", "Resolution", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.focus);
    open(c.mode, &port_, c.tab);
    menu_->focus_request = c.focus;
    rebuild();  // the render step describes what it focuses
    EXPECT_EQ(menu_->focus_id(), c.focus);
    EXPECT_EQ(text("pdesc-title"), c.title);
    EXPECT_EQ(text("pdesc-note"), c.note);
    // Checks only that there is some help: it is RML, and text() would pass over its nested
    // elements.
    EXPECT_GT(menu_->element("pdesc-text")->child_count(), 0u);
  }
}

// Focus moves and the pointer describe the row they reach, between rebuilds.
TEST_F(PanelFrame, FocusAndHoverDescribeTheirRow) {
  open(1, &port_, 2);
  ASSERT_TRUE(menu_->element("o-latency-standard")->focus(true));
  EXPECT_EQ(text("pdesc-title"), "Latency");
  EXPECT_EQ(text("pdesc-note"), "Takes effect the next time the game starts.");
  ui::Element* volume = menu_->element("o-fullscreen-true");
  // The middle of the choice, so that cutting to whole pixels stays inside it: an offset of 100.4
  // and a width of 50 give 125.
  ui::Vector2f at = volume->absolute_offset(), size = volume->border_box_size();
  menu_->context->process_mouse_move(int(at.x + size.x / 2), int(at.y + size.y / 2), 0);
  EXPECT_EQ(text("pdesc-title"), "Window mode");
  EXPECT_EQ(text("pdesc-note"), "");
}

TEST_F(PanelFrame, TheSameRowDoesNotRewriteThePane) {
  open(1, &port_, 2);
  menu_->describe(menu_->element("o-scale-2"));
  // Help is kept by row: the choice o-scale-2 resolves to its row o-scale.
  EXPECT_EQ(menu_->shown_description, "o-scale");
  // Rewriting the pane would replace its children, so the unchanged pointer shows that nothing was
  // written.
  ui::Element* text_before = menu_->element("pdesc-text")->child(0);
  menu_->redraw = false;
  // Another button of the same row: the pane's children stay the very same.
  menu_->describe(menu_->element("o-scale-5"));
  EXPECT_EQ(menu_->element("pdesc-text")->child(0), text_before);
  EXPECT_FALSE(menu_->redraw);
  // Another row rewrites it.
  menu_->describe(menu_->element("o-aspect-original"));
  EXPECT_EQ(menu_->shown_description, "o-aspect");
  EXPECT_EQ(text("pdesc-title"), "Aspect ratio");
  EXPECT_TRUE(menu_->redraw);
  // Outside any row, or with the panel closed, nothing changes.
  menu_->redraw = false;
  menu_->describe(menu_->element("tab-sound"));
  menu_->describe(nullptr);
  menu_->panel_open = false;
  // This choice belongs to a row with help, as the hover test shows, so only the closed panel
  // holds it back.
  menu_->describe(menu_->element("o-fullscreen-true"));
  EXPECT_EQ(menu_->shown_description, "o-aspect");
  EXPECT_FALSE(menu_->redraw);
}

// Every tab in both modes, the rows' help texts and both modals through
// Python's XML parser: well formed, with the structure and attribute order
// the sheets rely on.
TEST_F(PanelFrame, AnXmlParserReadsEveryBuilder) {
  fs::path folder = exe_.path() / "rml";
  fs::create_directories(folder);
  std::vector<std::string> files;
  // Writes one file and notes its path for the single checker run. 2 modes by 3 tabs give six
  // panels and six help files, and the two modals make it 14. The temporary stream closes within
  // its statement, before Python reads.
  auto write = [&](const std::string& name, const std::string& rml) {
    std::ofstream(folder / name, std::ios::binary) << rml;
    files.push_back((folder / name).string());
  };
  for (int mode : {0, 1}) {
    for (int tab : {0, 2, 3}) {
      make_menu(mode);
      menu_->config.port = &port_;
      menu_->tab = tab;
      // A pending edit brings the pending line and the lit Apply into the parsed RML.
      menu_->pending.set(tab == 3 ? "volume" : "rumble", "40");
      if (mode == 1) menu_->pads = {"Pad"};
      const std::string name = std::to_string(mode) + "-" + std::to_string(tab) + ".rml";
      // Comes before the loop over descriptions, because building the panel fills them.
      write("panel-" + name, menu_->build_panel());
      std::string help;
      for (const auto& [id, description] : menu_->descriptions) help += "<div>" + description.text + "</div>";
      write("help-" + name, help);
    }
  }
  menu_->modal = {"Quit & go?", "Sure <really>?", "", true};
  write("modal-confirm.rml", menu_->build_modal());
  menu_->modal = {"Disc", "Not this one.", "SHA-1<br/><b>ab</b>", false};
  write("modal-ok.rml", menu_->build_modal());

  std::string command = std::string(KORVO_SYSTEM_PYTHON) + " " + KORVO_PANEL_CHECK;
  for (const std::string& file : files) command += " '" + file + "'";
  command += " > '" + (folder / "out.txt").string() + "' 2>&1";
  int status = std::system(command.c_str());
  std::ifstream in(folder / "out.txt");
  std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The checker is silent when it finds nothing; standard error is caught too, so a script that
  // fails to run shows up in the output.
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(output, "") << output;
}

}  // namespace
}  // namespace vantrel::frontend::test
