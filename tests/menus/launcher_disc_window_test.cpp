// The disc check as the launcher's window shows it, on the Xvfb server with
// SDL's software renderer: the screenshot run's launcher page for each
// result of the check, a chosen disc refused with its modal, and a disc
// chosen in the real open-file dialog (zenity, answered by xdotool) kept in
// the settings file and played by Start. The discs are the sample's and
// CDs made here by genisoimage or xorriso; every expected digest is taken
// outside the project (sha1sum, with isoinfo or xorriso for a CD's boot
// file). The pictures are compared with the reviewed ones in data/
// (KORVO_WRITE_REFERENCE=1 rewrites them; look at them before committing).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/gdrom/disc_fixture.h"
#include "launcher_window_support.h"
#include "menu_disc_images.h"
#include "render/png/png.h"
#include "x_client.h"

namespace vantrel::frontend {
namespace {

namespace fs = std::filesystem;
namespace fixture = korvo::gdrom::fixture;
using namespace std::chrono_literals;

const fs::path kWork = KORVO_DISC_WINDOW_WORK;
const fs::path kSample = KORVO_SAMPLE_DIR;
const std::string kDriverTitle = "Launcher test";

void write_file(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The SHA-1 that sha1sum gives the file; empty when it fails.
std::string sha1sum(const fs::path& file) {
  std::string output;
  if (fixture::run({KORVO_TEST_SHA1SUM, file.string()}, &output) != 0 || output.size() < 40) return "";
  return output.substr(0, 40);
}

// The value the settings file holds for `key`, as an outside reader sees
// it; "(absent)" when the file or the key is missing.
std::string stored(const fs::path& file, const std::string& key) {
  const fs::path out = kWork / "stored";
  const std::string command = std::string(KORVO_SYSTEM_PYTHON) + " " + KORVO_SETTING_READER + " '" + file.string() +
                              "' " + key + " > '" + out.string() + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return "(absent)";
  return test::read_text(out);
}

// The drivers' leak suppressions, and SDL's own allocations besides: the
// thread record of SDL's zenity dialog (112 bytes and its name) stays
// allocated after the dialog has answered and its thread has ended, and
// this program's exit shows it as a leak. SDL is built without frame
// pointers, so its allocations are named no deeper than its allocator;
// the fast unwinding cannot be given up, as lavapipe's threads would stall.
// Other runs of the program, without the dialog, still check SDL's
// allocations.
fs::path dialog_leaks() {
  const fs::path file = kWork / "dialog_leaks.supp";
  write_file(file, test::read_text(KORVO_DRIVER_LEAKS) + "leak:SDL_calloc_REAL\nleak:SDL_malloc_REAL\n");
  return file;
}

class LauncherDisc : public ::testing::Test {
 protected:
  void SetUp() override {
    display = test::xvfb_display();
    if (display.empty()) GTEST_SKIP() << "no X server";
    if (!fs::exists(kSample / "sample.toml")) GTEST_SKIP() << "the sample disc was not made";
    if (!test::have_disc_tools()) GTEST_SKIP() << "genisoimage or xorriso, isoinfo or xorriso and sha1sum needed";
    fs::remove_all(kWork);
    fs::create_directories(kWork / "shots");
    // The sample's boot file as the build linked it: the digest its disc
    // must give.
    sample_digest = sha1sum(KORVO_SAMPLE_BOOT);
    ASSERT_EQ(sample_digest.size(), 40u);
    // A CD of another program, and one whose file system lacks the boot file.
    test::make_cd_files(kWork / "other", true);
    test::make_cd_files(kWork / "bare", false);
    other_digest = test::outside_sha1(kWork / "other" / "image.iso");
    ASSERT_EQ(other_digest.size(), 40u);
    ASSERT_NE(other_digest, sample_digest);
  }

  // The driver's game configuration, expecting `digest` (none when empty).
  fs::path game_config(const std::string& digest) const {
    const fs::path file = kWork / "game.toml";
    write_file(kWork / "empty.bin", "");
    write_file(file, "[game]\nid = \"skimrace\"\ntitle = \"Skimrace\"\nproduct = \"T-36802N\"\nregion = \"USA\"\n" +
                         (digest.empty() ? std::string() : "[disc]\nsha1_1st_read = \"" + digest + "\"\n") +
                         "[binary]\npath = \"" + (kWork / "empty.bin").string() +
                         "\"\nload_address = 0x8C010000\nlink_address = 0x0C010000\nentry = 0x0C010000\n");
    return file;
  }
  std::vector<std::string> driver(const fs::path& config, std::vector<std::string> options) const {
    std::vector<std::string> args = {KORVO_LAUNCHER_DRIVER, KORVO_BUILD_DIR, settings.string(), "--config",
                                     config.string()};
    args.insert(args.end(), options.begin(), options.end());
    return args;
  }
  std::map<std::string, std::string> environment(std::map<std::string, std::string> extra = {}) const {
    std::map<std::string, std::string> env = test::launcher_environment(display, kWork);
    for (const auto& [name, value] : extra) env[name] = value;
    return env;
  }
  // The visible window whose name matches `title`; 0 when none came.
  unsigned long window_id(const std::string& title) const {
    const fs::path out = kWork / "window-id";
    const std::string command = "DISPLAY=" + display + " timeout 30 xdotool search --sync --onlyvisible --name '" +
                                title + "' > '" + out.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) return 0;
    return std::stoul("0" + test::read_text(out));
  }

  std::string display;
  std::string sample_digest, other_digest;
  const fs::path settings = kWork / "settings.ini";
};

// One launcher picture for each result of the check of the saved disc,
// which the screenshot run settles before it draws.
TEST_F(LauncherDisc, TheScreenshotRunShowsEachResultOfTheCheck) {
  const struct {
    const char* name;
    fs::path disc;
    bool expects;  // the configuration names the sample's digest
  } cases[] = {
      {"verified", kSample / "disc.gdi", true},
      {"readable_without_expected", kSample / "disc.chd", false},
      {"other_release", kWork / "other" / "disc.cue", true},
      {"no_boot_file", kWork / "bare" / "disc.gdi", true},
      {"cannot_open", kWork / "missing" / "disc.cue", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(settings, "disc = " + c.disc.string() + "\n");
    const fs::path picture = kWork / "shots" / (std::string(c.name) + ".png");
    const fs::path config = game_config(c.expects ? sample_digest : "");
    std::vector<std::string> args = driver(config, {"--screenshot", picture.string(), "--screen", "launcher"});
    args.insert(args.begin(), {"/usr/bin/timeout", "-s", "KILL", "60"});
    const auto r = korvo::test::run_process(args, environment(), kWork.string());
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.out, "launcher: wrote " + picture.string() + "\n");
    EXPECT_EQ(r.err, "outcome 1\n");
    ASSERT_TRUE(fs::exists(picture));
    test::compare_with_reference(picture, "launcher_window_disc_" + std::string(c.name) + ".png");
  }
}

// A disc of another release chosen in the dialog is refused with a modal
// that shows both digests, the disc's first; the saved disc stays, and so
// does its line behind the modal.
TEST_F(LauncherDisc, AChosenDiscOfAnotherReleaseIsRefusedWithBothDigests) {
  if (std::system("command -v zenity >/dev/null 2>&1") != 0) GTEST_SKIP() << "no zenity";
  test::XClient x(display);
  ASSERT_TRUE(x.connected());
  // Another release's boot file: the digest the configuration expects.
  const fs::path release = kWork / "release.bin";
  fixture::write_file(release, fixture::pattern(70000, 9));
  const std::string expected = sha1sum(release);
  ASSERT_EQ(expected.size(), 40u);
  ASSERT_NE(expected, other_digest);
  const fs::path saved = kWork / "bare" / "disc.cue";
  write_file(settings, "disc = " + saved.string() + "\n");

  test::WatchedProcess launcher(driver(game_config(expected), {}), environment(), kWork);
  const unsigned long window = window_id(kDriverTitle);
  ASSERT_NE(window, 0u);
  test::FileDialog dialog(display, kWork);
  ASSERT_NE(dialog.open_from(window), 0u);
  const fs::path chosen = kWork / "other" / "disc.gdi";
  ASSERT_TRUE(dialog.choose(chosen.string()));
  EXPECT_TRUE(launcher.wait_for("launcher: disc refused: Wrong release or revision\n", 30s)) << launcher.out();

  // The window's picture once the modal has settled, with the pointer that
  // earlier tests may have left over the page moved off the window.
  ASSERT_EQ(dialog.xdotool("mousemove --sync 1919 1079"), 0);
  test::Picture shown, previous;
  for (int tries = 0; tries < 50; ++tries) {
    std::this_thread::sleep_for(200ms);
    if (!x.grab(window, shown)) continue;
    if (shown == previous) break;
    previous = shown;
  }
  ASSERT_GT(shown.width, 0u);
  std::vector<uint32_t> rgba(shown.rgb.size());
  for (size_t i = 0; i < rgba.size(); ++i) {
    const uint32_t rgb = shown.rgb[i];
    rgba[i] = 0xFF00'0000u | (rgb & 0xFFu) << 16 | (rgb & 0xFF00u) | (rgb >> 16 & 0xFFu);
  }
  const fs::path picture = kWork / "shots" / "refused.png";
  ASSERT_TRUE(korvo::png::write_file(picture, rgba.data(), shown.width, shown.height));
  test::compare_with_reference(picture, "launcher_window_disc_refused.png");

  EXPECT_TRUE(x.close(window));
  EXPECT_EQ(launcher.wait_exit(), 1) << launcher.err();
  EXPECT_EQ(launcher.out(), "launcher: disc refused: Wrong release or revision\n");
  EXPECT_EQ(stored(settings, "disc"), saved.string());
}

// The real program: a disc chosen in the dialog is saved at once (read
// back by a reader of the file's format), and Start plays the sample from
// it. The configuration names no image of its own and no extracted boot
// file, so the game can only have come off the chosen disc.
TEST_F(LauncherDisc, StartPlaysTheDiscChosenInTheDialog) {
  if (std::system("command -v zenity >/dev/null 2>&1") != 0) GTEST_SKIP() << "no zenity";
  const fs::path config = kWork / "sample.toml";
  write_file(config, "[game]\nid = \"korvo_sample\"\ntitle = \"Korvo sample program\"\nregion = \"USA\"\n"
                     "[disc]\nsha1_1st_read = \"" + sample_digest + "\"\n"
                     "[binary]\npath = \"not-extracted/1ST_READ.BIN\"\nload_address = 0x8C010000\n"
                     "link_address = 0x0C010000\nentry = 0x0C010000\n");
  const fs::path chosen = kWork / "my discs" / "chosen disc.chd";
  fs::create_directories(chosen.parent_path());
  fs::copy_file(kSample / "disc.chd", chosen);

  test::WatchedProcess program(
      {KORVO_SAMPLE_VANTREL, "--launcher", "--config", config.string(), "--max-seconds", "30"},
      environment({{"VANTREL_SETTINGS", settings.string()},
                   {"VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json"},
                   {"LP_NUM_THREADS", "2"},
                   {"KORVO_NO_PIPELINE_CACHE", "1"},
                   // The game's window draws through lavapipe, whose own
                   // leaks are told apart by library name.
                   {"LD_PRELOAD", "/usr/lib/x86_64-linux-gnu/libvulkan_lvp.so libX11.so.6 libX11-xcb.so.1 libxcb.so.1"},
                   {"ASAN_OPTIONS", "verify_asan_link_order=0"},
                   {"LSAN_OPTIONS", "suppressions=" + dialog_leaks().string() + ":print_suppressions=0"}}),
      kWork);
  const unsigned long window = window_id("^vantrel$");  // the sample registers no port
  ASSERT_NE(window, 0u);
  test::FileDialog dialog(display, kWork);
  ASSERT_NE(dialog.open_from(window), 0u);
  ASSERT_TRUE(dialog.choose(chosen.string()));
  ASSERT_TRUE(program.wait_for("launcher: disc loaded: " + chosen.string() + "\n", 30s)) << program.out();
  EXPECT_EQ(stored(settings, "disc"), chosen.string());

  // The chosen disc has the focus on Start Game.
  ASSERT_TRUE(dialog.press(window, "Return"));
  EXPECT_EQ(program.wait_exit(), 0) << program.err();
  const std::string out = program.out();
  EXPECT_TRUE(out.starts_with("launcher: disc loaded: " + chosen.string() + "\nlauncher: start game\n")) << out;
  EXPECT_TRUE(contains(out, "\nsample: start\ndata: DATA.BIN 10340 bytes, checksum becd6267\n")) << out;
  EXPECT_TRUE(contains(out, "\nsample: done\n")) << out;
  EXPECT_TRUE(contains(out, "stop: returned from the entry function\n")) << out;
  EXPECT_EQ(stored(settings, "disc"), chosen.string());
}

}  // namespace
}  // namespace vantrel::frontend
