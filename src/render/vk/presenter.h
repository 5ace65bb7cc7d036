#pragma once
// Draws one picture into the presentation pass as a single triangle: an
// offscreen target's image where it lies, or a picture from host memory
// uploaded into an image of its own. The picture is placed by a fit mode and
// an aspect, box-filtered when shrunk, and written opaque or blended over
// what the pass already holds.

#include <vulkan/vulkan.h>

#include <cstdint>
#include <functional>
#include <string>

#include "render/vk/context.h"
#include "render/vk/resources.h"

namespace korvo::render::vk {

enum PresentFit : uint8_t { inside = 0, fill = 1, stretch = 2 };

// Read by every opaque presenter's draw and by the overlay's layout.
extern uint8_t present_fit;
extern float present_aspect;

// The 40-byte push-constant block both shader stages read.
struct PresentConstants {
    float scale[2];
    float offset[2];
    float texel[2];
    float ratio[2];
    float flags[2];
};
static_assert(sizeof(PresentConstants) == 40);

// Where and how a `width` x `height` picture lands in `target`: the
// push constants `record_draw` sends. `opaque` selects the process-wide fit
// and aspect; a blending presenter always stretches with the picture's own
// aspect.
PresentConstants place_picture(uint32_t width, uint32_t height, VkExtent2D target, bool opaque);

class Presenter {
public:
    using Annotate = std::function<void(uint32_t* pixels, uint32_t width, uint32_t height)>;

    Presenter() = default;
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;
    ~Presenter();

    bool create(const Context& ctx, VkRenderPass pass);
    void destroy();
    // Outside a render pass, before the pass that draws the image.
    bool upload_image(VkCommandBuffer cmd, const uint32_t* pixels, uint32_t width, uint32_t height,
                      const Annotate& annotate);
    // Inside the caller's pass, viewport and scissor set to `target`.
    bool draw_image(VkCommandBuffer cmd, VkExtent2D target);
    bool draw(VkCommandBuffer cmd, VkImageView source, uint32_t width, uint32_t height, VkExtent2D target);

    uint8_t filter = 0;
    uint8_t blend = 0;
    VkDescriptorSet view_set = VK_NULL_HANDLE;
    VkImageView bound_view = VK_NULL_HANDLE;
    const Context* context = nullptr;
    VkRenderPass render_pass = VK_NULL_HANDLE;
    VkShaderModule vertex_module = VK_NULL_HANDLE;
    VkShaderModule fragment_module = VK_NULL_HANDLE;
    VkDescriptorSetLayout set_layout = VK_NULL_HANDLE;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VkDescriptorSet image_set = VK_NULL_HANDLE;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory image_memory = VK_NULL_HANDLE;
    VkImageView image_view = VK_NULL_HANDLE;
    HostBuffer staging;
    // The buffer the previous upload used: the other frame in flight may
    // still be copying from it, so uploads alternate between the two.
    HostBuffer staging_spare;
    uint32_t width = 0;
    uint32_t height = 0;
    bool uploaded = false;
    std::string error;

private:
    bool ensure_image(uint32_t new_width, uint32_t new_height);
    void destroy_image();
    bool record_draw(VkCommandBuffer cmd, VkDescriptorSet set, uint32_t w, uint32_t h, VkExtent2D target);
    // Nothing recorded earlier may still read the image or `view_set`.
    void wait_idle() const;
};

}  // namespace korvo::render::vk
