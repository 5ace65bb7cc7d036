// What the menu tests share: the UI layer set up as the overlay sets it up
// (C-library files, the CPU renderer, the build's fonts) with its log kept,
// a frontend folder of the launcher's page and sheets beside a test
// executable, and a menu in the launcher over them.
#pragma once

#include <SDL3/SDL_events.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "frontend/settings.h"
#include "frontend/soft_renderer.h"
#include "menus/menu_ui.h"
#include "problem_log.h"
#include "temp_folder.h"
#include "ui/interfaces.h"

namespace vantrel::frontend::test {

// Initialises the layer with the build's fonts; shuts it down again.
class MenuLayer {
 public:
  MenuLayer();
  ~MenuLayer();
  MenuLayer(const MenuLayer&) = delete;
  MenuLayer& operator=(const MenuLayer&) = delete;
  // A context of that size at the hosts' ratio, height / 720.
  ui::Context* make_context(int width, int height);
  // The context rendered at width x height and laid over `frame`, which
  // must be of that size.
  void draw_over(ui::Context& context, std::vector<uint32_t>& frame, uint32_t width, uint32_t height);

  ui::StdioFileInterface files;
  ProblemLog log;
  SoftRenderer renderer;
};

// A folder standing for the executable's: frontend/ holds the page and the
// sheets of the source tree, and the build's art.png when asked for.
class ExeFolder {
 public:
  explicit ExeFolder(bool art);
  const std::filesystem::path& path() const { return temp_.path(); }
  std::filesystem::path frontend() const { return temp_.path() / "frontend"; }

 private:
  korvo::test::TempFolder temp_;
};

// A launcher menu over an ExeFolder, its page loaded into a 1280x720
// context; tests set its state and render.
class LauncherMenu : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A menu (mode 0, launcher) loaded into the context.
  void make_menu(int mode = 0);
  // The focused element's id; "null" when nothing holds the focus.
  std::string focused() const;
  // A key pressed and released as SDL hands them over, then the menu updated.
  void key(SDL_Keycode code, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN);

  MenuLayer layer_;
  ExeFolder exe_{false};
  Settings settings_;
  ui::Context* context_ = nullptr;
  std::unique_ptr<MenuUi> menu_;
};

}  // namespace vantrel::frontend::test
