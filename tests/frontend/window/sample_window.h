// What the window tests share to run a sample program on the Xvfb server:
// the server's display, the run's environment, the window's id, and waiting
// for a condition.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "x_display.h"

namespace vantrel::frontend::test {

std::string read_file(const std::filesystem::path& path);
bool contains(const std::string& text, const std::string& part);

// Polls until the condition holds, for at most `limit`.
bool eventually(const std::function<bool()>& condition, std::chrono::seconds limit);

// The environment of a window run on lavapipe with its home in `home` and the
// frontend's own switches unset; a test adds or overrides its own entries.
std::map<std::string, std::string> sample_window_env(const std::string& display, const std::filesystem::path& home);

// The id of the first window whose name matches `pattern` (xdotool's regular
// expression), waiting up to 30 s; 0 when none appears. `scratch` holds the answer.
unsigned long find_window(const std::string& display, const std::string& pattern,
                          const std::filesystem::path& scratch);

// A window run of a sample program: skipped without the sample's disc or
// an X server; `dir` is a fresh folder for the run, removed afterwards.
// With `pointer_away` the real pointer first moves off every window, so
// that only what the test points at reaches the pages.
class SampleWindowTest : public ::testing::Test {
 protected:
  SampleWindowTest(std::filesystem::path sample, std::string name, bool pointer_away = false)
      : sample_(std::move(sample)), name_(std::move(name)), pointer_away_(pointer_away) {}
  void SetUp() override;
  void TearDown() override;

  std::string display;
  std::filesystem::path dir;

 private:
  std::filesystem::path sample_;
  std::string name_;  // the folder's prefix in /tmp
  bool pointer_away_;
};

}  // namespace vantrel::frontend::test
