// The overlay's thread with its real documents: opened, drawn, handed over
// and closed from the game thread as the host does it. Also built under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "frontend/overlay.h"
#include "frontend/overlay_ui.h"
#include "frontend/settings.h"

namespace vantrel::frontend {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kBlack = 0xFF00'0000;

SDL_Event key_down(SDL_Keycode code) {
  SDL_Event event{};
  event.type = SDL_EVENT_KEY_DOWN;
  event.key.key = code;
  return event;
}

template <typename Pred>
bool eventually(Pred pred) {
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class OverlayThreadWithDocuments : public ::testing::Test {
 protected:
  void SetUp() override {
    Overlay::Config config;
    config.settings = &settings_;
    config.exe_dir = std::filesystem::path(KORVO_FRONTEND_DIR).parent_path();
    config.about = "vantrel test";
    Overlay::Services services;
    services.bindings_path = [] { return std::string("/host/bindings.txt"); };
    ::testing::internal::CaptureStdout();
    overlay_ = std::make_unique<Overlay>(config, std::make_unique<OverlayDocuments>(config), std::move(services));
  }
  void TearDown() override {
    overlay_.reset();
    const std::string said = ::testing::internal::GetCapturedStdout();
    if (HasFailure()) std::printf("%s", said.c_str());
  }
  void press(SDL_Keycode code) {
    const SDL_Event event = key_down(code);
    overlay_->handle_event(&event);
  }
  // Composites over a black frame until the overlay's picture shows in it.
  bool shows_in_frame() {
    return eventually([&] {
      frame_.assign(size_t{640} * 480, kBlack);
      overlay_->composite(frame_.data(), 640, 480, 1280, 720);
      for (uint32_t pixel : frame_)
        if (pixel != kBlack) return true;
      return false;
    });
  }
  bool closes() {
    return eventually([&] {
      overlay_->run_tasks();
      return !overlay_->active();
    });
  }

  Settings settings_;
  std::unique_ptr<Overlay> overlay_;
  std::vector<uint32_t> frame_;
};

TEST_F(OverlayThreadWithDocuments, TheMenuAndTheEditorOpenDrawAndClose) {
  press(SDLK_ESCAPE);
  EXPECT_TRUE(overlay_->active());
  EXPECT_TRUE(shows_in_frame()) << "no picture of the menu arrived";
  // The pointer and the keys go to the menu; Escape backs out of the panel.
  SDL_Event moved{};
  moved.type = SDL_EVENT_MOUSE_MOTION;
  moved.motion.x = 640;
  moved.motion.y = 360;
  overlay_->handle_event(&moved);
  press(SDLK_ESCAPE);
  EXPECT_TRUE(closes());

  press(SDLK_F1);
  EXPECT_TRUE(shows_in_frame()) << "no picture of the HUD editor arrived";
  press(SDLK_ESCAPE);
  EXPECT_TRUE(closes());

  // Open again, and F2 from the menu switches to the editor's list.
  press(SDLK_ESCAPE);
  EXPECT_TRUE(shows_in_frame());
  press(SDLK_F2);
  press(SDLK_ESCAPE);
  EXPECT_TRUE(closes());
}

TEST_F(OverlayThreadWithDocuments, AnImageOfItsOwnArrivesAtWindowSize) {
  press(SDLK_ESCAPE);
  const uint32_t* pixels = nullptr;
  EXPECT_TRUE(eventually([&] { return (pixels = overlay_->image(800, 600, nullptr)) != nullptr; }));
  // Destroyed while open: the thread stops and the layer shuts down.
}

}  // namespace
}  // namespace vantrel::frontend
