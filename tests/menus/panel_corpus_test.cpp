// The Chromium layout check's snapshots of the settings panel
// (tests/ui/layout_cases/launcher/panel_*.rml) stay what the builders write:
// the launcher page with the panel over it, its pane filled as describe
// fills it. KORVO_WRITE_REFERENCE=1 rewrites them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "panel_fixture.h"
#include "temp_folder.h"

namespace vantrel::frontend::test {
namespace {

namespace fs = std::filesystem;

class PanelCorpus : public PanelMenu {};

TEST_F(PanelCorpus, TheLayoutCorpusHoldsTheBuiltPanels) {
  struct Case {
    const char* name;
    int tab;
    const char* described;  // the row whose help fills the pane
    std::function<void(MenuUi&)> set;
  };
  const Case cases[] = {
      {"general_about", 0, "r-about", [](MenuUi&) {}},
      {"graphics_pending_pad", 2, "o-latency",
       [](MenuUi& menu) {
         menu.pads = {"Pad"};
         menu.pending.set("scale", "4");
         menu.pending.set("aspect", "original");
       }},
      {"sound", 3, "o-clip", [](MenuUi&) {}},
  };
  const fs::path corpus = fs::path(KORVO_LAYOUT_CASES) / "launcher";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make_menu();
    menu_->config.port = &port_;
    menu_->config_loaded = true;
    menu_->game_config.title = "Skimrace";
    menu_->disc_check.status = 1;
    menu_->disc_check.path = "/discs/Skimrace.gdi";
    menu_->tab = c.tab;
    c.set(*menu_);
    std::string rml = menu_->build_launcher_page() + menu_->build_panel();
    const MenuUi::Description& help = menu_->descriptions.at(c.described);
    const std::string empty_pane = "<div id=\"pdesc-title\"></div><div id=\"pdesc-text\"></div>";
    size_t pane = rml.find(empty_pane);
    ASSERT_NE(pane, std::string::npos);
    rml.replace(pane, empty_pane.size(),
                "<div id=\"pdesc-title\">" + escape_rml(help.title) + "</div><div id=\"pdesc-text\">" + help.text +
                    "</div>");
    const std::string text = "<inner>" + rml + "</inner>\n";
    const fs::path file = corpus / (std::string("panel_") + c.name + ".rml");
    if (std::getenv("KORVO_WRITE_REFERENCE") != nullptr) {
      korvo::test::write_text(file, text);
      continue;
    }
    EXPECT_EQ(korvo::test::read_text(file), text) << file;
  }
}

}  // namespace
}  // namespace vantrel::frontend::test
