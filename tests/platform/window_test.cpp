// The window on a real X server (Xvfb) with lavapipe's X11 surface and the
// validation layers on: opening, present modes, resizing, the event
// hand-off between threads, fullscreen requests, closing with frames in
// flight, and the failures a bad set-up produces.
#include <gtest/gtest.h>

#include <SDL3/SDL_events.h>
#include <SDL3/SDL_hints.h>
#include <SDL3/SDL_init.h>
#include <SDL3/SDL_timer.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/window.h"
#include "window_frames.h"
#include "x_session.h"

namespace korvo::render::vk {
namespace {

using test::present_frame;

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::use_test_display()) GTEST_SKIP() << "no X server from the Xvfb fixture";
    }
};

bool has_line(const std::string& text, const std::string& line) {
    return text.find(line + "\n") != std::string::npos;
}

TEST_F(WindowTest, EachPresentModePresentsAndSaysWhichItUses) {
    struct Case {
        PresentMode mode;
        const char* line;
    };
    const Case cases[] = {
        {PresentMode::vsync, "swapchain: present mode fifo(vsync), "},
        {PresentMode::mailbox, "swapchain: present mode mailbox, "},
        {PresentMode::immediate, "swapchain: present mode immediate, "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Window window;
        window.present_mode = c.mode;
        testing::internal::CaptureStderr();
        const bool opened = window.open("korvo test", 320, 240, true);
        int presented = 0;
        for (int i = 0; i < 6 && opened; ++i) presented += present_frame(window) ? 1 : 0;
        window.close();
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(opened) << window.error;
        EXPECT_EQ(presented, 6);
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        EXPECT_EQ(log.find("not available"), std::string::npos) << log;
        EXPECT_EQ(log.find("vulkan: "), std::string::npos) << log;
        EXPECT_EQ(window.present_path_name(), "Vulkan swapchain");
    }
}

TEST_F(WindowTest, ResizingChangesTheExtentAtTheNextFrame) {
    Window window;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(window.open("korvo test", 320, 240, true)) << window.error;
    EXPECT_TRUE(present_frame(window));
    EXPECT_EQ(window.extent.width, 320u);
    EXPECT_EQ(window.extent.height, 240u);

    SDL_SetWindowSize(window.sdl_window, 500, 300);
    SDL_SyncWindow(window.sdl_window);
    window.pump_events(20);
    bool presented = false;
    for (int i = 0; i < 3 && !presented; ++i) presented = present_frame(window);
    EXPECT_TRUE(presented);
    EXPECT_EQ(window.extent.width, 500u);
    EXPECT_EQ(window.extent.height, 300u);
    window.close();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("vulkan: "), std::string::npos) << log;
}

