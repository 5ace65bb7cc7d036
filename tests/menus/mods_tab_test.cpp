// The mods tab over a folder of awkward names: its RML as written and as an
// XML parser reads it, its help entries, and its rows as the pending list
// and the texture setting change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "mods_fixture.h"
#include "panel_fixture.h"

namespace vantrel::frontend::test {
namespace {

namespace fs = std::filesystem;

// The help shared by the mod rows, compared character for character: alone for a switchable mod,
// with a note after it for a name that cannot be kept, and as the last paragraph for the mods
// folder's row.
constexpr const char* kHelp =
    "Each folder in the mods folder mirrors the disc's files and replaces the files it contains. Enabled mods load "
    "top to bottom; the first one providing a file wins. Use \u25B2 \u25BC to change the order.";

// Each test gets its own fixture object and so its own mods folder and settings file. The tests
// call open() themselves after SetUp, so one can still change the folder before the tab is built.
class ModsTab : public PanelMenu {
 protected:
  void SetUp() override {
    PanelMenu::SetUp();
    ASSERT_TRUE(settings_.load(folder_.settings_file()));
  }

  // What Python's XML parser reads of the tab: problems, then one line per
  // mod row.
  std::string parsed(const std::string& rml) {
    const fs::path file = folder_.path() / "tab.rml";
    const fs::path out = folder_.path() / "tab.txt";
    // The temporary stream is closed at the end of this statement, so the whole file is written
    // before Python opens it; binary mode keeps the bytes as built.
    std::ofstream(file, std::ios::binary) << rml;
    // Standard error goes to the same file, so a Python traceback shows in the failed comparison.
    // The paths are single-quoted for the shell and must not hold a quote themselves.
    const std::string command = std::string(KORVO_SYSTEM_PYTHON) + " " + KORVO_MODS_CHECK + " '" + file.string() +
                                "' > '" + out.string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return korvo::test::read_text(out);
  }

  std::string dir() const { return folder_.path().string(); }

