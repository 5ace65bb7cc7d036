/*
 * Prepares and cleans up the run of a window test. SetUp checks for the sample, takes the X
 * server's display and makes a fresh folder; a test then hands both to sample_window_env for the
 * program it starts and to find_window for the window it drives. The waits that poll,
 * steady_grab's among them, go through eventually.
 */
#include "sample_window.h"

#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace vantrel::frontend::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool eventually(const std::function<bool()>& condition, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    // The time is looked at only after a failed try, so the condition runs at least once, and a
    // slow one can overrun the limit by its own length.
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

std::map<std::string, std::string> sample_window_env(const std::string& display, const fs::path& home) {
  return {{"DISPLAY", display},
          {"SDL_VIDEODRIVER", "x11"},
          {"VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json"},
          {"LP_NUM_THREADS", "2"},
          {"HOME", home.string()},
          {"XDG_DATA_HOME", (home / "share").string()},
          {"APPDATA", (home / "appdata").string()},
          {"VANTREL_SETTINGS", "\x01unset"},
          {"VANTREL_NO_LAUNCHER", "\x01unset"},
          {"VANTREL_NO_OVERLAY", "\x01unset"},
          {"SDL_AUDIO_DRIVER", "dummy"},
          {"KORVO_NO_PIPELINE_CACHE", "1"},
          // Under LeakSanitizer the driver's own leaks are told apart by
          // library name, which needs the libraries still loaded at exit.
          {"LD_PRELOAD", "/usr/lib/x86_64-linux-gnu/libvulkan_lvp.so libX11.so.6 libX11-xcb.so.1 libxcb.so.1"},
          {"ASAN_OPTIONS", "verify_asan_link_order=0"},
          {"LSAN_OPTIONS", "suppressions=" KORVO_DRIVER_LEAKS},
          {"UBSAN_OPTIONS", "print_stacktrace=1"}};
}

unsigned long find_window(const std::string& display, const std::string& pattern, const fs::path& scratch) {
  // The shell sees the pattern inside single quotes, so it must not contain one.
  return first_window(display, "--sync --name '" + pattern + "'", scratch);
}

void SampleWindowTest::SetUp() {
  if (!fs::exists(sample_ / "sample.toml")) GTEST_SKIP() << "the sample disc was not made";
  display = xvfb_display();
  if (display.empty()) GTEST_SKIP() << "no X server";
  if (pointer_away_) {
    ASSERT_EQ(xdotool(display, "mousemove 4000 4000"), 0);
  }
  // mkdtemp replaces the six X's in place, so the string must be writable and holds the real path
  // afterwards.
  std::string pattern = "/tmp/" + name_ + "-XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  dir = pattern;
}

void SampleWindowTest::TearDown() {
  // TearDown also runs after a skipped or failed SetUp, when dir is still empty and there is
  // nothing to remove.
  if (!dir.empty()) fs::remove_all(dir);
}

}  // namespace vantrel::frontend::test