// Events pushed on the main thread, and keys typed into the X server, reach
// the game thread in the order they were made, through bursts of any size.
TEST_F(WindowTest, EventsReachTheGameThreadInOrder) {
    Window window;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(window.open("korvo test", 320, 240, true)) << window.error;
    window.threaded = true;
    const Uint32 kind = SDL_RegisterEvents(1);
    constexpr int kEvents = 20000;  // a storm: many bursts, some cut short

    std::atomic<bool> done{false};
    std::vector<int> seen;
    std::vector<SDL_Keycode> keys;
    std::thread game([&] {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < give_up && keys.size() < 3) {
            for (const SDL_Event& event : window.take_events()) {
                if (event.type == kind) seen.push_back(event.user.code);
                if (event.type == SDL_EVENT_KEY_DOWN) keys.push_back(event.key.key);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        done = true;
    });
    for (int i = 0; i < kEvents; ++i) {
        SDL_Event event{};
        event.type = kind;
        event.user.code = i;
        while (!SDL_PushEvent(&event)) window.pump_events(0);  // SDL's own queue was full
        if (i % 1000 == 0) window.pump_events(0);
    }
    SDL_RaiseWindow(window.sdl_window);
    window.pump_events(5);
    const auto id = SDL_GetNumberProperty(SDL_GetWindowProperties(window.sdl_window),
                                          SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0);
    const std::string typing = "timeout 30 xdotool windowfocus --sync " + std::to_string(static_cast<long long>(id)) +
                               " key --delay 20 a b c";
    EXPECT_EQ(std::system(typing.c_str()), 0);
    while (!done) window.pump_events(5);
    game.join();
    window.threaded = false;
    window.close();
    testing::internal::GetCapturedStderr();

    ASSERT_EQ(seen.size(), size_t{kEvents});
    for (int i = 0; i < kEvents; ++i) ASSERT_EQ(seen[i], i);
    EXPECT_EQ(keys, (std::vector<SDL_Keycode>{SDLK_A, SDLK_B, SDLK_C}));
}

// Without a window manager an X server ignores fullscreen requests, so this
// runs on SDL's offscreen driver, which switches by itself.
TEST(WindowFullscreen, FromTheGameThreadItWaitsForTheMainThread) {
    SDL_SetHintWithPriority(SDL_HINT_VIDEO_DRIVER, "offscreen", SDL_HINT_OVERRIDE);
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
    Window window;
    window.sdl_window = SDL_CreateWindow("korvo test", 320, 240, 0);
    ASSERT_NE(window.sdl_window, nullptr) << SDL_GetError();
    window.event_queue = std::make_shared<Window::EventQueue>();

    // Before the game thread runs the switch is immediate.
    window.set_fullscreen(true);
    EXPECT_TRUE(window.fullscreen);
    EXPECT_TRUE(SDL_GetWindowFlags(window.sdl_window) & SDL_WINDOW_FULLSCREEN);
    window.set_fullscreen(false);
    EXPECT_FALSE(SDL_GetWindowFlags(window.sdl_window) & SDL_WINDOW_FULLSCREEN);

    window.threaded = true;
    std::thread game([&] { window.set_fullscreen(true); });
    game.join();
    EXPECT_TRUE(window.fullscreen);
    EXPECT_FALSE(SDL_GetWindowFlags(window.sdl_window) & SDL_WINDOW_FULLSCREEN);
    SDL_Event wake{};
    wake.type = SDL_EVENT_USER;
    SDL_PushEvent(&wake);
    window.pump_events(5);
    EXPECT_TRUE(SDL_GetWindowFlags(window.sdl_window) & SDL_WINDOW_FULLSCREEN);
    window.threaded = false;
    EXPECT_GE(window.refresh_rate(), 0.0f);
    SDL_DestroyWindow(window.sdl_window);
    window.sdl_window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);

    // Without a window there is nothing to switch or measure.
    window.set_fullscreen(false);
    EXPECT_TRUE(window.fullscreen);
    EXPECT_EQ(window.refresh_rate(), 0.0f);
    int64_t vblank = -1, period = -1;
    EXPECT_FALSE(window.dwm_timing(vblank, period));  // no compositor timing on this host
    EXPECT_EQ(vblank, -1);
}

// The game thread presents as fast as it can until the close request
// arrives, then stops with frames still in flight; closing must neither hang
// nor upset the validation layers.
TEST_F(WindowTest, ClosingWithFramesInFlight) {
    Window window;
    window.present_mode = PresentMode::immediate;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(window.open("korvo test", 320, 240, true)) << window.error;
    window.threaded = true;
    std::atomic<bool> close_seen{false};
    std::atomic<int> frames{0};
    std::thread game([&] {
        while (!close_seen) {
            for (const SDL_Event& event : window.take_events()) {
                if (event.type == SDL_EVENT_WINDOW_CLOSE_REQUESTED) close_seen = true;
            }
            if (present_frame(window)) ++frames;
        }
    });
    while (frames < 10) window.pump_events(5);
    SDL_Event close{};
    close.type = SDL_EVENT_WINDOW_CLOSE_REQUESTED;
    close.window.windowID = SDL_GetWindowID(window.sdl_window);
    SDL_PushEvent(&close);
    while (!close_seen) window.pump_events(5);
    game.join();
    window.threaded = false;
    window.close();
    window.close();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("vulkan: "), std::string::npos) << log;
    uint32_t image = 0;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    EXPECT_FALSE(window.begin_frame(image, cmd));
    EXPECT_FALSE(window.end_frame(0));
}

