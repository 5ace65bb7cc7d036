// The menu's per-pass work and its input. For now only the rebuild: the
// disc check's result, held-direction repeats, the status message's expiry,
// the SDL events and the document's events join with the menu's input.
#include "menus/menu_ui.h"

namespace vantrel::frontend {

void MenuUi::update() {
  if (dirty) render();
}

bool MenuUi::handle(const SDL_Event&) { return false; }

void MenuUi::ProcessEvent(ui::Event&) {}

}  // namespace vantrel::frontend
