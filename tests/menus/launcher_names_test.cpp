// The launcher's lists from the environment and the names of a screenshot
// run's pictures, and a start without a settings store, which never opens
// a window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/arguments.h"
#include "menus/launcher.h"

namespace vantrel::frontend {
namespace {

using Pieces = std::vector<std::string>;

TEST(LauncherSplit, PiecesBetweenSeparatorsWithoutEmptyOnes) {
  const struct {
    const char* text;
    char separator;
    Pieces want;
  } cases[] = {
      {nullptr, ';', {}},
      {"", ';', {}},
      {";;", ';', {}},
      {"scale=3;;broken;fit=stretch", ';', {"scale=3", "broken", "fit=stretch"}},
      {";set=a=b;", ';', {"set=a=b"}},
      {"down,enter", ',', {"down", "enter"}},
      {" down , enter", ',', {" down ", " enter"}},  // blanks are kept
      {"shot:a;b.png,esc", ',', {"shot:a;b.png", "esc"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(split(c.text, c.separator), c.want) << (c.text ? c.text : "(null)");
  }
}

TEST(LauncherScreenshotFile, StemScreenAndExtension) {
  const struct {
    const char* path;
    const char* screen;
    const char* want;
  } cases[] = {
      {"shots/ui.png", "launcher", "shots/ui-launcher.png"},
      {"shots/ui.png", "settings/general", "shots/ui-settings-general.png"},
      {"shots/ui", "settings/mods", "shots/ui-settings-mods"},
      {"ui.png", "settings/sound", "ui-settings-sound.png"},
      {"/a.b/ui.x.png", "launcher", "/a.b/ui.x-launcher.png"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(screenshot_file(c.path, c.screen), std::filesystem::path(c.want)) << c.path << " " << c.screen;
  }
}

TEST(LauncherRun, WithoutSettingsItFailsBeforeAnyWindow) {
  LauncherOptions options;  // no settings store, and no display is needed
  std::string error;
  EXPECT_EQ(run_launcher(options, &error), 2);
  EXPECT_EQ(error, "no settings");
  EXPECT_EQ(run_launcher(options, nullptr), 2) << "the error may be left out";
}

}  // namespace
}  // namespace vantrel::frontend