// A frame begun and never handed over leaves its slot's fence unsignalled:
// the next begin_frame gives up after a second instead of waiting for ever,
// and the frame after that works again.
TEST_F(WindowTest, FrameNeverSubmittedDoesNotStopTheNext) {
    Window window;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(window.open("korvo test", 64, 48, true)) << window.error;
    uint32_t image = 0;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    ASSERT_TRUE(window.begin_frame(image, cmd));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(window.begin_frame(image, cmd));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(window.error, "the GPU did not finish the frame within a second");
    EXPECT_TRUE(window.recreate_swapchain()) << window.error;
    EXPECT_TRUE(present_frame(window)) << window.error;
    EXPECT_TRUE(present_frame(window)) << window.error;
    window.close();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("vulkan: "), std::string::npos) << log;
}

TEST_F(WindowTest, ReadPresentedWithoutImagesOrWithoutRequest) {
    Window never_opened;
    std::vector<uint8_t> rgb;
    uint32_t w = 0, h = 0;
    EXPECT_FALSE(never_opened.read_presented(rgb, w, h));
    never_opened.pump_events(5);  // returns at once: no queue yet

    Window window;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(window.open("korvo test", 64, 48, true)) << window.error;
    ASSERT_TRUE(present_frame(window));
    // Nothing was asked for before that frame: the next one is captured.
    EXPECT_FALSE(window.read_presented(rgb, w, h));
    ASSERT_TRUE(present_frame(window));
    ASSERT_TRUE(window.read_presented(rgb, w, h)) << window.error;
    EXPECT_EQ(w, 64u);
    EXPECT_EQ(h, 48u);
    EXPECT_EQ(rgb.size(), size_t{64} * 48 * 3);
    window.close();
    testing::internal::GetCapturedStderr();
}

// SDL reads the environment once, so each bad set-up is a test of its own
// (CTest runs each in a fresh process) and SDL's driver is set as a hint.
TEST_F(WindowTest, UnknownVideoDriver) {
    SDL_SetHintWithPriority(SDL_HINT_VIDEO_DRIVER, "no-such-driver", SDL_HINT_OVERRIDE);
    Window window;
    EXPECT_FALSE(window.open("korvo test", 320, 240, false));
    EXPECT_EQ(window.error.rfind("SDL_Init: ", 0), 0u) << window.error;
    window.close();
    SDL_ResetHint(SDL_HINT_VIDEO_DRIVER);
}

TEST_F(WindowTest, NoVulkanDriver) {
    setenv("VK_ICD_FILENAMES", "/nonexistent/icd.json", 1);
    Window window;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(window.open("korvo test", 320, 240, false));
    window.close();
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(window.error == "vkCreateInstance failed (no Vulkan driver?)" || window.error == "no Vulkan device" ||
                window.error.rfind("SDL_CreateWindow: ", 0) == 0)
        << window.error;
}

// A window of no area opens, or fails with SDL's message; frames are simply
// not drawn.
TEST_F(WindowTest, WindowOfNoArea) {
    Window window;
    testing::internal::CaptureStderr();
    const bool opened = window.open("korvo test", 0, 0, true);
    if (opened) {
        present_frame(window);
        present_frame(window);
    }
    window.close();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(opened || window.error.rfind("SDL_CreateWindow: ", 0) == 0) << window.error;
    EXPECT_EQ(log.find("vulkan: "), std::string::npos) << log;
}

TEST_F(WindowTest, DxgiRequestedWhereThereIsNoneFallsBackToTheSwapChain) {
    Window window;
    window.present_path = PresentPath::dxgi;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(window.open("korvo test", 320, 240, true)) << window.error;
    EXPECT_TRUE(present_frame(window));
    window.close();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(has_line(log, "window: not presenting through DXGI: no HWND")) << log;
    EXPECT_EQ(window.present_path_name(), "Vulkan swapchain");
}

}  // namespace
}  // namespace korvo::render::vk
