/*
 * Draws one state of the settings panel off screen and passes the pixels on for an exact
 * comparison. The data folder is required before anything is drawn. Then a backdrop is filled, the
 * menu page is loaded over it, the tab is opened, the set hook runs, the page is updated, the
 * finish hook runs and the layer draws on top. Logged problems are reported ahead of the pixels.
 */
#include "panel_picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "menu_fixture.h"
#include "reviewed_picture.h"

namespace vantrel::frontend::test {

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// A stand-in for the game's picture under the in-game menu: two flat
// bands, so the shade's translucency shows.
std::vector<uint32_t> backdrop(int mode) {
  std::vector<uint32_t> frame(size_t(kWidth) * kHeight, 0xFF241C18u);
  if (mode == 1)
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) frame[size_t(y) * kWidth + x] = y < kHeight / 2 ? 0xFF9C6A2Au : 0xFF3C7A3Cu;
  return frame;
}

std::vector<uint32_t> draw(const PanelPicture& p, std::string& problems) {
  MenuLayer layer;
  ExeFolder exe(true);
  std::vector<uint32_t> frame = backdrop(p.mode);
  ui::Context* context = layer.make_context(kWidth, kHeight);
  EXPECT_NE(context, nullptr);
  // ASSERT needs a void function, so a missing context is noted by EXPECT and left by hand.
  if (context == nullptr) return frame;
  {
    // The block destroys the menu before the log is copied, while the layer and folder still live.
    MenuUi menu({p.settings, p.port, "", exe.path(), p.about}, p.mode, {});
    std::string error;
    EXPECT_TRUE(menu.load_page(context, &error)) << error;
    menu.open_panel(p.tab);
    if (p.set) p.set(menu);
    menu.update();
    if (p.finish) p.finish(menu, *context);
    layer.draw_over(*context, frame, uint32_t(kWidth), uint32_t(kHeight));
  }
  problems = layer.log.problems;
  return frame;
}

}  // namespace

void match_panel_picture(const std::string& file, const PanelPicture& picture) {
  const char* data = std::getenv("KORVO_TEST_DATA");
  ASSERT_NE(data, nullptr);
  std::string problems;
  const std::vector<uint32_t> pixels = draw(picture, problems);
  EXPECT_EQ(problems, "");
  match_reviewed_picture(std::filesystem::path(data) / "data" / file, pixels, uint32_t(kWidth), uint32_t(kHeight));
}

}  // namespace vantrel::frontend::test
