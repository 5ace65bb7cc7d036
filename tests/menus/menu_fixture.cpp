/*
 * Brings up the UI layer, fills an executable's folder and runs a menu on the two. The layer must
 * be up before a context is made, and the context before a page is loaded; make_menu can run again
 * within a test, replacing the menu but keeping context and settings.
 */
#include "menu_fixture.h"

#include "frontend/composite_over.h"
#include "frontend/fonts.h"
#include "ui/context.h"
#include "ui/dom/element.h"
#include "ui/ui.h"

namespace vantrel::frontend::test {

namespace fs = std::filesystem;

MenuLayer::MenuLayer() {
  ui::set_file_interface(&files);
  ui::set_system_interface(&log);
  ui::set_render_interface(&renderer);
  EXPECT_TRUE(ui::initialise());
  std::string error;
  EXPECT_TRUE(load_fonts(fs::path(KORVO_FONT_DIR).parent_path().parent_path(), error)) << error;
}

// Runs before the members are destroyed, so the three interfaces still exist during the shutdown.
MenuLayer::~MenuLayer() { ui::shutdown(); }

ui::Context* MenuLayer::make_context(int width, int height) {
  ui::Context* context = ui::create_context("menu", {width, height});
  // A height of 720 gives 1.0, 1080 gives 1.5.
  if (context != nullptr) context->set_density_independent_pixel_ratio(float(height) / 720.0f);
  return context;
}

void MenuLayer::draw_over(ui::Context& context, std::vector<uint32_t>& frame, uint32_t width, uint32_t height) {
  renderer.begin_frame(width, height);
  context.render();
  // A mismatch only records a failure here; the check after it keeps composite_over off buffers of
  // unequal length.
  EXPECT_EQ(renderer.target.size(), frame.size());
  if (renderer.target.size() == frame.size())
    composite_over(frame.data(), width, height, renderer.target.data(), width, height, 0, 0);
}

ExeFolder::ExeFolder(bool art) {
  fs::create_directories(frontend());
  for (const fs::directory_entry& entry : fs::directory_iterator(KORVO_FRONTEND_ASSETS))
    if (entry.is_regular_file()) fs::copy_file(entry.path(), frontend() / entry.path().filename());
  if (art) fs::copy_file(fs::path(KORVO_FRONTEND_BUILD) / "art.png", frontend() / "art.png");
}

void LauncherMenu::SetUp() {
  context_ = layer_.make_context(1280, 720);
  // A fatal failure in SetUp keeps the test body from running with a null context.
  ASSERT_NE(context_, nullptr);
}

void LauncherMenu::TearDown() { menu_.reset(); }

void LauncherMenu::make_menu(int mode) {
  // Documents stay in their context; the last menu's leaves the stage.
  if (menu_) menu_->show(false);
  menu_.reset();
  MenuUi::Config config;
  config.settings = &settings_;
  config.exe_dir = exe_.path();
  config.about = "vantrel 0.1.0";
  menu_ = std::make_unique<MenuUi>(config, mode, MenuUi::Hooks{});
  std::string error;
  ASSERT_TRUE(menu_->load_page(context_, &error)) << error;
}

std::string LauncherMenu::focused() const {
  ui::Element* element = context_->focus_element();
  return element == nullptr ? "null" : element->id();
}

void LauncherMenu::key(SDL_Keycode code, SDL_Scancode scancode) {
  SDL_Event event{};
  event.type = SDL_EVENT_KEY_DOWN;
  event.key.key = code;
  event.key.scancode = scancode;
  event.key.down = true;
  menu_->handle(event);
  // The same event is reused for the release, so its key and scancode match the press.
  event.type = SDL_EVENT_KEY_UP;
  event.key.down = false;
  menu_->handle(event);
  menu_->update();
}

}  // namespace vantrel::frontend::test
