// The launcher's document: it loads with its sheets from the assets folder
// without a problem, the sheets give the builders' elements the look they
// promise, and the navigation queries walk the page in document order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pages_harness.h"
#include "ui/context.h"
#include "ui/dom/document.h"
#include "ui/dom/element.h"

namespace vantrel::ui::pages_test {
namespace {

// A launcher page as its builder writes it: a usable disc, so the start
// item starts and "Change disc" follows the menu block.
constexpr std::string_view launcher_page =
    R"(<div id="backdrop"><div class="band b0"></div><div class="band b1"></div><div class="band b2"></div>)"
    R"(<div class="band b3"></div><div class="band b4"></div><div class="band b5"></div><div class="band b6"></div>)"
    R"(<div class="band b7"></div></div>)"
    R"(<div id="launcher"><div id="l-title">Skim Race</div><div id="l-sub">T-00000  ·  NTSC-U</div>)"
    R"(<div id="lmenu"><div id="l-start" class="litem focusable" act="start">Start Game</div>)"
    R"(<div id="l-controls" class="litem focusable" act="panel:controls">Controls</div>)"
    R"(<div id="l-settings" class="litem focusable" act="panel:general">Settings</div>)"
    R"(<div id="l-mods" class="litem focusable" act="panel:mods">Mods</div>)"
    R"(<div id="l-quit" class="litem focusable" act="exit">Quit</div></div>)"
    R"(<div id="l-disc" class="ok">✓  game.gdi  —  verified</div></div>)"
    R"(<div id="l-change" class="focusable" act="load">Change disc…</div>)"
    R"(<div id="version">vantrel 1.0</div>)"
    R"(<div id="l-hints"><span class="glyph">␮</span><span class="hint-text">Select</span></div>)";

// The settings panel over the page, on a tab with an option row, a slider
// row and pending edits, and a confirm dialog over both.
constexpr std::string_view panel_and_modal =
    R"(<div id="shade"></div><div id="panel"><div id="ptabs">)"
    R"(<div id="tab-general" class="ptab focusable active" act="tab:0">General</div>)"
    R"(<div id="tab-controls" class="ptab focusable" act="tab:1">Controls</div>)"
    R"(<div class="pspacer"></div><div id="p-quit" class="pquit focusable" act="ask-quit">Quit Game</div>)"
    R"(<div id="p-close" class="pclose focusable" act="close">×</div></div>)"
    R"(<div id="pbody" class="wide"><div id="prows">)"
    R"(<div id="o-fps" class="orow pending"><div class="oname">Frame rate<span class="badge">Next start</span><span class="pend"></span></div>)"
    R"(<div class="oopts"><div id="o-fps-auto" class="opt sel focusable" act="set:fps=auto">Auto</div>)"
    R"(<div id="o-fps-60" class="opt off" act="">60</div></div></div>)"
    R"(<div id="o-volume" class="prow focusable" act="slider:volume"><div class="plabel">Volume</div>)"
    R"(<div class="pvalue"><div class="slider" id="volume-slider"><div class="track"><div class="fill" style="width: 40%;"></div></div></div>)"
    R"(<span class="slider-val">40 %</span></div><span class="pend"></span></div>)"
    R"(</div><div id="pdesc"><div id="pdesc-title"></div><div id="pdesc-text"></div><div id="pdesc-note"></div></div></div>)"
    R"(<div id="pfoot"><div id="phints"><span class="glyph">␮</span><span class="hint-text">Select</span><span class="key">Q</span></div>)"
    R"(<div id="pending">●  Not applied yet</div><div id="btn-apply" class="button focusable attention" act="apply">Apply</div></div></div>)"
    R"(<div id="mshade"></div><div id="modal" class="confirm"><div class="mtitle">Quit?</div><div class="mtext">Leave the game.</div>)"
    R"(<div class="mbuttons"><div id="modal-quit" class="button danger focusable" act="exit">Quit</div>)"
    R"(<div id="modal-cancel" class="button focusable" act="modal-ok">Cancel</div></div></div>)";

// One line of a style table. The members point at string literals, so whole tables can be static
// constexpr.
struct Expected {
  // A selector, of which the first match in the page is checked. The word "body" is an exception:
  // check() takes it to mean the document itself.
  const char* element;
  const char* property;
  // Compared as text, so it must be spelled as describe() spells it: an opaque colour has six
  // digits, a translucent one eight, and border-color lists its four sides.
  const char* value;
};

// gtest builds a new fixture for each test, so classes, focus and hover set on the document in one
// test do not reach the next.
class LauncherDocument : public ::testing::Test {
 protected:
  // Each step needs the one before it: text, context, document, page element. A failed ASSERT
  // leaves SetUp at once, and gtest then skips the test body, so the tests can use these pointers
  // without checking them again.
  void SetUp() override {
    std::string text;
    ASSERT_TRUE(files_.load_file("launcher.rml", text));
    context_ = layer_.make_context("launcher");
    ASSERT_NE(context_, nullptr);
    document_ = context_->load_document_from_memory(text, "launcher.rml");
    ASSERT_NE(document_, nullptr);
    document_->show();
    // The page element stays the same through a test, because fill() replaces only what is inside
    // it. Elements within it must be looked up again after a fill.
    page_ = document_->element_by_id("page");
    ASSERT_NE(page_, nullptr);
  }

