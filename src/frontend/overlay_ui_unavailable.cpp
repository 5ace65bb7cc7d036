// The overlay's documents for a program built without them: they refuse to
// set up, so the overlay stays closed and a menu request ends the run as
// Escape does in a window without an overlay.
#include "frontend/make_overlay_ui.h"

#include <cstdio>

namespace vantrel::frontend {
namespace {

class UnavailableUi final : public OverlayUi {
 public:
  bool init(OverlayControl&) override {
    std::fprintf(stderr, "overlay: this program has no menu documents; the menu cannot be shown\n");
    return false;
  }
  bool has_editor() const override { return false; }
  void open_menu() override {}
  void open_editor(bool) override {}
  bool handle(const SDL_Event&, bool) override { return false; }
  void layout(const DrawMode&) override {}
  bool update(bool) override { return false; }
  void render(OverlayImage&) override {}
  // No documents to drive: the script ends at once.
  void run_script_step(OverlayScript& script, uint64_t) override {
    script.next = script.steps.size();
    script.running = false;
  }
};

}  // namespace

std::unique_ptr<OverlayUi> make_overlay_ui(const Overlay::Config&) { return std::make_unique<UnavailableUi>(); }

}  // namespace vantrel::frontend
