// The launcher page's RML in every state the page shows: exactly as the
// builder writes it, well-formed for a strict XML parser with the contract's
// structure, the same text the Chromium layout corpus holds, and outside
// text escaped so that no title, region or path breaks the page.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "menu_fixture.h"
#include "temp_folder.h"
#include "ui/context.h"
#include "ui/dom/document.h"
#include "ui/dom/element.h"

namespace vantrel::frontend::test {
namespace {

namespace fs = std::filesystem;

// The fragments from here on are the pieces that expected_page joins into a whole page. The
// comparison is on the exact string, so the attribute order, the blanks and the lack of line
// breaks between elements all count.
constexpr const char* backdrop =
    R"(<div id="backdrop"><div class="band b0"></div><div class="band b1"></div><div class="band b2"></div>)"
    R"(<div class="band b3"></div><div class="band b4"></div><div class="band b5"></div><div class="band b6"></div>)"
    R"(<div class="band b7"></div></div>)";
constexpr const char* art = R"(<img id="art" src="art.png"/>)";
// Leaves the launcher div open: the menu and the disc line follow inside it, and expected_page
// writes the closing tag. Two blanks stand on either side of the dot between product and region.
constexpr const char* heading =
    R"(<div id="launcher"><div id="l-title">Skim Race</div><div id="l-sub">T-00000  ·  NTSC-U</div>)";
// Has the same id as start_item, so a page holds one of the two. This one is expected wherever the
// disc cannot be started yet: no configuration, a check still running, or a status other than 1 or
// 2.
constexpr const char* load_item = R"(<div id="l-start" class="litem focusable" act="load">Load Game</div>)";
constexpr const char* start_item = R"(<div id="l-start" class="litem focusable" act="start">Start Game</div>)";
constexpr const char* other_items =
    R"(<div id="l-controls" class="litem focusable" act="panel:controls">Controls</div>)"
    R"(<div id="l-settings" class="litem focusable" act="panel:general">Settings</div>)"
    R"(<div id="l-mods" class="litem focusable" act="panel:mods">Mods</div>)"
    R"(<div id="l-quit" class="litem focusable" act="exit">Quit</div>)";
// Carries the same act as load_item, so a page that offers Start Game still has a way to pick
// another disc.
constexpr const char* change = R"(<div id="l-change" class="focusable" act="load">Change disc…</div>)";
constexpr const char* version = R"(<div id="version">vantrel 0.1.0</div>)";
constexpr const char* hints_keyboard =
    R"(<div id="l-hints"><span class="glyph">␮</span><span class="hint-text">Select</span></div>)";
constexpr const char* hints_pad =
    R"(<div id="l-hints"><span class="glyph">↧</span><span class="hint-text">Select</span></div>)";

// One state of the page and what it must look like. The set function changes a fresh menu, and the
// remaining fields name the fragments that expected_page puts together for it.
struct PageCase {
  const char* name;
  std::function<void(MenuUi&)> set;
  // Includes the opening tag of the launcher div, so a case with its own title must bring that tag
  // too.
  const char* heading;
  const char* start;
  const char* disc;
  bool change;
  // Works on both sides: build copies art.png into the frontend folder when it is true, and
  // expected_page then expects the img element.
  bool art;
  const char* hints;
  bool corpus;  // one of the Chromium layout check's cases
};

// The first closing tag ends lmenu and the second ends the launcher div, so the change button, the
// version and the hints lie outside it. An absent art or change piece adds an empty string and
// leaves no gap.
std::string expected_page(const PageCase& c) {
  return std::string(backdrop) + (c.art ? art : "") + c.heading + "<div id=\"lmenu\">" + c.start + other_items +
         "</div>" + c.disc + "</div>" + (c.change ? change : "") + version + c.hints;
}

// A configuration that loaded, for a disc at /discs.
void loaded(MenuUi& menu) {
  menu.config_loaded = true;
  menu.config_error.clear();
  menu.game_config.title = "Skim Race";
  menu.game_config.product = "T-00000";
  menu.game_config.region = "NTSC-U";
}

// Statuses 1 and 2 both show as verified with Start Game, 3 is a wrong release, and 4 and 5 both
// read as "cannot be read". The path is a full one, while the page shows just the file name, here
// "Skim Race (USA).gdi".
void checked(MenuUi& menu, int status) {
  loaded(menu);
  menu.disc_check.status = status;
  menu.disc_check.path = "/discs/Skim Race (USA).gdi";
}

// Built on the first call and shared by the tests that walk the states. The pointers in the cases
// refer to string literals, so they stay valid as long as the program runs.
const std::vector<PageCase>& page_cases() {
  static const std::vector<PageCase> cases = {
      {"no_configuration",
       [](MenuUi& m) {
         // Does not call loaded, and gives the menu a disc with status 1 on purpose: the
         // configuration error must win, with Load Game, no change button and the fallback title
         // "vantrel".
         m.config_error = "cannot open /games/skimrace.toml";
         m.disc_check.status = 1;
         m.disc_check.path = "/discs/a.gdi";
       },
       R"(<div id="launcher"><div id="l-title">vantrel</div><div id="l-sub"></div>)", load_item,
       R"(<div id="l-disc" class="bad">✗  This build cannot start: cannot open /games/skimrace.toml</div>)", false,
       false, hints_keyboard, true},
      {"checking",
       [](MenuUi& m) {
         // Status 1 alone would give Start Game. The running check overrides it, so the page goes
         // back to Load Game and drops the change button.
         checked(m, 1);
         m.verifying = true;
       },
       heading, load_item, R"(<div id="l-disc" class="">Checking disc…</div>)", false, false, hints_keyboard, true},
      {"choosing",
       [](MenuUi& m) {
         loaded(m);
         m.choosing_disc = true;
       },
       heading, load_item, R"(<div id="l-disc" class="">Choose your disc image…</div>)", false, false, hints_keyboard,
       true},
      {"verified", [](MenuUi& m) { checked(m, 1); }, heading, start_item,
       R"(<div id="l-disc" class="ok">✓  Skim Race (USA).gdi  —  verified</div>)", true, false, hints_keyboard, true},
      {"readable_without_expected", [](MenuUi& m) { checked(m, 2); }, heading, start_item,
       R"(<div id="l-disc" class="ok">✓  Skim Race (USA).gdi  —  verified</div>)", true, false, hints_keyboard, false},
      {"wrong_release", [](MenuUi& m) { checked(m, 3); }, heading, load_item,
       R"(<div id="l-disc" class="bad">✗  Skim Race (USA).gdi  —  wrong release or revision</div>)", false, false,
       hints_keyboard, true},
      {"no_boot_file", [](MenuUi& m) { checked(m, 4); }, heading, load_item,
       R"(<div id="l-disc" class="bad">✗  Skim Race (USA).gdi  —  cannot be read</div>)", false, false, hints_keyboard,
       false},
      {"unreadable", [](MenuUi& m) { checked(m, 5); }, heading, load_item,
       R"(<div id="l-disc" class="bad">✗  Skim Race (USA).gdi  —  cannot be read</div>)", false, false, hints_keyboard,
       true},
      {"no_disc", [](MenuUi& m) { loaded(m); }, heading, load_item,
       R"(<div id="l-disc" class="">Load Game: choose an image of your own disc (.cue, .gdi or .chd)</div>)", false,
       false, hints_keyboard, true},
      {"choosing_over_a_usable_disc",
       [](MenuUi& m) {
         // Unlike a running check, an open choice replaces only the disc line: the earlier disc
         // stays usable, so Start Game and the change button remain.
         checked(m, 1);
         m.choosing_disc = true;
       },
       heading, start_item, R"(<div id="l-disc" class="">Choose your disc image…</div>)", true, false, hints_keyboard,
       false},
      {"art_present", [](MenuUi& m) { checked(m, 1); }, heading, start_item,
       R"(<div id="l-disc" class="ok">✓  Skim Race (USA).gdi  —  verified</div>)", true, true, hints_keyboard, false},
      {"gamepad_connected",
       [](MenuUi& m) {
         // A single entry in the pad list is enough to swap the keyboard glyph in the hints for
         // the pad one.
         checked(m, 1);
         m.pads = {"Pad"};
       },
       heading, start_item, R"(<div id="l-disc" class="ok">✓  Skim Race (USA).gdi  —  verified</div>)", true, false,
       hints_pad, false},
      // Without a checked path the name comes from the stored setting.
      {"name_from_the_setting",
       [](MenuUi& m) {
         // The status is set without a path, so the name has to come from the setting:
         // "/other/Disc Two.cue" shows as "Disc Two.cue". The value stays in the fixture's
         // settings until build clears it for the next case.
         loaded(m);
         m.disc_check.status = 2;
         m.config.settings->set("disc", "/other/Disc Two.cue");
       },
       heading, start_item, R"(<div id="l-disc" class="ok">✓  Disc Two.cue  —  verified</div>)", true, false,
       hints_keyboard, false},
      {"no_name_at_all",
       [](MenuUi& m) {
         // With neither a path nor a setting the name is empty. The two blanks before it and the
         // two after it then meet, which is why the expected line has four blanks between the
         // cross and the dash.
         loaded(m);
         m.disc_check.status = 5;
       },
       heading, load_item, R"(<div id="l-disc" class="bad">✗    —  cannot be read</div>)", false, false, hints_keyboard,
       false},
      {"region_without_product",
       [](MenuUi& m) {
         // With one half missing, the dot and its blanks must go as well, leaving "NTSC-U" alone.
         // The next case checks the same for a missing region.
         loaded(m);
         m.game_config.product.clear();
       },
       R"(<div id="launcher"><div id="l-title">Skim Race</div><div id="l-sub">NTSC-U</div>)", load_item,
       R"(<div id="l-disc" class="">Load Game: choose an image of your own disc (.cue, .gdi or .chd)</div>)", false,
       false, hints_keyboard, false},
      {"product_without_region",
       [](MenuUi& m) {
         loaded(m);
         m.game_config.region.clear();
       },
       R"(<div id="launcher"><div id="l-title">Skim Race</div><div id="l-sub">T-00000</div>)", load_item,
       R"(<div id="l-disc" class="">Load Game: choose an image of your own disc (.cue, .gdi or .chd)</div>)", false,
       false, hints_keyboard, false},
  };
  return cases;
}

class LauncherPage : public LauncherMenu {
 protected:
  // The page of a fresh menu in the case's state; no disc is saved when the
  // page loads, so no check of an earlier case's disc runs.
  std::string build(const PageCase& c) {
    // The settings outlive the menu of a single case, so a disc stored by an earlier case would
    // otherwise supply a name here.
    settings_.set("disc", "");
    make_menu();
    // An earlier case may have left the picture behind. Removing it keeps art out of the cases
    // that expect none, and fs::copy_file would fail on a file that already exists.
    fs::remove(exe_.frontend() / "art.png");
    if (c.art) fs::copy_file(fs::path(KORVO_FRONTEND_BUILD) / "art.png", exe_.frontend() / "art.png");
    // Runs after the menu is made and directly before the page is built, so the state set by hand
    // is the one the builder reads.
    c.set(*menu_);
    return menu_->build_launcher_page();
  }
};

TEST_F(LauncherPage, EveryStateAsTheBuilderWritesIt) {
  for (const PageCase& c : page_cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(build(c), expected_page(c));
    // And the layer takes it without a repair or a missing glyph.
    menu_->render();
    EXPECT_EQ(layer_.log.problems, "");
    // Looks the disc line up in the live document, which shows that the built text became elements
    // and was not just accepted as a string.
    ASSERT_NE(menu_->element("l-disc"), nullptr);
  }
}

// The Chromium layout check's corpus holds these states as they are built;
// KORVO_WRITE_REFERENCE=1 writes them again.
TEST_F(LauncherPage, TheLayoutCorpusHoldsTheBuiltStates) {
  const fs::path corpus = fs::path(KORVO_LAYOUT_CASES) / "launcher";
  for (const PageCase& c : page_cases()) {
    // States outside the corpus have no file there. They are still covered by the exact comparison
    // and the XML check.
    if (!c.corpus) continue;
    SCOPED_TRACE(c.name);
    // The inner element gives the page's several top-level elements a single root. The wrapper and
    // the final line break are part of the file, so they count in the comparison.
    std::string file_text = "<inner>" + build(c) + "</inner>\n";
    fs::path file = corpus / (std::string("state_") + c.name + ".rml");
    // Only the variable's presence counts, so even the value 0 turns writing on. In that mode
    // nothing is compared.
    if (std::getenv("KORVO_WRITE_REFERENCE") != nullptr) {
      korvo::test::write_text(file, file_text);
      continue;
    }
    EXPECT_EQ(korvo::test::read_text(file), file_text) << file;
  }
}

struct Hostile {
  std::string title, product, region, about, disc_path;
};

// Titles, products, regions, the about text and file names holding markup.
TEST_F(LauncherPage, OutsideTextIsEscaped) {
  make_menu();
  loaded(*menu_);
  menu_->game_config.title = R"(Skim & "Race" <2>)";
  menu_->game_config.product = "T<0>";
  menu_->game_config.region = "A&B";
  menu_->config.about = R"(v"1" <beta> & co)";
  menu_->disc_check.status = 1;
  menu_->disc_check.path = R"(/discs/a&b <"c">.gdi)";
  // Each text from outside must appear with its markup characters as entities, while the tags
  // around it stay as they are. The file name is cut from the path first and escaped afterwards:
  // "/discs/a&b <\"c\">.gdi" loses its folder, then its special characters.
  EXPECT_EQ(menu_->build_launcher_page(),
            std::string(backdrop) +
                R"(<div id="launcher"><div id="l-title">Skim &amp; &quot;Race&quot; &lt;2&gt;</div>)"
                R"(<div id="l-sub">T&lt;0&gt;  ·  A&amp;B</div><div id="lmenu">)" +
                start_item + other_items +
                R"(</div><div id="l-disc" class="ok">✓  a&amp;b &lt;&quot;c&quot;&gt;.gdi  —  verified</div></div>)" +
                change + R"(<div id="version">v&quot;1&quot; &lt;beta&gt; &amp; co</div>)" + hints_keyboard);

  // The disc still has status 1, but without a configuration the line reports the error instead.
  // The error keeps its full path, unlike a disc name. Searching for the one line is enough, as
  // the rest of the page was compared above.
  menu_->config_loaded = false;
  menu_->config_error = R"(/x/<a>.toml: "game.id" & more)";
  EXPECT_NE(
      menu_->build_launcher_page().find(
          R"(<div id="l-disc" class="bad">✗  This build cannot start: /x/&lt;a&gt;.toml: &quot;game.id&quot; &amp; more</div>)"),
      std::string::npos);
}

// Joins the text nodes below an element depth first, in document order and with nothing between
// them. An element without children gives an empty string.
std::string text_of(const ui::Element& element) {
  std::string text;
  for (const auto& child : element.children()) text += child->is_text() ? child->text() : text_of(*child);
  return text;
}

// Bytes that are no UTF-8 in a file name show U+FFFD; in a title they reach
// the layer, which repairs them; either way every element of the page is
// still there with its own text.
TEST_F(LauncherPage, InvalidUtf8NeverBreaksThePage) {
  make_menu();
  checked(*menu_, 1);
  // E9 opens a three-byte sequence that the blank breaks off, and FF can never occur in UTF-8, so
  // each becomes one U+FFFD. The markup after them must still be escaped.
  menu_->disc_check.path = "/discs/caf\xE9 \xFF<x>.gdi";
  // C3 announces a second byte, but the bracket is not one. The repair may replace C3 alone: the
  // bracket has to survive, as the check after rendering shows.
  menu_->game_config.title = "Skim\xC3(Race";
  EXPECT_NE(menu_->build_launcher_page().find(
                "<div id=\"l-disc\" class=\"ok\">✓  caf\uFFFD \uFFFD&lt;x&gt;.gdi  —  verified</div>"),
            std::string::npos);
  menu_->render();
  for (const char* id : {"backdrop", "launcher", "l-title", "l-sub", "lmenu", "l-start", "l-quit", "l-disc", "l-change",
                         "version", "l-hints"})
    EXPECT_NE(menu_->element(id), nullptr) << id;
  // Read from the live document, so entities are characters again: the disc name shows "<x>" here
  // where the built text had it escaped.
  EXPECT_EQ(text_of(*menu_->element("l-title")), "Skim\uFFFD(Race");
  EXPECT_EQ(text_of(*menu_->element("l-disc")), "✓  caf\uFFFD \uFFFD<x>.gdi  —  verified");
  EXPECT_EQ(text_of(*menu_->element("l-sub")), "T-00000  ·  NTSC-U");
}

// Every state, and the escaped texts, through a strict XML parser that also
// checks the contract's structure (tests/menus/check_launcher_page.py).
TEST_F(LauncherPage, StrictXmlWithTheContractsStructure) {
  korvo::test::TempFolder pages;
  std::string files, expected;
  // Keeps three things in step for each page: the file, its quoted argument and the line the
  // checker should print. The output is compared as a whole, so the order of the calls is the
  // order of the expected lines.
  auto add = [&](const std::string& name, const std::string& rml) {
    korvo::test::write_text(pages / (name + ".rml"), rml);
    files += " '" + (pages / (name + ".rml")).string() + "'";
    expected += name + ": ok\n";
  };
  for (const PageCase& c : page_cases()) {
    add(c.name, build(c));
  }
  make_menu();
  loaded(*menu_);
  menu_->game_config.title = R"(Skim & "Race" <2>)";
  menu_->game_config.region = "<&>";
  menu_->config.about = R"(v"1")";
  menu_->disc_check.status = 3;
  menu_->disc_check.path = R"(/d/a&b "c" <d>.gdi)";
  // Added last, so its "ok" line comes after those of all the states.
  add("escaped", menu_->build_launcher_page());
  // The escaped page is passed twice: once after --texts, to have its texts printed, and once in
  // the plain list for the structure check. The option goes in front, though its line is expected
  // at the end of the output.
  files = " --texts '" + (pages / "escaped.rml").string() + "'" + files;
  expected +=
      "escaped texts: Skim & \"Race\" <2> | T-00000  ·  <&> | ✗  a&b \"c\" <d>.gdi  —  wrong release or "
      "revision | v\"1\"\n";

  // popen hands the command to a shell, so the single quotes keep a path with blanks together as
  // one argument.
  std::string command = std::string(KORVO_SYSTEM_PYTHON) + " '" + KORVO_PAGE_CHECK + "'" + files;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  // The output is read to its end in pieces of up to 512 bytes before pclose, so the checker can
  // finish writing and its whole report is there for the failure message.
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  // pclose returns the wait status, which is 0 only when the checker exited normally with code 0.
  EXPECT_EQ(pclose(pipe), 0) << output;
  EXPECT_EQ(output, expected);
}

}  // namespace
}  // namespace vantrel::frontend::test
