// The disc check as the launcher's loaded page shows it: the saved disc is
// checked when the page loads and its line and start item follow the
// result; the in-game menu checks nothing.
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "menu_disc_support.h"
#include "menu_fixture.h"
#include "ui/dom/element.h"

namespace vantrel::frontend::test {
namespace {

class DiscOnPage : public LauncherMenu {
 protected:
  // A menu of `mode` over a game configuration that expects `digest`.
  void make_configured_menu(int mode, const std::string& digest) {
    const fs::path config_file = exe_.path() / "skimrace.toml";
    std::ofstream(config_file) << "[game]\nid = \"skimrace\"\ntitle = \"Skimrace\"\n[disc]\nsha1_1st_read = \""
                               << digest
                               << "\"\n[binary]\npath = \"boot.bin\"\nload_address = 0x8C010000\nentry = 0x8C010000\n";
    menu_ = std::make_unique<MenuUi>(MenuUi::Config{&settings_, nullptr, config_file, exe_.path(), "vantrel 0.1.0"},
                                     mode, MenuUi::Hooks{});
    ASSERT_TRUE(menu_->config_loaded) << menu_->config_error;
    std::string error;
    ASSERT_TRUE(menu_->load_page(context_, &error)) << error;
  }
  std::string disc_line() const {
    ui::Element* line = menu_->element("l-disc");
    if (line == nullptr || line->child_count() == 0) return "(no disc line)";
    return line->child(0)->text();
  }
  korvo::gdrom::fixture::TempDir discs_;
};

TEST_F(DiscOnPage, TheSavedDiscIsCheckedWhenThePageLoads) {
  if (!have_disc_tools()) GTEST_SKIP() << "genisoimage or xorriso, isoinfo and sha1sum needed";
  const TestCd cd = make_cd(discs_.path(), true);
  ASSERT_TRUE(settings_.set("disc", cd.gdi.string()));
  make_configured_menu(0, cd.digest);
  EXPECT_TRUE(menu_->verifying);
  EXPECT_TRUE(menu_->verify_task.valid());

  for (int i = 0; i < 6000 && menu_->verifying; ++i) {
    menu_->update();
    if (menu_->verifying) {
      EXPECT_EQ(disc_line(), "Checking disc…");
      EXPECT_EQ(menu_->element("l-start")->attribute("act"), "load");
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ASSERT_FALSE(menu_->verifying);
  EXPECT_EQ(menu_->disc_check.status, 1);
  EXPECT_EQ(disc_line(), "✓  disc.gdi  —  verified");
  EXPECT_EQ(menu_->element("l-start")->attribute("act"), "start");
  EXPECT_NE(menu_->element("l-change"), nullptr);

  // A refused choice leaves that line behind its modal.
  testing::internal::CaptureStdout();
  menu_->choose_disc((discs_ / "missing.cue").string());
  testing::internal::GetCapturedStdout();
  menu_->update();
  EXPECT_TRUE(menu_->modal_open);
  EXPECT_EQ(disc_line(), "✓  disc.gdi  —  verified");
  EXPECT_EQ(menu_->element("l-start")->attribute("act"), "start");
}

TEST_F(DiscOnPage, TheInGameMenuChecksNothing) {
  ASSERT_TRUE(settings_.set("disc", (discs_ / "missing.gdi").string()));
  make_configured_menu(1, "");
  EXPECT_FALSE(menu_->verifying);
  EXPECT_FALSE(menu_->verify_task.valid());
  EXPECT_EQ(menu_->disc_check.status, 0);
}

}  // namespace
}  // namespace vantrel::frontend::test
