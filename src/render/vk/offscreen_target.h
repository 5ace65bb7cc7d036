#pragma once
// The console's picture drawn off screen: one colour and depth image of the
// drawing size, one command buffer recorded per frame, and a host-visible
// copy of the pixels for write-back, screenshots and CPU compositing.

#include <vulkan/vulkan.h>

#include <cstdint>
#include <string>

#include "engine/pvr/display_list.h"
#include "render/vk/context.h"
#include "render/vk/pvr_renderer.h"
#include "render/vk/resources.h"

namespace korvo::render::vk {

class OffscreenTarget {
public:
    static constexpr uint8_t kSampled = 0;
    static constexpr uint8_t kReadback = 1;

    OffscreenTarget() = default;
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;
    ~OffscreenTarget();

    bool create(const Context& context, uint32_t width, uint32_t height);
    bool render(PvrRenderer& renderer, const pvr::DisplayList& list, const FrameParams& params);
    // RGBA8 pixels, rows from the top; null when they cannot be had.
    const uint32_t* read_pixels();
    bool copy_to_readback();
    void destroy();

    uint8_t mode = kSampled;
    uint64_t frames = 0;
    const Context* context = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    Image colour;
    Image depth;
    VkRenderPass render_pass = VK_NULL_HANDLE;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    VkCommandPool command_pool = VK_NULL_HANDLE;
    VkCommandBuffer command_buffer = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;
    HostBuffer readback;
    bool pixels_ready = false;
    bool pending = false;
    uint8_t submitted_mode = kSampled;
    std::string error;

private:
    // Waits for the last submission; `pending` clears only when it finished.
    bool wait_pending();
    void record_copy(VkCommandBuffer cmd);
};

}  // namespace korvo::render::vk
