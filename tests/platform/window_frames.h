/*
 * Records and presents a single frame, with hooks for the caller's commands inside the pass and
 * ahead of it. When beginning or ending the frame fails, the swap chain is rebuilt and the answer
 * is false, so the caller has to call again for another try.
 */
#pragma once
// One presented frame the way the host draws it: begin the frame, clear the
// presentation pass, let the caller draw, end the pass and present.

#include <functional>

#include "platform/window.h"

namespace korvo::test {

inline bool present_frame(render::vk::Window& window,
                          const std::function<void(VkCommandBuffer, VkExtent2D)>& draw = {},
                          const std::function<void(VkCommandBuffer)>& before_pass = {}) {
    uint32_t image = 0;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    if (!window.begin_frame(image, cmd)) {
        window.recreate_swapchain();
        return false;
    }
    // The place for commands that Vulkan forbids inside a render pass, such as copies and most
    // barriers.
    if (before_pass) before_pass(cmd);
    VkClearValue clear[2]{};
    // Entry 0 stays zero for the colour; depth is cleared to 1, the far end of the viewport's
    // range.
    clear[1].depthStencil = {1.0f, 0};
    VkRenderPassBeginInfo pass{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
    pass.renderPass = window.render_pass;
    pass.framebuffer = window.framebuffers[image];
    pass.renderArea.extent = window.extent;
    pass.clearValueCount = 2;
    pass.pClearValues = clear;
    vkCmdBeginRenderPass(cmd, &pass, VK_SUBPASS_CONTENTS_INLINE);
    VkViewport viewport{0, 0, float(window.extent.width), float(window.extent.height), 0.0f, 1.0f};
    VkRect2D scissor{{0, 0}, window.extent};
    vkCmdSetViewport(cmd, 0, 1, &viewport);
    vkCmdSetScissor(cmd, 0, 1, &scissor);
    // Viewport and scissor already cover the whole image by now, so the caller need not set them.
    if (draw) draw(cmd, window.extent);
    vkCmdEndRenderPass(cmd);
    if (!window.end_frame(image)) {
        window.recreate_swapchain();
        return false;
    }
    return true;
}

}  // namespace korvo::test
