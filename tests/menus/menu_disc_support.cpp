/*
 * Builds the images and the page-less menu that the disc tests run on; menus made here share the
 * fixture's one settings object.
 */
#include "menu_disc_support.h"

namespace vantrel::frontend::test {

namespace fixture = korvo::gdrom::fixture;

TestCd make_cd(const fs::path& folder, bool with_boot_file) {
  TestCd cd{folder / "disc.cue", folder / "disc.gdi", {}, {}};
  make_cd_files(folder, with_boot_file);
  // Made from the CUE sheet, so make_cd_files has to run first; chd stays empty when the
  // conversion fails too.
  if (fixture::have_chdman() && fixture::make_chd(cd.cue, folder / "disc.chd")) cd.chd = folder / "disc.chd";
  if (with_boot_file) cd.digest = outside_sha1(folder / "image.iso");
  return cd;
}

void BareMenu::SetUp() {
  settings_file_ = dir_ / "settings.ini";
  settings_.load(settings_file_);
  menu_ = make_menu();
}

std::unique_ptr<MenuUi> BareMenu::make_menu() {
  MenuUi::Config config;
  config.settings = &settings_;
  config.exe_dir = dir_.path();
  return std::make_unique<MenuUi>(config, 0, MenuUi::Hooks{});
}

void BareMenu::expect_digest(const std::string& digest) {
  // Set by hand, so no configuration file is needed.
  menu_->config_loaded = true;
  menu_->game_config.title = "Skimrace";
  menu_->game_config.sha1_1st_read = digest;
}

}  // namespace vantrel::frontend::test