  // Of the saved list "b , a,,a,gone,x,y,linked" two mods count as enabled: the blanks are trimmed
  // off b and a, while the empty entry, the repeated a, and gone, x, y and linked, which are no
  // mod folders, drop out.
  ModsFolder folder_{kSavedMods};
};

TEST_F(ModsTab, TheTabAsWritten) {
  open(0, &port_, 4);
  // One mod's row. An enabled mod has its place as order, a disabled one an empty order; a mod
  // that cannot be switched has the class "prow off" and an empty act. up and down are finished
  // button RML, joined as they are, so a caller may pass both in up.
  auto row = [](const std::string& order, const std::string& slug, const std::string& classes,
                const std::string& act, const std::string& label, bool on, const std::string& up,
                const std::string& down) {
    return "<div class=\"mod-row\"><span class=\"mod-order\">" + order + "</span><div id=\"m-" + slug +
           "\" class=\"" + classes + "\" act=\"" + act + "\"><div class=\"plabel\">" + label +
           "</div><div class=\"pvalue\"><span class=\"switch-label\">" + (on ? "On" : "Off") +
           "</span><span class=\"switch" + (on ? " on" : "") + "\"><span class=\"knob\"></span></span></div></div>" +
           up + down + "</div>";
  };
  // An arrow that cannot move its mod is still written, with its id, but without the focusable
  // class and with an empty act.
  auto off = [](const std::string& id, const char* glyph) {
    return "<div id=\"" + id + "\" class=\"mini off\" act=\"\">" + glyph + "</div>";
  };
  const std::string up = "\u25B2", down = "\u25BC";
  auto off_pair = [&](const std::string& slug) { return off("mu-" + slug, "\u25B2") + off("md-" + slug, "\u25BC"); };
  // Enabled mods come first in list order: b at the top cannot go up, a at the end cannot go down.
  // The disabled ones follow in byte order: blank, capitals, small letters. In these ids each byte
  // that is neither letter nor digit is an underscore, so the two bytes of é make Caf__, and My
  // Mod? takes -2 because My Mod! already has My_Mod_. The act keeps the real name, escaped for
  // RML.
  const std::string want =
      "<div id=\"o-texture_pack\" class=\"orow\"><div class=\"oname\">Texture pack<span class=\"pend\"></span></div>"
      "<div class=\"oopts\"><div id=\"o-texture_pack-false\" class=\"opt focusable\" act=\"set:texture_pack=false\">"
      "Off</div><div id=\"o-texture_pack-true\" class=\"opt sel focusable\" act=\"set:texture_pack=true\">On</div>"
      "</div></div>"
      "<div id=\"r-opentex\" class=\"prow focusable\" act=\"open-textures\"><div class=\"plabel\">Open texture folder"
      "</div><div class=\"pvalue\"><span class=\"inline-button\">Open</span></div><span class=\"pend\"></span></div>"
      "<div id=\"o-dump_textures\" class=\"orow\"><div class=\"oname\">Dump textures<span class=\"pend\"></span>"
      "</div><div class=\"oopts\"><div id=\"o-dump_textures-false\" class=\"opt sel focusable\" "
      "act=\"set:dump_textures=false\">Off</div><div id=\"o-dump_textures-true\" class=\"opt focusable\" "
      "act=\"set:dump_textures=true\">On</div></div></div>"
      "<div class=\"psection\">Mods</div>" +
      row("1", "b", "prow focusable", "mod:b", "b", true, off("mu-b", "\u25B2"),
          "<div id=\"md-b\" class=\"mini focusable\" act=\"moddown:b\">" + down + "</div>") +
      row("2", "a", "prow focusable", "mod:a", "a", true,
          "<div id=\"mu-a\" class=\"mini focusable\" act=\"modup:a\">" + up + "</div>", off("md-a", "\u25BC")) +
      row("", "_pad", "prow off", "", " pad", false, off("mu-_pad", "\u25B2"), off("md-_pad", "\u25BC")) +
      row("", "A_B", "prow focusable", "mod:A&amp;B", "A&amp;B", false, off("mu-A_B", "\u25B2"),
          off("md-A_B", "\u25BC")) +
      row("", "Caf__", "prow focusable", "mod:Caf\xC3\xA9", "Caf\xC3\xA9", false, off("mu-Caf__", "\u25B2"),
          off("md-Caf__", "\u25BC")) +
      row("", "My_Mod_", "prow focusable", "mod:My Mod!", "My Mod!", false, off_pair("My_Mod_"), "") +
      row("", "My_Mod_-2", "prow focusable", "mod:My Mod?", "My Mod?", false, off_pair("My_Mod_-2"), "") +
      row("", "a_b", "prow off", "", "a:b", false, off_pair("a_b"), "") +
      row("", "c", "prow focusable", "mod:c", "c", false, off_pair("c"), "") +
      row("", "x_y", "prow off", "", "x,y", false, off_pair("x_y"), "") +
      "<div id=\"r-openmods\" class=\"prow focusable\" act=\"open-mods\"><div class=\"plabel\">Open mods folder"
      "</div><div class=\"pvalue\"><span class=\"inline-button\">Open</span></div><span class=\"pend\"></span></div>";
  EXPECT_EQ(menu_->build_mods_tab(), want);
}

TEST_F(ModsTab, WhatAnXmlParserReads) {
  // Launcher, nothing pending; then in game with a pending list.
  open(0, &port_, 4);
  // Each line gives order, id, class, act, label, pending note, switch text and switch class, then
  // id, class, act and glyph of both arrows. The parser undoes the escaping, so A&B is plain here.
  // An exact match also means that no problems were reported.
  EXPECT_EQ(parsed(menu_->build_mods_tab()),
            "1|m-b|prow focusable|mod:b|b||On|switch on|mu-b|mini off||\u25B2|md-b|mini focusable|moddown:b|\u25BC\n"
            "2|m-a|prow focusable|mod:a|a||On|switch on|mu-a|mini focusable|modup:a|\u25B2|md-a|mini off||\u25BC\n"
            "|m-_pad|prow off|| pad||Off|switch|mu-_pad|mini off||\u25B2|md-_pad|mini off||\u25BC\n"
            "|m-A_B|prow focusable|mod:A&B|A&B||Off|switch|mu-A_B|mini off||\u25B2|md-A_B|mini off||\u25BC\n"
            "|m-Caf__|prow focusable|mod:Caf\u00E9|Caf\u00E9||Off|switch|mu-Caf__|mini off||\u25B2|md-Caf__|mini off||"
            "\u25BC\n"
            "|m-My_Mod_|prow focusable|mod:My Mod!|My Mod!||Off|switch|mu-My_Mod_|mini off||\u25B2|md-My_Mod_|mini "
            "off||\u25BC\n"
            "|m-My_Mod_-2|prow focusable|mod:My Mod?|My Mod?||Off|switch|mu-My_Mod_-2|mini off||\u25B2|md-My_Mod_-2|"
            "mini off||\u25BC\n"
            "|m-a_b|prow off||a:b||Off|switch|mu-a_b|mini off||\u25B2|md-a_b|mini off||\u25BC\n"
            "|m-c|prow focusable|mod:c|c||Off|switch|mu-c|mini off||\u25B2|md-c|mini off||\u25BC\n"
            "|m-x_y|prow off||x,y||Off|switch|mu-x_y|mini off||\u25B2|md-x_y|mini off||\u25BC\n");

  open(1, &port_, 4);
  // Verbs take the bare folder name, not its escaped form, and append the newly enabled mod: b,a
  // becomes b,a,c and then b,a,c,A&B.
  menu_->act("mod:c", nullptr);
  menu_->act("mod:A&B", nullptr);
  // The list is one setting, so an edit marks all ten rows as pending, even the untouched ones. c
  // is third and A&B fourth by the order of the verbs, not by name; a is no longer last and gets a
  // working down arrow.
  EXPECT_EQ(parsed(menu_->build_mods_tab()),
            "1|m-b|prow focusable pending|mod:b|b|Next start|On|switch on|mu-b|mini off||\u25B2|md-b|mini "
            "focusable|moddown:b|\u25BC\n"
            "2|m-a|prow focusable pending|mod:a|a|Next start|On|switch on|mu-a|mini focusable|modup:a|\u25B2|md-a|"
            "mini focusable|moddown:a|\u25BC\n"
            "3|m-c|prow focusable pending|mod:c|c|Next start|On|switch on|mu-c|mini focusable|modup:c|\u25B2|md-c|"
            "mini focusable|moddown:c|\u25BC\n"
            "4|m-A_B|prow focusable pending|mod:A&B|A&B|Next start|On|switch on|mu-A_B|mini focusable|modup:A&B|"
            "\u25B2|md-A_B|mini off||\u25BC\n"
            "|m-_pad|prow off pending|| pad|Next start|Off|switch|mu-_pad|mini off||\u25B2|md-_pad|mini off||\u25BC\n"
            "|m-Caf__|prow focusable pending|mod:Caf\u00E9|Caf\u00E9|Next start|Off|switch|mu-Caf__|mini off||"
            "\u25B2|md-Caf__|mini off||\u25BC\n"
            "|m-My_Mod_|prow focusable pending|mod:My Mod!|My Mod!|Next start|Off|switch|mu-My_Mod_|mini off||"
            "\u25B2|md-My_Mod_|mini off||\u25BC\n"
            "|m-My_Mod_-2|prow focusable pending|mod:My Mod?|My Mod?|Next start|Off|switch|mu-My_Mod_-2|mini off||"
            "\u25B2|md-My_Mod_-2|mini off||\u25BC\n"
            "|m-a_b|prow off pending||a:b|Next start|Off|switch|mu-a_b|mini off||\u25B2|md-a_b|mini off||\u25BC\n"
            "|m-x_y|prow off pending||x,y|Next start|Off|switch|mu-x_y|mini off||\u25B2|md-x_y|mini off||\u25BC\n");
}

TEST_F(ModsTab, EveryRowHasItsHelp) {
  open(0, &port_, 4);
  const std::string note =
      "<br/><br/>This folder's name cannot be kept in the settings: it holds a comma, a colon, a backslash, a line "
      "break or blanks at its ends. Rename the folder to switch it on.";
  // Titles are plain text, so A&B stands unescaped; texts are RML, with br tags as line breaks.
  const struct {
    const char* id;
    std::string title;
    std::string text;
  } cases[] = {
      {"o-texture_pack", "Texture pack", "Replaces the game's textures with the PNG files in<br/>" + dir() + "/textures"},
      {"r-opentex", "Open texture folder",
       "Opens " + dir() + "/textures (created if missing). Put a pack's files there."},
      {"o-dump_textures", "Dump textures",
       "For pack authors: writes every new texture the game uses to<br/>" + dir() + "/texture_dump"},
      {"m-b", "b", kHelp},
      {"m-A_B", "A&B", kHelp},
      {"m-My_Mod_", "My Mod!", kHelp},
      {"m-My_Mod_-2", "My Mod?", kHelp},
      {"m-_pad", " pad", kHelp + note},
      {"m-x_y", "x,y", kHelp + note},
      {"m-a_b", "a:b", kHelp + note},
      {"r-openmods", "Open mods folder",
       "Opens " + dir() + "/mods (created if missing). Add each mod as a folder there.<br/><br/>" + kHelp},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto found = menu_->descriptions.find(c.id);
    ASSERT_NE(found, menu_->descriptions.end());
    EXPECT_EQ(found->second.title, c.title);
    EXPECT_EQ(found->second.text, c.text);
  }
  EXPECT_FALSE(menu_->descriptions.at("m-a").immediate) << "mods change at the next start";
  // 3 + 10 + 1 = 14. The cases above cover eleven; the count also accounts for a, c and Café and
  // shows that linked gets no entry.
  EXPECT_EQ(menu_->descriptions.size(), 14u) << "three texture rows, ten mods, the mods folder's row";
}

TEST_F(ModsTab, TheTextureRowsFollowThePackSetting) {
  // off and none both select Off, yet the help goes on naming the default folder. An empty value
  // means On with that default; the other values are the folder itself, absolute or relative, and
  // select On.
  const struct {
    const char* value;
    const char* selected;
    std::string folder;
  } cases[] = {
      {"off", "o-texture_pack-false", dir() + "/textures"},
      {"none", "o-texture_pack-false", dir() + "/textures"},
      {"", "o-texture_pack-true", dir() + "/textures"},
      {"/packs/hd", "o-texture_pack-true", "/packs/hd"},
      // Where the Open button finds it: in the settings folder.
      {"packs/hd & more", "o-texture_pack-true", dir() + "/packs/hd &amp; more"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    open(0, &port_, 4);
    // The rows read the pending value, so nothing needs to be applied; open has already built them
    // once, hence the rebuild.
    menu_->pending.set("texture_pack", c.value);
    rebuild();
    EXPECT_EQ(selected("o-texture_pack"), c.selected);
    EXPECT_EQ(menu_->descriptions.at("o-texture_pack").text,
              "Replaces the game's textures with the PNG files in<br/>" + c.folder);
    EXPECT_EQ(menu_->descriptions.at("r-opentex").text,
              "Opens " + c.folder + " (created if missing). Put a pack's files there.");
  }
}

TEST_F(ModsTab, WithoutModsTheNoteStandsBeforeTheFoldersRow) {
  // Done before open, so the first build already meets a missing folder rather than an empty one.
  fs::remove_all(folder_.mods());
  open(1, &port_, 4);
  const std::string rml = menu_->build_mods_tab();
  // Ends inside the next row's opening tag, which pins the note directly between the heading and
  // the folder's row.
  const std::string tail =
      "<div class=\"psection\">Mods</div><div class=\"pnote\">No mods installed.</div>"
      "<div id=\"r-openmods\" class=\"prow focusable\" act=\"open-mods\">";
  EXPECT_NE(rml.find(tail), std::string::npos) << rml;
  // No mod rows and no problems leave the checker's output empty.
  EXPECT_EQ(parsed(rml), "");
  fs::create_directories(folder_.mods() / "a");
  rebuild();
  EXPECT_NE(menu_->element("m-a"), nullptr) << "the folder is listed afresh at every rebuild";
  EXPECT_EQ(menu_->element("page")->query_selector(".pnote"), nullptr);
}

}  // namespace
}  // namespace vantrel::frontend::test
