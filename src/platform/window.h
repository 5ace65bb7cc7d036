#pragma once
// The one SDL window of a windowed run with what it needs to show pictures:
// the Vulkan context and surface, the presentation images (a Vulkan swap
// chain, or the DXGI presenter's shared images), two frames in flight, and
// the hand-off of SDL events from the main thread to the game thread.

#include <SDL3/SDL_events.h>
#include <SDL3/SDL_video.h>
#include <vulkan/vulkan.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dxgi_presenter.h"
#include "platform/input_devices.h"
#include "render/vk/context.h"
#include "render/vk/resources.h"

namespace korvo::render::vk {

enum class PresentMode : uint8_t { vsync = 0, mailbox = 1, immediate = 2 };
enum class PresentPath : uint8_t { default_path = 0, vulkan = 1, dxgi = 2 };

class Window {
public:
    static constexpr uint32_t kFramesInFlight = 2;
    static constexpr uint32_t kRenderFinishedCount = 8;

    // SDL events on their way from the main thread's pump to the game thread.
    struct EventQueue {
        std::mutex mutex;
        std::vector<SDL_Event> events;
    };

    Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ~Window();

    // Main thread. On false `error` says why; `close` releases what was made.
    bool open(const char* title, int width, int height, bool validation);
    // Main thread: waits up to `timeout_ms` for events and queues one burst.
    void pump_events(int timeout_ms);
    // Game thread: everything queued so far, in SDL's order; the queue is left empty.
    std::vector<SDL_Event> take_events();
    void close();

    // Presentation images and the per-frame protocol (game thread).
    bool create_swapchain();
    void destroy_swapchain();
    bool recreate_swapchain();
    bool begin_frame(uint32_t& image_index, VkCommandBuffer& command_buffer);
    bool end_frame(uint32_t image_index);
    // Asks the next `end_frame` to copy the image it presents.
    void request_read_presented();
    // The image copied by the last `end_frame` that had a request, as R, G, B
    // bytes, top row first. Without such a copy it makes the request (the
    // next presented frame is captured) and returns false.
    bool read_presented(std::vector<uint8_t>& rgb, uint32_t& width, uint32_t& height);
    std::string present_path_name() const;

    // Game thread: one frame's events and the devices' state, read through
    // `input`; false once the window was closed.
    bool poll_input();
    // Vibration of the port's gamepad, scaled by `rumble_scale`.
    void rumble(unsigned port, float strength, uint32_t duration_ms);

    // Display timing.
    void set_fullscreen(bool on);
    float refresh_rate() const;
    bool dwm_timing(int64_t& vblank_ns, int64_t& period_ns) const;

    std::function<bool(const SDL_Event&)> event_filter;
    float rumble_scale = 1.0f;
    SDL_Window* sdl_window = nullptr;
    Context context;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    VkFormat format = VK_FORMAT_UNDEFINED;
    VkExtent2D extent{0, 0};
    std::vector<VkImage> images;
    std::vector<VkImageView> image_views;
    std::vector<VkFramebuffer> framebuffers;
    VkRenderPass render_pass = VK_NULL_HANDLE;
    Image depth;
    VkFormat depth_format = VK_FORMAT_UNDEFINED;
    VkCommandPool command_pool = VK_NULL_HANDLE;
    std::vector<VkCommandBuffer> command_buffers;
    std::vector<VkFence> in_flight;
    std::vector<VkSemaphore> image_available;
    std::vector<VkSemaphore> render_finished;
    uint32_t frame_slot = 0;
    uint32_t presented_image = 0;
    bool is_open = true;
    bool threaded = false;
    std::shared_ptr<EventQueue> event_queue;
    bool fullscreen = false;
    std::string error;
    PresentMode present_mode = PresentMode::vsync;
    PresentPath present_path = PresentPath::default_path;
    std::unique_ptr<DxgiPresenter> dxgi;
    InputDevices input;

private:
    // A copy of one presented image on its way to the CPU.
    struct Readback {
        HostBuffer buffer;
        bool requested = false;
        bool recorded = false;  // an end_frame copied into `buffer`
        bool finished = false;  // a later wait on `slot`'s fence saw the copy done
        uint32_t slot = 0;      // the frame slot whose fence covers the copy
        uint32_t width = 0;
        uint32_t height = 0;
        VkFormat format = VK_FORMAT_UNDEFINED;
    };

    bool create_frame_objects();
    bool build_vulkan_swapchain(uint32_t& image_count);
    bool build_pass_and_framebuffers(uint32_t image_count);
    bool wait_for_slot(uint32_t slot);
    bool replace_slot_sync(uint32_t slot);
    void record_readback(VkCommandBuffer cmd, uint32_t image_index);
    VkImageLayout presented_layout() const;

    bool swapchain_readable = false;  // images were made with transfer-source use
    bool dxgi_latest = false;
    bool dxgi_latest_read = false;
    Readback readback;
};

}  // namespace korvo::render::vk
