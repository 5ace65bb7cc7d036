// What the launcher's window tests share: the X server the Xvfb fixture
// started (x_display.h), the environment a launcher runs in there, a
// launcher whose output lands in files the test can watch while it runs,
// and the reviewed pictures in data/ (KORVO_WRITE_REFERENCE=1 rewrites
// them; look at them before committing).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "process.h"
#include "render/png/png.h"
#include "x_display.h"

namespace vantrel::frontend::test {

// A launcher on `display` with SDL's software renderer, its settings and
// folders under `home`, and no launcher variable of the caller's.
inline std::map<std::string, std::string> launcher_environment(const std::string& display,
                                                               const std::filesystem::path& home) {
  return {{"DISPLAY", display},
          {"SDL_VIDEODRIVER", "x11"},
          {"SDL_RENDER_DRIVER", "software"},
          // The software renderer shows its picture through X itself, not
          // through a second, hardware renderer.
          {"SDL_FRAMEBUFFER_ACCELERATION", "0"},
          {"HOME", home.string()},
          {"XDG_CONFIG_HOME", (home / "config").string()},
          {"XDG_DATA_HOME", (home / "share").string()},
          {"APPDATA", (home / "appdata").string()},
          {"VANTREL_SETTINGS", "\x01unset"},
          {"VANTREL_NO_LAUNCHER", "\x01unset"},
          {"VANTREL_LAUNCHER_KEYS", "\x01unset"},
          {"VANTREL_LAUNCHER_DRAFT", "\x01unset"},
          {"VANTREL_LAUNCHER_PADS", "\x01unset"},
          {"VANTREL_LAUNCHER_FOCUS", "\x01unset"},
          {"KORVO_TEST_WINDOW_ICON", "\x01unset"},
          {"SDL_AUDIO_DRIVER", "dummy"},
          // Under LeakSanitizer the X libraries' own leaks are told apart by
          // library name, which needs them still loaded at exit.
          {"LD_PRELOAD", "libX11.so.6 libX11-xcb.so.1 libxcb.so.1"},
          {"ASAN_OPTIONS", "verify_asan_link_order=0:fast_unwind_on_malloc=0"},
          {"LSAN_OPTIONS", "suppressions=" KORVO_DRIVER_LEAKS ":print_suppressions=0"},
          {"UBSAN_OPTIONS", "print_stacktrace=1"}};
}

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A launcher window test on the fixture's X server, over a work folder of
// its own emptied before each test; skipped when no server runs. A
// subclass's SetUp calls this one first and returns when IsSkipped().
class LauncherWindowTest : public ::testing::Test {
 protected:
  explicit LauncherWindowTest(std::filesystem::path work) : work(std::move(work)) {}
  void SetUp() override {
    display = xvfb_display();
    if (display.empty()) GTEST_SKIP() << "no X server";
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
  }
  int xdotool(const std::string& arguments) const { return test::xdotool(display, arguments); }

  const std::filesystem::path work;
  std::string display;
};

// A game configuration, game.toml in `folder`, whose boot file is an empty
// file beside it: the launcher loads it and names the game "Skimrace".
inline void write_empty_game(const std::filesystem::path& folder) {
  std::ofstream(folder / "empty.bin", std::ios::binary);
  std::ofstream(folder / "game.toml", std::ios::binary)
      << "[game]\nid = \"skimrace\"\ntitle = \"Skimrace\"\n[binary]\npath = \"" + (folder / "empty.bin").string() +
             "\"\nload_address = 0x8C010000\nlink_address = 0x0C010000\nentry = 0x0C010000\n";
}

// A program run in the background with its standard output and error in
// files, so that the test can wait for a line while it runs. It is killed
// after `seconds` so that a failing test cannot hang the run.
class WatchedProcess {
 public:
  WatchedProcess(std::vector<std::string> args, const std::map<std::string, std::string>& env,
                 const std::filesystem::path& folder, int seconds = 90)
      : out_(folder / "watched.out"), err_(folder / "watched.err") {
    std::filesystem::remove(out_);
    std::filesystem::remove(err_);
    args.insert(args.begin(), {"/bin/sh", "-c", "exec \"$@\" >'" + out_.string() + "' 2>'" + err_.string() + "'",
                               "sh", "/usr/bin/timeout", "-s", "KILL", std::to_string(seconds)});
    done_ = std::async(std::launch::async,
                       [=] { return korvo::test::run_process(args, env, folder.string()).exit_code; });
  }
  // True once standard output holds `line`.
  bool wait_for(const std::string& line, std::chrono::seconds limit = std::chrono::seconds(60)) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (read_text(out_).find(line) != std::string::npos) return true;
      if (done_.wait_for(std::chrono::milliseconds(20)) == std::future_status::ready)
        return read_text(out_).find(line) != std::string::npos;
    }
    return false;
  }
  // The exit code once the program ended; -1 when it did not within `limit`.
  int wait_exit(std::chrono::seconds limit = std::chrono::seconds(90)) {
    if (done_.wait_for(limit) != std::future_status::ready) return -1;
    return done_.get();
  }
  std::string out() const { return read_text(out_); }
  std::string err() const { return read_text(err_); }

 private:
  std::filesystem::path out_, err_;
  std::shared_future<int> done_;
};

