// The overlay's real documents, headless, with the build's fonts and pages:
// set-up and its failures, the pictures they hand over, the mapping of
// window points and the hooks of the in-game menu.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "frontend/overlay_ui.h"
#include "frontend/settings.h"
#include "host/extension.h"
#include "temp_folder.h"

namespace vantrel::frontend {
namespace {

namespace fs = std::filesystem;

// Keeps what the documents ask of the overlay.
class RecordingControl final : public OverlayControl {
 public:
  void post(std::function<void()> task) override { tasks.push_back(std::move(task)); }
  void close() override { ++closes; }
  void request_screenshot(const std::string&) override {}
  std::string bindings_path() override { return bindings; }
  bool screenshot_pending() override { return false; }
  bool is_open() override { return true; }
  void run_tasks() {
    std::vector<std::function<void()>> taken;
    taken.swap(tasks);
    for (auto& task : taken) task();
  }

  std::vector<std::function<void()>> tasks;
  int closes = 0;
  std::string bindings = "/saved/bindings.txt";
};

// The build's folder holds frontend/ with the pages, sheets and fonts.
fs::path built_program_folder() { return fs::path(KORVO_FRONTEND_DIR).parent_path(); }

std::string utf8(const fs::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

DrawMode fitted(uint32_t width, uint32_t height, uint32_t window_width, uint32_t window_height, uint8_t fit = 0) {
  DrawMode mode{width, height, window_width, window_height, true};
  mode.fit = fit;
  return mode;
}

SDL_Event motion(float x, float y) {
  SDL_Event event{};
  event.type = SDL_EVENT_MOUSE_MOTION;
  event.motion.x = x;
  event.motion.y = y;
  return event;
}

class OverlayDocumentsTest : public ::testing::Test {
 protected:
  Overlay::Config config(const fs::path& exe_dir) {
    Overlay::Config config;
    config.settings = &settings_;
    config.exe_dir = exe_dir;
    config.about = "vantrel test";
    return config;
  }
  // Documents over the build's folder, set up.
  std::unique_ptr<OverlayDocuments> ready(OverlayDocuments::LoadEditorPage load_editor_page = {}) {
    auto documents = std::make_unique<OverlayDocuments>(config(built_program_folder()), std::move(load_editor_page));
    EXPECT_TRUE(documents->init(control_));
    return documents;
  }
  size_t covered(const OverlayImage& image) {
    size_t count = 0;
    for (uint32_t pixel : image.pixels) count += (pixel >> 24) != 0;
    return count;
  }

  Settings settings_;
  RecordingControl control_;
};

TEST_F(OverlayDocumentsTest, TheOpenMenuHandsOverThePanelAndDrawsAgainOnlyOnChange) {
  auto documents = ready();
  ASSERT_NE(documents->menu(), nullptr);
  EXPECT_TRUE(documents->has_editor());
  EXPECT_EQ(documents->context()->name(), "overlay");
  documents->open_menu();
  EXPECT_TRUE(documents->menu()->panel_open);
  EXPECT_EQ(documents->menu()->mode, 1);

  struct Case {
    const char* name;
    DrawMode mode;
    uint32_t width, height, x, y;
  } cases[] = {
      {"fitted into a wide window", fitted(640, 480, 1920, 1080), 640, 480, 0, 0},
      {"cropped to fill it", fitted(640, 480, 1920, 1080, 1), 640, 360, 0, 60},
      {"an image of its own", DrawMode{1920, 1080, 1920, 1080, false}, 1920, 1080, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    documents->layout(c.mode);
    documents->update(false);
    OverlayImage image;
    documents->render(image);
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(image.x, c.x);
    EXPECT_EQ(image.y, c.y);
    ASSERT_EQ(image.pixels.size(), size_t{c.width} * c.height);
    // The panel covers much of the picture, not all of it.
    EXPECT_GT(covered(image), image.pixels.size() / 4);
  }
  // Nothing changes: nothing to draw.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(documents->update(false));
}

TEST_F(OverlayDocumentsTest, WindowPointsReachTheEditorAsContextPoints) {
  auto documents = ready();
  ASSERT_TRUE(documents->has_editor());
  documents->open_editor(false);
  EXPECT_TRUE(documents->editor()->is_open);
  struct Case {
    const char* name;
    DrawMode mode;
    float x, y, cx, cy;
  } cases[] = {
      {"fitted: bars left and right", fitted(640, 480, 1920, 1080), 960, 540, 320, 240},
      {"cropped: rows cut above", fitted(640, 480, 1920, 1080, 1), 960, 0, 320, 0},
      {"an image of its own", DrawMode{1280, 720, 1280, 720, false}, 100, 50, 100, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    documents->layout(c.mode);
    documents->handle(motion(c.x, c.y), true);
    EXPECT_NEAR(documents->editor()->mouse_x, c.cx, 0.01f);
    EXPECT_NEAR(documents->editor()->mouse_y, c.cy, 0.01f);
  }
  // Cropped, the whole game image lies partly above the context.
  documents->layout(fitted(640, 480, 1920, 1080, 1));
  EXPECT_TRUE(documents->editor()->has_viewport);
  EXPECT_EQ(documents->editor()->viewport_y, -60);
  EXPECT_EQ(documents->editor()->viewport_height, 480);
  // The host's density: window points of a window of twice the pixels.
  DrawMode dense = fitted(640, 480, 1920, 1080);
  dense.pixel_density = 2;
  documents->layout(dense);
  documents->handle(motion(480, 270), true);
  EXPECT_NEAR(documents->editor()->mouse_x, 320, 0.01f);
  EXPECT_NEAR(documents->editor()->mouse_y, 240, 0.01f);
  // A window gone to 0 pixels wide keeps the last layout.
  documents->layout(fitted(640, 480, 0, 1080));
  EXPECT_EQ(documents->current_layout().picture_width, 1440);
  EXPECT_EQ(documents->context()->dimensions().x, 640);
}

SDL_Event button(SDL_EventType type) {
  SDL_Event event{};
  event.type = type;
  event.button.button = SDL_BUTTON_LEFT;
  event.button.down = type == SDL_EVENT_MOUSE_BUTTON_DOWN;
  return event;
}

TEST_F(OverlayDocumentsTest, AClickAtAWindowPointTurnsTheMenusTab) {
  auto documents = ready();
  documents->open_menu();
  documents->layout(fitted(640, 480, 960, 720));
  documents->update(false);
  OverlayImage image;
  documents->render(image);
  ASSERT_EQ(documents->menu()->tab, 0);
  // The Graphics tab, in the window's points: two thirds of context pixels.
  ui::Element* graphics = documents->menu()->element("tab-graphics");
  ASSERT_NE(graphics, nullptr);
  documents->handle(motion(367, 68), false);
  documents->handle(button(SDL_EVENT_MOUSE_BUTTON_DOWN), false);
  documents->handle(button(SDL_EVENT_MOUSE_BUTTON_UP), false);
  EXPECT_EQ(documents->menu()->screen_name(), "settings/graphics");
}

// The window's own image and the composited frame lay the menu out at
// other sizes: a pointer resting in the window hovers, in each, the row
// under its window point, and the description pane shows that row.
TEST_F(OverlayDocumentsTest, TheRestingPointerHoversWhatIsUnderItInEachLayout) {
  auto documents = ready();
  documents->open_menu();
  const DrawMode own{960, 720, 960, 720, false};
  const DrawMode frame = fitted(640, 480, 960, 720);
  documents->layout(own);
  documents->update(false);
  OverlayImage image;
  documents->render(image);
  // The pointer on the frame timing row's label, in window points (one a
  // context pixel in the window's own image).
  ui::Element* row = documents->menu()->element("o-frame_timing");
  ASSERT_NE(row, nullptr);
  const ui::Vector2f at = row->absolute_offset();
  documents->handle(motion(at.x + 10, at.y + 10), false);
  for (const DrawMode& mode : {frame, own, frame}) {
    documents->layout(mode);
    documents->update(false);
    documents->render(image);
    ui::Element* hovered = documents->context()->hover_element();
    while (hovered != nullptr && hovered->id() != "o-frame_timing") hovered = hovered->parent_node();
    EXPECT_NE(hovered, nullptr) << "composite " << mode.composite;
    EXPECT_EQ(documents->menu()->shown_description, "o-frame_timing");
  }
}

// The overlay thread hands the window's leave event to the menu like any
// other: the tab under the pointer stops looking hovered.
TEST_F(OverlayDocumentsTest, ThePointerLeavingTheWindowEndsTheMenusHover) {
  auto documents = ready();
  documents->open_menu();
  documents->layout(fitted(640, 480, 960, 720));
  documents->update(false);
  ui::Element* graphics = documents->menu()->element("tab-graphics");
  ASSERT_NE(graphics, nullptr);
  documents->handle(motion(367, 68), false);
  ASSERT_TRUE(graphics->is_hovered());
  SDL_Event leave{};
  leave.type = SDL_EVENT_WINDOW_MOUSE_LEAVE;
  documents->handle(leave, false);
  EXPECT_FALSE(graphics->is_hovered());
  EXPECT_EQ(documents->menu()->context->hover_element(), nullptr);
  documents->update(false);
  EXPECT_FALSE(graphics->is_hovered()) << "an update does not hover the last point again";
}

TEST_F(OverlayDocumentsTest, MissingFontsOrMenuPageFailTheSetUpWithTheReason) {
  korvo::test::TempFolder folder;
  fs::create_directories(folder.path() / "frontend");
  for (const char* file : {"launcher.rml", "launcher.rcss"}) {
    if (fs::exists(built_program_folder() / "frontend" / file))
      fs::copy_file(built_program_folder() / "frontend" / file, folder.path() / "frontend" / file);
  }
  {
    OverlayDocuments documents(config(folder.path()));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(documents.init(control_));
    // The layer's own warning may come first; the reason is the last line.
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                ::testing::EndsWith("\noverlay: cannot load font " + utf8(folder.path()) +
                                    "/frontend/fonts/Inter-Regular.ttf\n"));
  }
  fs::copy(built_program_folder() / "frontend" / "fonts", folder.path() / "frontend" / "fonts");
  fs::remove(folder.path() / "frontend" / "launcher.rml");
  {
    OverlayDocuments documents(config(folder.path()));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(documents.init(control_));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "overlay: cannot read " + utf8(folder.path() / "frontend" / "launcher.rml") + "\n");
    EXPECT_EQ(documents.menu(), nullptr);
  }
}

TEST_F(OverlayDocumentsTest, AHudEditorPageThatFailsDropsOnlyTheEditor) {
  ::testing::internal::CaptureStderr();
  auto documents = ready([](HudEditor&, ui::Context*, std::string* error) {
    *error = "cannot build the HUD editor page";
    return false;
  });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "overlay: cannot build the HUD editor page\n");
  EXPECT_FALSE(documents->has_editor());
  documents->open_editor(true);  // nothing to open; the menu stays
  documents->open_menu();
  documents->layout(fitted(640, 480, 640, 480));
  EXPECT_TRUE(documents->update(false));
  OverlayImage image;
  documents->render(image);
  EXPECT_GT(covered(image), 0u);
}

TEST_F(OverlayDocumentsTest, TheMenusHooksActThroughTheOverlay) {
  auto documents = ready();
  MenuUi::Hooks& hooks = documents->menu()->hooks;
  EXPECT_FALSE(hooks.load_disc);
  EXPECT_FALSE(hooks.start_game);
  ASSERT_TRUE(hooks.bindings_path);
  EXPECT_EQ(hooks.bindings_path(), "/saved/bindings.txt");

  // The host's hooks run later, on the game thread, looked up then.
  std::vector<std::string> ran;
  korvo::host::HostHooks& host = korvo::host::host_hooks();
  const korvo::host::HostHooks saved = host;
  host.quit = [&] { ran.push_back("quit"); };
  host.open_bindings_screen = [&] { ran.push_back("bindings screen"); };
  host.reload_bindings = [&] { ran.push_back("reload"); };
  ::testing::internal::CaptureStdout();
  hooks.quit();
  hooks.bindings_changed();
  hooks.rebind();
  const std::string said = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(ran.empty()) << "a host hook ran on the overlay thread";
  EXPECT_EQ(control_.closes, 1) << "rebind closes the overlay";
  control_.run_tasks();
  EXPECT_EQ(ran, (std::vector<std::string>{"quit", "reload", "bindings screen"}));
  EXPECT_EQ(said, "overlay: exit game\noverlay: opening the binding screen\n");
  host = saved;
  // With the host's slots empty the tasks do nothing.
  ::testing::internal::CaptureStdout();
  hooks.quit();
  control_.run_tasks();
  ::testing::internal::GetCapturedStdout();

  // Closing from the HUD editor shows the menu again for the next opening.
  documents->open_editor(false);
  documents->editor()->close_callback();
  EXPECT_FALSE(documents->editor()->is_open);
  EXPECT_EQ(control_.closes, 2);
  EXPECT_TRUE(documents->menu()->document->is_visible());
}

TEST_F(OverlayDocumentsTest, ApplyPostsTheFrontendsApplyHook) {
  int applied = 0;
  Overlay::Config with_apply = config(built_program_folder());
  with_apply.apply_settings = [&] { ++applied; };
  OverlayDocuments documents(with_apply);
  ASSERT_TRUE(documents.init(control_));
  documents.menu()->hooks.apply();
  EXPECT_EQ(applied, 0);
  control_.run_tasks();
  EXPECT_EQ(applied, 1);
}

}  // namespace
}  // namespace vantrel::frontend
