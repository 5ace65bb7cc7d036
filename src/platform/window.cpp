/*
 * Brings up a window for Vulkan rendering, tears it down again and moves SDL events between
 * threads. open goes from SDL to the Vulkan context, surface and frame objects, then tries the
 * DXGI presenter if asked to and creates the presentation images. A step that fails leaves earlier
 * objects in the members, and close, which the destructor also runs, releases what it finds there,
 * dependents first. pump_events and take_events meet only in the event queue, whose mutex guards
 * the event list.
 */
#include "platform/window.h"

#include <SDL3/SDL_error.h>
#include <SDL3/SDL_init.h>
#include <SDL3/SDL_properties.h>
#include <SDL3/SDL_vulkan.h>

#include <cstdio>
#include <utility>

namespace korvo::render::vk {

namespace {
// One pump call takes at most this many events, so a thread that keeps
// pushing cannot hold the main thread in the pump for ever.
constexpr int kMaxBurst = 8192;
// Events are pulled from SDL in stack chunks of this size, so a large burst needs few calls and
// few insertions.
constexpr int kPeekChunk = 256;
}  // namespace

Window::~Window() {
    close();
}

bool Window::open(const char* title, int width, int height, bool validation) {
    error.clear();
    // Controllers are optional: a failure is wiped from SDL's error state and open goes on.
    if (!SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMEPAD)) SDL_ClearError();
    input.apply_bindings(default_bindings());
    if (!SDL_InitSubSystem(SDL_INIT_VIDEO)) {
        error = std::string("SDL_Init: ") + SDL_GetError();
        return false;
    }
    sdl_window = SDL_CreateWindow(title, width, height, SDL_WINDOW_VULKAN | SDL_WINDOW_RESIZABLE);
    event_queue = std::make_shared<EventQueue>();
    if (!sdl_window) {
        error = std::string("SDL_CreateWindow: ") + SDL_GetError();
        // close gives the video subsystem back only when sdl_window is set, so this branch has to
        // do it itself.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }

    Uint32 extension_count = 0;
    const char* const* names = SDL_Vulkan_GetInstanceExtensions(&extension_count);
    if (!names) {
        error = std::string("SDL_Vulkan_GetInstanceExtensions: ") + SDL_GetError();
        return false;
    }
    std::vector<const char*> extensions(names, names + extension_count);
    if (!context.create(extensions, validation)) {
        error = context.error;
        return false;
    }
    if (!SDL_Vulkan_CreateSurface(sdl_window, context.instance, nullptr, &surface)) {
        surface = VK_NULL_HANDLE;
        error = std::string("SDL_Vulkan_CreateSurface: ") + SDL_GetError();
        return false;
    }
    // The context picked its device and queue family before the surface existed, so whether they
    // can present to it is known only now.
    VkBool32 can_present = VK_FALSE;
    if (vkGetPhysicalDeviceSurfaceSupportKHR(context.physical_device, context.queue_family, surface,
                                             &can_present) != VK_SUCCESS ||
        !can_present) {
        error = "the graphics queue cannot present to this surface";
        return false;
    }
    if (!create_frame_objects()) return false;

    // Only an explicit dxgi choice tries the presenter. If it cannot be made, the reason is
    // printed and create_swapchain below runs without it.
    if (present_path == PresentPath::dxgi) {
        void* hwnd = SDL_GetPointerProperty(SDL_GetWindowProperties(sdl_window), "SDL.window.win32.hwnd", nullptr);
        std::string why = "no HWND";
        if (hwnd) dxgi = DxgiPresenter::create(context, hwnd, why);
        if (!dxgi) std::fprintf(stderr, "window: not presenting through DXGI: %s\n", why.c_str());
    }

    if (create_swapchain()) return true;
    if (!dxgi) return false;
    std::fprintf(stderr, "window: DXGI presentation failed (%s); using the Vulkan swapchain\n", error.c_str());
    // What the first try built goes before the presenter, the same order as in close. The error is
    // cleared so that a second try that succeeds leaves no message behind.
    destroy_swapchain();
    dxgi.reset();
    error.clear();
    return create_swapchain();
}

bool Window::create_frame_objects() {
    const VkDevice device = context.device;
    VkCommandPoolCreateInfo pool_info{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    // Lets one frame's command buffer be reset alone; otherwise only the whole pool could be,
    // including the buffer of the other frame in flight.
    pool_info.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    pool_info.queueFamilyIndex = context.queue_family;
    if (vkCreateCommandPool(device, &pool_info, nullptr, &command_pool) != VK_SUCCESS) {
        command_pool = VK_NULL_HANDLE;
        error = "vkCreateCommandPool failed";
        return false;
    }
    VkCommandBufferAllocateInfo alloc{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    alloc.commandPool = command_pool;
    alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    alloc.commandBufferCount = kFramesInFlight;
    command_buffers.assign(kFramesInFlight, VK_NULL_HANDLE);
    if (vkAllocateCommandBuffers(device, &alloc, command_buffers.data()) != VK_SUCCESS) {
        command_buffers.clear();
        error = "vkAllocateCommandBuffers failed";
        return false;
    }
    VkSemaphoreCreateInfo semaphore_info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    for (uint32_t i = 0; i < kRenderFinishedCount; ++i) {
        VkSemaphore semaphore = VK_NULL_HANDLE;
        if (vkCreateSemaphore(device, &semaphore_info, nullptr, &semaphore) != VK_SUCCESS) {
            error = "vkCreateSemaphore failed";
            return false;
        }
        // Stored as soon as it is made, so close can destroy the earlier ones if a later creation
        // fails.
        render_finished.push_back(semaphore);
    }
    VkFenceCreateInfo fence_info{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    // A new slot has no submission that could signal its fence, so an unsignaled one would block
    // the first wait on it forever.
    fence_info.flags = VK_FENCE_CREATE_SIGNALED_BIT;
    for (uint32_t slot = 0; slot < kFramesInFlight; ++slot) {
        VkFence fence = VK_NULL_HANDLE;
        if (vkCreateFence(device, &fence_info, nullptr, &fence) != VK_SUCCESS) {
            error = "vkCreateFence failed";
            return false;
        }
        in_flight.push_back(fence);
        VkSemaphore semaphore = VK_NULL_HANDLE;
        if (vkCreateSemaphore(device, &semaphore_info, nullptr, &semaphore) != VK_SUCCESS) {
            error = "vkCreateSemaphore failed";
            return false;
        }
        image_available.push_back(semaphore);
    }
    return true;
}

void Window::pump_events(int timeout_ms) {
    if (!event_queue) return;
    SDL_Event first;
    // The wait comes before the lock, so take_events is not held up for the length of the timeout.
    if (!SDL_WaitEventTimeout(&first, timeout_ms)) return;
    std::lock_guard<std::mutex> lock(event_queue->mutex);
    std::vector<SDL_Event>& events = event_queue->events;
    events.push_back(first);
    SDL_Event chunk[kPeekChunk];
    int taken = 1;
    while (taken < kMaxBurst) {
        const int got = SDL_PeepEvents(chunk, kPeekChunk, SDL_GETEVENT, SDL_EVENT_FIRST, SDL_EVENT_LAST);
        if (got <= 0) break;
        events.insert(events.end(), chunk, chunk + got);
        taken += got;
    }
}

std::vector<SDL_Event> Window::take_events() {
    std::vector<SDL_Event> taken;
    if (!event_queue) return taken;
    std::lock_guard<std::mutex> lock(event_queue->mutex);
    // The swap keeps the lock short however many events are queued, and leaves the queue with the
    // empty vector.
    taken.swap(event_queue->events);
    return taken;
}

void Window::close() {
    const VkDevice device = context.device;
    if (device) {
        // Objects may not be destroyed while submitted work still uses them.
        vkDeviceWaitIdle(device);
        destroy_swapchain();
        // The presenter's destructor destroys Vulkan images through the device, so it has to run
        // before context.destroy.
        dxgi.reset();
        readback.buffer.destroy();
        readback = Readback{};
        for (VkFence fence : in_flight) vkDestroyFence(device, fence, nullptr);
        for (VkSemaphore semaphore : image_available) vkDestroySemaphore(device, semaphore, nullptr);
        for (VkSemaphore semaphore : render_finished) vkDestroySemaphore(device, semaphore, nullptr);
        in_flight.clear();
        image_available.clear();
        render_finished.clear();
        // Destroying the pool also frees its command buffers, so the vector only needs clearing.
        if (command_pool) vkDestroyCommandPool(device, command_pool, nullptr);
        command_pool = VK_NULL_HANDLE;
        command_buffers.clear();
    }
    // The surface has to go after the swapchain made for it and before the instance it came from.
    if (surface && context.instance) vkDestroySurfaceKHR(context.instance, surface, nullptr);
    surface = VK_NULL_HANDLE;
    context.destroy();
    input.close_devices();
    if (sdl_window) {
        SDL_DestroyWindow(sdl_window);
        sdl_window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_GAMEPAD);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

}  // namespace korvo::render::vk