  // Replaces the whole content instead of adding to it: a second call drops the markup of the
  // first. A test that needs the launcher and the panel together must join both strings and call
  // this once.
  void fill(std::string_view rml) {
    page_->set_inner_rml(rml);
    // The new elements need an update before check() reads their computed values.
    context_->update();
  }

  // The ASSERT returns from this function only, so when an element is missing the caller's loop
  // still goes on to the next row. The messages name the selector and property, since the line
  // number is the same for each row.
  void check(const Expected& row) const {
    // The string_view makes this a comparison of characters; == on two const char pointers would
    // compare addresses.
    Element* element = std::string_view(row.element) == "body" ? document_ : document_->query_selector(row.element);
    ASSERT_NE(element, nullptr) << row.element;
    EXPECT_EQ(describe(element->computed(), row.property), row.value) << row.element << " { " << row.property << " }";
  }

  // Returns the ids exactly as the query yields them, neither sorted nor freed of repeats, so that
  // a test can see wrong order and duplicates.
  std::vector<std::string> ids(std::string_view selectors) const {
    std::vector<std::string> out;
    for (Element* element : document_->query_selector_all(selectors)) out.push_back(element->id());
    return out;
  }

  // Must stay declared before layer_, which keeps its address: members are built in this order and
  // destroyed in reverse, so the files are there for the layer's whole life.
  FolderFiles files_{KORVO_FRONTEND_ASSETS};
  Layer layer_{&files_};
  // This and the two pointers below are set in SetUp and are not deleted by the fixture.
  Context* context_ = nullptr;
  Document* document_ = nullptr;
  Element* page_ = nullptr;
};

TEST_F(LauncherDocument, LoadsItsSheetsWithoutAProblem) {
  fill(launcher_page);
  fill(panel_and_modal);
  EXPECT_EQ(layer_.system.problems(), "");
  // The three are launcher.rcss, panel.rcss and controls.rcss, which the last test copies by name.
  // A sheet added to launcher.rml changes this count, that list and the count of four there.
  EXPECT_EQ(document_->style_sheets().size(), 3u);
}

TEST_F(LauncherDocument, LauncherPageLooksAsTheSheetSays) {
  fill(launcher_page);
  // The eight bands b0 to b7 share the height equally, 100 / 8 = 12.5 %, so b3 starts at 3 x 12.5
  // = 37.5 %.
  static constexpr Expected rows[] = {
      {"body", "font-family", "Inter"},
      {"body", "font-size", "18px"},
      {"body", "background-color", "#00000000"},
      {"#page", "position", "absolute"},
      {"#backdrop", "background-color", "#0b0e14"},
      {".band.b3", "top", "37.5%"},
      {".band.b3", "height", "12.5%"},
      {"#launcher", "position", "relative"},
      {"#l-title", "font-size", "60px"},
      {"#l-title", "font-weight", "700"},
      {"#l-sub", "white-space", "pre-wrap"},
      {"#l-controls", "display", "block"},
      {"#l-controls", "font-weight", "600"},
      {"#l-controls", "border-left-width", "3px"},
      {"#l-controls", "focus", "auto"},
      {"#l-controls", "tab-index", "auto"},
      {"#l-disc", "color", "#86e3b3"},
      {"#l-disc", "white-space", "pre-wrap"},
      {"#l-change", "tab-index", "auto"},
      {"#version", "focus", "none"},
      {"#l-hints .glyph", "font-family", "promptfont"},
      {"#l-hints", "display", "block"},
  };
  for (const Expected& row : rows) check(row);
}

TEST_F(LauncherDocument, StatesMarkTheItems) {
  fill(launcher_page);
  // The argument asks for visible focus, which is what gives the item its mark; the end of this
  // test passes false for the contrast.
  ASSERT_TRUE(document_->element_by_id("l-controls")->focus(true));
  context_->set_hover(document_->element_by_id("l-settings"));
  // The class "ok" goes before "bad" comes, so only one of the two colours can apply: #86e3b3 in
  // the plain page becomes #ffa0a0.
  document_->element_by_id("l-disc")->set_class("ok", false);
  document_->element_by_id("l-disc")->set_class("bad", true);
  // Set on the document, yet it shows on a descendant: #l-hints goes from block to none.
  document_->set_class("panel-open", true);
  context_->update();
  // Focus gives a background and a left border, hover a background alone. #l-mods has neither
  // state and shows the unmarked look.
  static constexpr Expected rows[] = {
      {"#l-controls", "background-color", "#58b4ff30"},
      {"#l-controls", "border-left-color", "#58b4ff"},
      {"#l-settings", "background-color", "#ffffff12"},
      {"#l-settings", "border-left-color", "#00000000"},
      {"#l-mods", "background-color", "#00000000"},
      {"#l-disc", "color", "#ffa0a0"},
      {"#l-hints", "display", "none"},
  };
  for (const Expected& row : rows) check(row);

  // Focus from a press is not visible: no mark.
  ASSERT_TRUE(document_->element_by_id("l-mods")->focus(false));
  context_->update();
  check({"#l-mods", "border-left-color", "#00000000"});
  // The earlier item must lose its mark too once focus has moved on.
  check({"#l-controls", "border-left-color", "#00000000"});
}

TEST_F(LauncherDocument, PanelAndModalLookAsTheSheetSays) {
  fill(std::string(launcher_page) + std::string(panel_and_modal));
  // Several rows come in pairs that differ by one class. #o-fps has "pending" and its .pend is
  // coloured, while the one in #o-volume stays transparent; the same goes for the active and the
  // plain tab. The 40% of .fill comes from its inline style, not from a sheet.
  static constexpr Expected rows[] = {
      {"#shade", "background-color", "#05070bb8"},
      {"#panel", "display", "flex"},
      {"#panel", "flex-direction", "column"},
      {"#panel", "overflow-y", "hidden"},
      {"#tab-general", "border-bottom-color", "#58b4ff"},
      {"#tab-controls", "border-bottom-color", "#00000000"},
      {".pspacer", "flex-grow", "1"},
      {".pspacer", "flex-shrink", "1"},
      {"#pdesc", "display", "none"},
      {"#prows", "overflow-y", "auto"},
      {"#o-fps", "border-left-color", "#f0b34a"},
      {"#o-fps .pend", "background-color", "#f0b34a"},
      {"#o-volume .pend", "background-color", "#00000000"},
      {"#o-fps-auto", "background-color", "#58b4ff"},
      {"#o-fps-60", "color", "#4b5364"},
      {".fill", "width", "40%"},
      {"#phints .key", "display", "inline-block"},
      {"#pending", "white-space", "pre-wrap"},
      {"#btn-apply", "background-color", "#58b4ff"},
      {"#mshade", "background-color", "#000000a8"},
      {"#modal", "margin-left", "auto"},
      {"#modal", "margin-right", "auto"},
      {"#modal", "border-color", "#ff6b6b80 #ff6b6b80 #ff6b6b80 #ff6b6b80"},
      {"#modal-quit", "background-color", "#3a1c22"},
      {".mbuttons", "justify-content", "flex-end"},
  };
  for (const Expected& row : rows) check(row);

  // In game the page holds no launcher, and the shade is lighter.
  document_->set_class("ingame", true);
  // Only the class has changed, and the shade's alpha falls from b8 to 99, that is from 184 to 153
  // of 255.
  context_->update();
  check({"#shade", "background-color", "#05070b99"});
}

TEST_F(LauncherDocument, NavigationQueriesGoInDocumentOrder) {
  fill(launcher_page);
  // The six focusable elements in markup order. #l-change is last because it stands after the
  // #lmenu block.
  const std::vector<std::string> menu = {"l-start", "l-controls", "l-settings", "l-mods", "l-quit", "l-change"};
  struct Query {
    const char* selectors;
    std::vector<std::string> ids;
  };
  // The row with the child selector expects five ids, since #l-change lies outside #lmenu.
  const Query queries[] = {
      {"#lmenu .focusable, #l-change", menu},
      // The list's order does not change the result's.
      {"#l-change, #lmenu .focusable", menu},
      // An element matched by two selectors comes once.
      {"#lmenu .focusable, .litem, #l-change, .focusable", menu},
      {"#lmenu > .litem", {"l-start", "l-controls", "l-settings", "l-mods", "l-quit"}},
      {".focusable", menu},
  };
  // Whole vectors are compared, so a missing, extra, repeated or misplaced id fails the row.
  for (const Query& query : queries) EXPECT_EQ(ids(query.selectors), query.ids) << query.selectors;

  // The builder rebuilds the page whole; the query sees the new elements.
  fill(std::string(launcher_page) + std::string(panel_and_modal));
  EXPECT_EQ(ids("#panel .focusable").front(), "tab-general");
  // The panel and the dialog add focusable elements of their own. This query names #lmenu and
  // #l-change, so they stay out of its result, whereas a bare .focusable would now match them as
  // well.
  EXPECT_EQ(ids("#lmenu .focusable, #l-change"), menu);
}

// The port's own sheet goes in before "</head>", after the launcher's
// sheets, so it wins their ties and loses to more specific rules.
TEST(LauncherPortSheet, InsertedLastItWinsTies) {
  FolderFiles folder{KORVO_FRONTEND_ASSETS};
  MemoryFiles files;
  // The layer below reads from memory alone, so the page's own sheets have to be copied there
  // beside the added one.
  for (const char* name : {"launcher.rml", "launcher.rcss", "panel.rcss", "controls.rcss"}) {
    ASSERT_TRUE(folder.load_file(name, files.files[name])) << name;
  }
  // Each rule is as specific as a plain class rule for the same element, one class for .litem and
  // two for .band.b0, so its place after the other sheets decides.
  files.files["port.rcss"] = ".litem { color: #ff0000; } .band.b0 { background-color: #202020; }";
  // A copy: the link goes into this text, which is what gets loaded, and the stored launcher.rml
  // stays as it was.
  std::string text = files.files["launcher.rml"];
  size_t head_end = text.find("</head>");
  // Inserting at npos would throw, so the test stops here if the tag is not found.
  ASSERT_NE(head_end, std::string::npos);
  text.insert(head_end, "<link type=\"text/rcss\" href=\"port.rcss\"/>\n");

  Layer layer{&files};
  Context* context = layer.make_context("launcher");
  Document* document = context->load_document_from_memory(text, "launcher.rml");
  ASSERT_NE(document, nullptr);
  document->show();
  document->element_by_id("page")->set_inner_rml(launcher_page);
  context->update();
  EXPECT_EQ(layer.system.problems(), "");
  EXPECT_EQ(document->style_sheets().size(), 4u);
  // #l-controls takes the port's red through .litem. #l-start and #l-quit below carry the same
  // class and keep their own colours, since an id outranks a class whatever the order of the
  // sheets.
  EXPECT_EQ(describe(document->element_by_id("l-controls")->computed(), "color"), "#ff0000");
  EXPECT_EQ(describe(document->query_selector(".band.b0")->computed(), "background-color"), "#202020");
  // #l-start and #l-quit have rules of their own, more specific than .litem.
  EXPECT_EQ(describe(document->element_by_id("l-start")->computed(), "color"), "#ffffff");
  EXPECT_EQ(describe(document->element_by_id("l-quit")->computed(), "color"), "#7f8aa3");
}

}  // namespace
}  // namespace vantrel::ui::pages_test
