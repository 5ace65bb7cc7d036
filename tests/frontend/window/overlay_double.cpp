// Test documents for the overlay in a window run of the sample program:
// in place of the menu they draw one known picture, a half-transparent
// rectangle over the middle of whatever they are asked to cover, so a test
// can find it on the screen blended over the game. Linked only into the
// test program korvo-sample-overlay.
#include <cstdio>
#include <memory>
#include <vector>

#include "frontend/make_overlay_ui.h"
#include "overlay_double.h"

namespace vantrel::frontend {
namespace {

class RectangleUi final : public OverlayUi {
 public:
  bool init(OverlayControl&) override { return true; }
  bool has_editor() const override { return false; }
  void open_menu() override {}
  void open_editor(bool) override {}
  bool handle(const SDL_Event&, bool) override { return false; }
  void layout(const DrawMode& mode) override { mode_ = mode; }
  bool update(bool) override { return false; }
  void render(OverlayImage& out) override {
    out.width = mode_.width;
    out.height = mode_.height;
    out.x = out.y = 0;
    out.pixels.assign(size_t{out.width} * out.height, 0);
    for (uint32_t y = 0; y < out.height; ++y) {
      for (uint32_t x = 0; x < out.width; ++x) {
        if (test::in_overlay_rectangle(x, y, out.width, out.height)) {
          out.pixels[size_t{y} * out.width + x] = test::kOverlayColour;
        }
      }
    }
    std::printf("overlay double: drew %ux%u %s\n", out.width, out.height,
                mode_.composite ? "to blend into the frame" : "as an image of its own");
    std::fflush(stdout);
  }
  void run_script_step(OverlayScript& script, uint64_t) override {
    script.next = script.steps.size();
    script.running = false;
  }

 private:
  DrawMode mode_;
};

}  // namespace

std::unique_ptr<OverlayUi> make_overlay_ui(const Overlay::Config&) { return std::make_unique<RectangleUi>(); }

}  // namespace vantrel::frontend
