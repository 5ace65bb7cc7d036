// What the menu's disc tests share: images made at test time (a one-track
// CD by genisoimage or xorriso, its CUE and GDI sheets and a CHD by chdman),
// the boot file's digest as tools outside the project see it, and a
// launcher menu without a document over a settings file of its own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/gdrom/disc_fixture.h"
#include "frontend/settings.h"
#include "menu_disc_images.h"
#include "menus/menu_ui.h"

namespace vantrel::frontend::test {

namespace fs = std::filesystem;

// image.iso, disc.cue and disc.gdi in `folder` (made when missing), and
// disc.chd when chdman is there.
struct TestCd {
  fs::path cue, gdi, chd;  // chd empty without chdman
  std::string digest;      // of 1ST_READ.BIN; empty without one
};
TestCd make_cd(const fs::path& folder, bool with_boot_file);

// A launcher menu (mode 0) that never loads a page: its render step does
// nothing, so update only collects and clears `dirty`.
class BareMenu : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override { menu_.reset(); }
  std::unique_ptr<MenuUi> make_menu();
  // A loaded configuration that expects `digest`.
  void expect_digest(const std::string& digest);

  korvo::gdrom::fixture::TempDir dir_;
  fs::path settings_file_;
  Settings settings_;
  std::unique_ptr<MenuUi> menu_;
};

}  // namespace vantrel::frontend::test