// The real open-file dialog (zenity) that Load Game opens, answered
// through xdotool as the player answers it.
class FileDialog {
 public:
  FileDialog(std::string display, std::filesystem::path scratch)
      : display_(std::move(display)), scratch_(std::move(scratch)), earlier_(visible()) {}
  // A dialog left open would take the next test's keys.
  ~FileDialog() {
    if (shown_ != 0) xdotool("windowkill " + std::to_string(shown_));
  }
  FileDialog(const FileDialog&) = delete;
  FileDialog& operator=(const FileDialog&) = delete;

  int xdotool(const std::string& arguments) const { return test::xdotool(display_, arguments); }
  // A key pressed in a window as the player presses it.
  bool press(unsigned long window, const std::string& key) const {
    return xdotool("windowfocus --sync " + std::to_string(window)) == 0 && xdotool("key " + key) == 0;
  }
  // Presses Return in the launcher's window, where Load Game has the focus,
  // until a dialog no earlier test left shows; its id, 0 when none came. A
  // busy machine may map the window before the page takes keys; once the
  // dialog is asked for, another press asks nothing more.
  unsigned long open_from(unsigned long window) {
    for (int attempt = 0; attempt < 3 && shown_ == 0; ++attempt) {
      press(window, "Return");
      shown_ = wait_shown(std::chrono::seconds(10));
    }
    return shown_;
  }
  // Closes the dialog as its Escape key does.
  bool cancel() {
    if (!press(shown_, "Escape")) return false;
    wait_gone();
    return true;
  }
  // Whether the dialog opened last is still shown.
  bool showing() const { return shown_ != 0 && visible().count(shown_) != 0; }
  // Types `path` into the dialog's location field and accepts it.
  bool choose(const std::string& path) {
    if (!press(shown_, "ctrl+l") || xdotool("type --delay 20 '" + path + "'") != 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (!press(shown_, "Return")) return false;
    wait_gone();
    return true;
  }

 private:
  std::set<unsigned long> visible() const {
    const std::vector<unsigned long> ids = search_windows(display_, "--onlyvisible --class zenity", scratch_ / "dialog-ids");
    return {ids.begin(), ids.end()};
  }
  unsigned long wait_shown(std::chrono::steady_clock::duration wait) const {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < until) {
      for (unsigned long id : visible()) {
        if (earlier_.count(id) != 0) continue;
        std::this_thread::sleep_for(std::chrono::seconds(1));  // mapped is not yet ready for keys
        return id;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
  }
  void wait_gone() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (visible().count(shown_) != 0 && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // for the launcher's next turn
  }

  std::string display_;
  std::filesystem::path scratch_;
  std::set<unsigned long> earlier_;
  unsigned long shown_ = 0;
};

// The reviewed picture of a screen, or the rewritten one.
inline void compare_with_reference(const std::filesystem::path& picture, const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path reference = fs::path(KORVO_MENUS_TEST_DATA) / name;
  if (std::getenv("KORVO_WRITE_REFERENCE") != nullptr) {
    fs::copy_file(picture, reference, fs::copy_options::overwrite_existing);
    return;
  }
  korvo::png::Image want, got;
  std::string error;
  ASSERT_TRUE(korvo::png::read_file(reference, want, &error)) << error;
  ASSERT_TRUE(korvo::png::read_file(picture, got, &error)) << error;
  if (want.width != got.width || want.height != got.height || want.rgba != got.rgba) {
    const fs::path kept = fs::path(::testing::TempDir()) / name;
    fs::copy_file(picture, kept, fs::copy_options::overwrite_existing);
    ADD_FAILURE() << "the picture differs from " << reference << "; this run's is " << kept;
  }
  for (uint32_t pixel : got.rgba) {
    if (pixel >> 24 != 0xFF) {
      ADD_FAILURE() << name << " is not opaque throughout";
      break;
    }
  }
}

}  // namespace vantrel::frontend::test
