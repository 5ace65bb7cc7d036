#include "menu_disc_support.h"

#include <algorithm>
#include <cctype>

namespace vantrel::frontend::test {

namespace fixture = korvo::gdrom::fixture;

namespace {

const std::string kIsoinfo = KORVO_TEST_ISOINFO;
const std::string kXorriso = KORVO_TEST_XORRISO;
const std::string kSha1sum = KORVO_TEST_SHA1SUM;

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

std::string outside_sha1(const fs::path& iso) {
  std::string command;
  if (!kIsoinfo.empty()) {
    command = kIsoinfo + " -i " + quoted(iso) + " -x '/1ST_READ.BIN;1' | " + kSha1sum;
  } else {
    const fs::path out = iso.parent_path() / "extracted.bin";
    command = kXorriso + " -osirrox on -indev " + quoted(iso) + " -extract /1ST_READ.BIN " + quoted(out) +
              " >/dev/null 2>&1 && " + kSha1sum + " " + quoted(out);
  }
  std::string output;
  if (fixture::run({"/bin/sh", "-c", command}, &output) != 0) return "";
  return output.substr(0, 40);
}

}  // namespace

TestCd make_cd(const fs::path& folder, bool with_boot_file) {
  TestCd cd{folder / "disc.cue", folder / "disc.gdi", {}, {}};
  const fs::path tree = folder / "tree";
  fs::create_directories(tree);
  if (with_boot_file) fixture::write_file(tree / "1ST_READ.BIN", fixture::pattern(70000, 7));
  fixture::write_file(tree / "DATA.BIN", fixture::pattern(3000, 8));
  fixture::write_file(folder / "image.iso", fixture::make_iso(tree, fixture::ip_bin("1ST_READ.BIN"), 0, folder));
  fs::remove_all(tree);
  fixture::write_text(cd.cue, "FILE \"image.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n");
  fixture::write_text(cd.gdi, "1\n1 0 4 2048 image.iso 0\n");
  if (fixture::have_chdman() && fixture::make_chd(cd.cue, folder / "disc.chd")) cd.chd = folder / "disc.chd";
  if (with_boot_file) cd.digest = outside_sha1(folder / "image.iso");
  return cd;
}

bool have_disc_tools() {
  return fixture::have_iso_tool() && !kSha1sum.empty() && (!kIsoinfo.empty() || !kXorriso.empty());
}

std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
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
  menu_->config_loaded = true;
  menu_->game_config.title = "Skimrace";
  menu_->game_config.sha1_1st_read = digest;
}

}  // namespace vantrel::frontend::test
