// The settings panel drawn through the overlay's CPU renderer at 1280x720
// and compared exactly with its reviewed picture in data/, as the panel's
// and the mods tab's picture tests do (KORVO_WRITE_REFERENCE=1 rewrites
// the pictures; look at each before committing).
#pragma once

#include <functional>
#include <string>

#include "frontend/port_descriptor.h"
#include "frontend/settings.h"
#include "menus/menu_ui.h"
#include "ui/context.h"

namespace vantrel::frontend::test {

struct PanelPicture {
  Settings* settings = nullptr;  // never null
  const PortDescriptor* port = nullptr;
  std::string about;
  int mode = 0;  // in game (1) the game's picture lies under the menu
  std::string tab;
  // Sets the menu's state once the panel is open, before the rebuild.
  std::function<void(MenuUi&)> set;
  // Changes that need the rebuilt page, before drawing; may be empty.
  std::function<void(MenuUi&, ui::Context&)> finish;
};

// Draws the picture (a menu over an ExeFolder with art) and fails unless
// it is the reviewed `file` of data/ and the layer logged no problem. A
// reference that does not read is a fatal failure: wrap the call in
// ASSERT_NO_FATAL_FAILURE.
void match_panel_picture(const std::string& file, const PanelPicture& picture);

}  // namespace vantrel::frontend::test
