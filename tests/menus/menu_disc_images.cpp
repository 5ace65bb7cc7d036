/*
 * Builds small CD images, one ISO under both a cue and a gdi sheet, and takes the SHA-1 of the
 * boot file inside with outside tools, so the expected digest does not come from the project's own
 * disc reader. outside_sha1 needs an ISO such as make_cd_files leaves in its folder.
 * have_disc_tools tells beforehand whether the programs for both steps are there.
 */
#include "menu_disc_images.h"

#include <algorithm>
#include <cctype>

#include "engine/gdrom/disc_fixture.h"

namespace vantrel::frontend::test {

namespace fs = std::filesystem;
namespace fixture = korvo::gdrom::fixture;

namespace {

const std::string kIsoinfo = KORVO_TEST_ISOINFO;
const std::string kXorriso = KORVO_TEST_XORRISO;
const std::string kSha1sum = KORVO_TEST_SHA1SUM;

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

}  // namespace

void make_cd_files(const fs::path& folder, bool with_boot_file) {
  const fs::path tree = folder / "tree";
  fs::create_directories(tree);
  if (with_boot_file) fixture::write_file(tree / "1ST_READ.BIN", fixture::pattern(70000, 7));
  fixture::write_file(tree / "DATA.BIN", fixture::pattern(3000, 8));
  // The boot sector names 1ST_READ.BIN even when that file was left out, which gives a disc that
  // points to a missing boot file.
  fixture::write_file(folder / "image.iso", fixture::make_iso(tree, fixture::ip_bin("1ST_READ.BIN"), 0, folder));
  fs::remove_all(tree);
  fixture::write_text(folder / "disc.cue", "FILE \"image.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n");
  fixture::write_text(folder / "disc.gdi", "1\n1 0 4 2048 image.iso 0\n");
}

std::string outside_sha1(const fs::path& iso) {
  std::string command;
  // isoinfo is preferred because it writes the file to a pipe; xorriso has to extract it beside
  // the ISO first.
  if (!kIsoinfo.empty()) {
    command = kIsoinfo + " -i " + quoted(iso) + " -x '/1ST_READ.BIN;1' | " + kSha1sum;
  } else {
    const fs::path out = iso.parent_path() / "extracted.bin";
    command = kXorriso + " -osirrox on -indev " + quoted(iso) + " -extract /1ST_READ.BIN " + quoted(out) +
              " >/dev/null 2>&1 && " + kSha1sum + " " + quoted(out);
  }
  std::string output;
  if (fixture::run({"/bin/sh", "-c", command}, &output) != 0) return "";
  // sha1sum prints 40 hex digits and then a file name, which is cut off here.
  return output.substr(0, 40);
}

bool have_disc_tools() {
  return fixture::have_iso_tool() && !kSha1sum.empty() && (!kIsoinfo.empty() || !kXorriso.empty());
}

std::string upper(std::string text) {
  // toupper is undefined for negative values, so the characters are passed as unsigned.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

}  // namespace vantrel::frontend::test
