// Presentation images, the pass that draws into them, and the per-frame
// protocol around them: wait for the frame slot, acquire, record, submit,
// present.
#include <SDL3/SDL_video.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/swapchain_choice.h"
#include "platform/window.h"

namespace korvo::render::vk {

namespace {

// One second. The error text in wait_for_slot names this length, so change the two together.
constexpr uint64_t kFenceTimeoutNs = 1'000'000'000;

const char* mode_name(VkPresentModeKHR mode) {
    switch (mode) {
        case VK_PRESENT_MODE_MAILBOX_KHR: return "mailbox";
        case VK_PRESENT_MODE_IMMEDIATE_KHR: return "immediate";
        default: return "fifo(vsync)";
    }
}

// Only the variable's presence counts, so setting it to 0 turns tracing on as well.
bool tracing() {
    return std::getenv("KORVO_SWAPCHAIN_TRACE") != nullptr;
}

// Gives the size in pixels, which on a high-density display differs from the window's size in
// screen units. A failed query gives 0 by 0, which the callers treat as a window with no area to
// draw.
void window_pixels(SDL_Window* window, int& width, int& height) {
    width = 0;
    height = 0;
    if (!SDL_GetWindowSizeInPixels(window, &width, &height)) width = height = 0;
    width = std::max(width, 0);
    height = std::max(height, 0);
}

}  // namespace

// Builds everything that depends on the window's size. The former objects must be gone first,
// since handles are overwritten and views and framebuffers are appended. A window without area is
// no error: the result is true with no images made, and begin_frame returns false until
// recreate_swapchain has built some.
bool Window::create_swapchain() {
    uint32_t image_count = 0;
    if (dxgi) {
        int width = 0;
        int height = 0;
        window_pixels(sdl_window, width, height);
        extent = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
        if (width <= 0 || height <= 0) return true;
        format = VK_FORMAT_B8G8R8A8_UNORM;
        std::string why;
        if (!dxgi->resize(extent.width, extent.height, why)) {
            error = why;
            return false;
        }
        images = dxgi->images;
        image_count = static_cast<uint32_t>(images.size());
        swapchain_readable = true;  // the shared images carry transfer-source use
        if (tracing()) std::fprintf(stderr, "swapchain: DXGI %ux%u\n", extent.width, extent.height);
    } else {
        if (!build_vulkan_swapchain(image_count)) return false;
        // A true result with a null swapchain means the extent was zero, so there is nothing to
        // build a pass for.
        if (!swapchain) return true;
    }
    return build_pass_and_framebuffers(image_count);
}

// Makes the swapchain from what the surface reports and fills `images`. On success image_count
// holds the number of images really made; with a zero extent it is left alone and `swapchain`
// stays null.
bool Window::build_vulkan_swapchain(uint32_t& image_count) {
    VkSurfaceCapabilitiesKHR caps{};
    if (vkGetPhysicalDeviceSurfaceCapabilitiesKHR(context.physical_device, surface, &caps) != VK_SUCCESS) {
        error = "vkGetPhysicalDeviceSurfaceCapabilitiesKHR failed";
        return false;
    }
    uint32_t format_count = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(context.physical_device, surface, &format_count, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(format_count);
    // The first call asks for the count and the second fills the list. An empty list must be
    // refused here because choose_surface_format takes the front element when nothing matches.
    if (format_count == 0 ||
        vkGetPhysicalDeviceSurfaceFormatsKHR(context.physical_device, surface, &format_count, formats.data()) !=
            VK_SUCCESS ||
        format_count == 0) {
        error = "the surface offers no image format";
        return false;
    }
    formats.resize(format_count);
    const VkSurfaceFormatKHR chosen = choose_surface_format(formats);
    format = chosen.format;

    int window_w = 0;
    int window_h = 0;
    window_pixels(sdl_window, window_w, window_h);
    extent = caps.currentExtent;
    // This special width means that the surface has no size of its own and takes that of the
    // swapchain, so the window's pixel size is used, held within the surface's limits.
    if (extent.width == 0xFFFFFFFF) {
        extent.width = std::clamp(static_cast<uint32_t>(window_w), caps.minImageExtent.width, caps.maxImageExtent.width);
        extent.height =
            std::clamp(static_cast<uint32_t>(window_h), caps.minImageExtent.height, caps.maxImageExtent.height);
    }
    // Vulkan does not allow a swapchain with a zero side, as a minimised window may report.
    if (extent.width == 0 || extent.height == 0) return true;
    if (tracing()) {
        std::fprintf(stderr, "swapchain: %ux%u (window %dx%d)\n", extent.width, extent.height, window_w, window_h);
    }

    // This is the number to ask for: a minimum of 2 gives 3 with no maximum, but 2 when the
    // maximum is 2. The driver may make more, so the count is read back after creation.
    image_count = swapchain_image_count(caps.minImageCount, caps.maxImageCount);

    // FIFO is the one mode that Vulkan requires of every surface that can present, so it needs no
    // query and serves as the fallback. A failed query counts as an empty list and ends here too.
    VkPresentModeKHR mode = VK_PRESENT_MODE_FIFO_KHR;
    if (present_mode != PresentMode::vsync) {
        const VkPresentModeKHR wanted =
            present_mode == PresentMode::mailbox ? VK_PRESENT_MODE_MAILBOX_KHR : VK_PRESENT_MODE_IMMEDIATE_KHR;
        uint32_t mode_count = 0;
        vkGetPhysicalDeviceSurfacePresentModesKHR(context.physical_device, surface, &mode_count, nullptr);
        std::vector<VkPresentModeKHR> modes(mode_count);
        if (mode_count != 0 &&
            vkGetPhysicalDeviceSurfacePresentModesKHR(context.physical_device, surface, &mode_count, modes.data()) !=
                VK_SUCCESS) {
            mode_count = 0;
        }
        modes.resize(mode_count);
        if (std::find(modes.begin(), modes.end(), wanted) != modes.end()) {
            mode = wanted;
        } else {
            std::fprintf(stderr, "present mode not available on this surface; using vsync\n");
        }
    }
    std::fprintf(stderr, "swapchain: present mode %s, %u images\n", mode_name(mode), image_count);

    // Reading presented images back needs transfer-source use, which not
    // every surface offers; without it the images are still made.
    swapchain_readable = (caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) != 0;
    VkSwapchainCreateInfoKHR info{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
    info.surface = surface;
    info.minImageCount = image_count;
    info.imageFormat = chosen.format;
    info.imageColorSpace = chosen.colorSpace;
    info.imageExtent = extent;
    info.imageArrayLayers = 1;
    info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | (swapchain_readable ? VK_IMAGE_USAGE_TRANSFER_SRC_BIT : 0);
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.preTransform = caps.currentTransform;
    info.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    info.presentMode = mode;
    info.clipped = VK_TRUE;
    // There is no former swapchain to hand over: destroy_swapchain has already run when the window
    // is rebuilt.
    info.oldSwapchain = VK_NULL_HANDLE;
    if (vkCreateSwapchainKHR(context.device, &info, nullptr, &swapchain) != VK_SUCCESS) {
        swapchain = VK_NULL_HANDLE;
        error = "vkCreateSwapchainKHR failed";
        return false;
    }
    uint32_t count = 0;
    vkGetSwapchainImagesKHR(context.device, swapchain, &count, nullptr);
    images.assign(count, VK_NULL_HANDLE);
    if (count == 0 || vkGetSwapchainImagesKHR(context.device, swapchain, &count, images.data()) != VK_SUCCESS) {
        images.clear();
        error = "vkGetSwapchainImagesKHR failed";
        return false;
    }
    images.resize(count);
    image_count = count;
    return true;
}

// Makes the depth buffer, the render pass and one framebuffer for each image. On failure, whatever
// was made so far stays in the members, where destroy_swapchain finds it.
bool Window::build_pass_and_framebuffers(uint32_t image_count) {
    const VkDevice device = context.device;
    depth_format = find_depth_format(context.physical_device);
    if (depth_format == VK_FORMAT_UNDEFINED) {
        error = "no supported depth format";
        return false;
    }
    // One depth image is shared by all the framebuffers. The pass clears it at the start and does
    // not store it at the end, so no frame relies on the depth of another.
    if (!depth.create(context, depth_format, extent, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT,
                      VK_IMAGE_ASPECT_DEPTH_BIT)) {
        error = "could not create the depth buffer";
        return false;
    }

    VkAttachmentDescription attachments[2]{};
    attachments[0].format = format;
    attachments[0].samples = VK_SAMPLE_COUNT_1_BIT;
    attachments[0].loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    attachments[0].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachments[0].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachments[0].stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // An undefined initial layout lets the driver drop the old contents, which are cleared anyway,
    // and makes the same pass fit an image's first use and later ones.
    attachments[0].initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // The pass itself moves the image to the layout that presenting expects, so no separate
    // barrier is needed after it.
    attachments[0].finalLayout = presented_layout();
    attachments[1].format = depth_format;
    attachments[1].samples = VK_SAMPLE_COUNT_1_BIT;
    attachments[1].loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    attachments[1].storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    attachments[1].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachments[1].stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    attachments[1].initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    attachments[1].finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;

    VkAttachmentReference colour_ref{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkAttachmentReference depth_ref{1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &colour_ref;
    subpass.pDepthStencilAttachment = &depth_ref;

    VkSubpassDependency dependency{};
    dependency.srcSubpass = VK_SUBPASS_EXTERNAL;
    dependency.dstSubpass = 0;
    // The colour output stage here matches the stage at which end_frame's submission waits for the
    // acquired image. Without that link the layout change at the start of the pass could run
    // before the image is available.
    dependency.srcStageMask =
        VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT;
    dependency.dstStageMask = dependency.srcStageMask;
    dependency.srcAccessMask = 0;
    dependency.dstAccessMask =
        VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;

    VkRenderPassCreateInfo pass_info{VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO};
    pass_info.attachmentCount = 2;
    pass_info.pAttachments = attachments;
    pass_info.subpassCount = 1;
    pass_info.pSubpasses = &subpass;
    pass_info.dependencyCount = 1;
    pass_info.pDependencies = &dependency;
    if (vkCreateRenderPass(device, &pass_info, nullptr, &render_pass) != VK_SUCCESS) {
        render_pass = VK_NULL_HANDLE;
        error = "vkCreateRenderPass failed";
        return false;
    }

    // View and framebuffer number i belong to image i, so the index from begin_frame picks all
    // three. Each handle is stored as soon as it is made, so that a failure further on does not
    // lose it.
    for (uint32_t i = 0; i < image_count && i < images.size(); ++i) {
        VkImageViewCreateInfo view_info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
        view_info.image = images[i];
        view_info.viewType = VK_IMAGE_VIEW_TYPE_2D;
        view_info.format = format;
        view_info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        VkImageView view = VK_NULL_HANDLE;
        if (vkCreateImageView(device, &view_info, nullptr, &view) != VK_SUCCESS) {
            error = "vkCreateImageView failed for a presentation image";
            return false;
        }
        image_views.push_back(view);
        VkImageView fb_attachments[2] = {view, depth.view};
        VkFramebufferCreateInfo fb_info{VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
        fb_info.renderPass = render_pass;
        fb_info.attachmentCount = 2;
        fb_info.pAttachments = fb_attachments;
        fb_info.width = extent.width;
        fb_info.height = extent.height;
        fb_info.layers = 1;
        VkFramebuffer framebuffer = VK_NULL_HANDLE;
        if (vkCreateFramebuffer(device, &fb_info, nullptr, &framebuffer) != VK_SUCCESS) {
            error = "vkCreateFramebuffer failed";
            return false;
        }
        framebuffers.push_back(framebuffer);
    }
    return true;
}

// A swapchain image must be in the present layout when it is queued for presentation. The DXGI
// images are not presented through Vulkan and use the general layout.
VkImageLayout Window::presented_layout() const {
    return dxgi ? VK_IMAGE_LAYOUT_GENERAL : VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
}

// Takes everything down in reverse order of use: framebuffers before the views and pass they refer
// to, and views before the swapchain that owns their images. `images` is only cleared, as the
// handles are not this function's to destroy.
void Window::destroy_swapchain() {
    const VkDevice device = context.device;
    if (!device) return;
    // The GPU may still be using these objects for an earlier frame, and Vulkan forbids destroying
    // them until it is done.
    vkDeviceWaitIdle(device);
    for (VkFramebuffer framebuffer : framebuffers) vkDestroyFramebuffer(device, framebuffer, nullptr);
    for (VkImageView view : image_views) vkDestroyImageView(device, view, nullptr);
    framebuffers.clear();
    image_views.clear();
    images.clear();
    depth.destroy();
    if (render_pass) vkDestroyRenderPass(device, render_pass, nullptr);
    render_pass = VK_NULL_HANDLE;
    if (swapchain) vkDestroySwapchainKHR(device, swapchain, nullptr);
    swapchain = VK_NULL_HANDLE;
    // A copy recorded from the old images is complete (the device is idle)
    // but a request for the next frame stays.
    if (dxgi) dxgi->release_buffers();
}

bool Window::recreate_swapchain() {
    destroy_swapchain();
    return create_swapchain();
}

// Waits until the slot's last submission is over, and leaves the fence signalled; begin_frame
// resets it later. Any other result, a lost device included, gives the same error text.
bool Window::wait_for_slot(uint32_t slot) {
    const VkResult waited = vkWaitForFences(context.device, 1, &in_flight[slot], VK_TRUE, kFenceTimeoutNs);
    if (waited == VK_SUCCESS) return true;
    error = "the GPU did not finish the frame within a second";
    return false;
}

bool Window::replace_slot_sync(uint32_t slot) {
    // A failed submission leaves the slot's fence unsignalled for ever and
    // its acquire semaphore signalled with no waiter: make both anew.
    const VkDevice device = context.device;
    vkDeviceWaitIdle(device);
    vkDestroyFence(device, in_flight[slot], nullptr);
    vkDestroySemaphore(device, image_available[slot], nullptr);
    // Cleared so that no destroyed handle stays behind. begin_frame refuses a slot whose fence is
    // null.
    in_flight[slot] = VK_NULL_HANDLE;
    image_available[slot] = VK_NULL_HANDLE;
    VkFenceCreateInfo fence_info{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    // Nothing is submitted with the new fence yet, so it starts signalled; otherwise the next wait
    // on this slot would run into the timeout.
    fence_info.flags = VK_FENCE_CREATE_SIGNALED_BIT;
    VkSemaphoreCreateInfo semaphore_info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    if (vkCreateFence(device, &fence_info, nullptr, &in_flight[slot]) != VK_SUCCESS ||
        vkCreateSemaphore(device, &semaphore_info, nullptr, &image_available[slot]) != VK_SUCCESS) {
        error = "could not re-create the frame's synchronisation objects";
        return false;
    }
    return true;
}

// Opens a frame in the current slot. After true, the caller records into command_buffer and passes
// the same image_index to end_frame. False means no frame this time; `error` is not set in every
// such case, for example when the swapchain is out of date.
bool Window::begin_frame(uint32_t& image_index, VkCommandBuffer& command_buffer) {
    const auto has_images = [this] { return swapchain || (dxgi && !images.empty()); };
    if (!has_images() || in_flight.size() != kFramesInFlight) return false;
    int width = 0;
    int height = 0;
    window_pixels(sdl_window, width, height);
    // A change of size rebuilds everything before the slot is touched. A size of zero is passed
    // over, so a minimised window keeps the images it has.
    if (width > 0 && height > 0 &&
        (static_cast<uint32_t>(width) != extent.width || static_cast<uint32_t>(height) != extent.height)) {
        destroy_swapchain();
        if (!create_swapchain() || !has_images()) return false;
    }

    const uint32_t slot = frame_slot;
    if (in_flight[slot] == VK_NULL_HANDLE) return false;
    if (!wait_for_slot(slot)) {
        // Whatever held the fence is over once the device is idle; a fence
        // still unsignalled then was never submitted and would stop this
        // slot for good.
        const std::string why = error;
        // This call may write its own text to `error`, so the reason for the timeout is saved
        // before and put back after.
        replace_slot_sync(slot);
        error = why;
        return false;
    }
    // The copy an earlier frame of this slot recorded is finished too.
    if (readback.recorded && readback.slot == slot) readback.finished = true;

    if (dxgi) {
        // Here each slot has its own image, so the wait on the slot's fence covers the image too
        // and no acquire semaphore is needed.
        image_index = slot;
    } else {
        const VkResult acquired = vkAcquireNextImageKHR(context.device, swapchain, UINT64_MAX,
                                                        image_available[slot], VK_NULL_HANDLE, &image_index);
        // No image was acquired and the fence has not been reset, so the slot can be tried again
        // as it is. A suboptimal result, in contrast, does deliver an image and signals the
        // semaphore, so that frame goes on.
        if (acquired == VK_ERROR_OUT_OF_DATE_KHR) return false;
        if (acquired != VK_SUCCESS && acquired != VK_SUBOPTIMAL_KHR) {
            error = "vkAcquireNextImageKHR failed";
            return false;
        }
    }
    // Reset only now that a submission is to follow. Were it done before the acquire, an early
    // return there would leave an unsignalled fence that no work would ever signal.
    vkResetFences(context.device, 1, &in_flight[slot]);
    command_buffer = command_buffers[slot];
    vkResetCommandBuffer(command_buffer, 0);
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (vkBeginCommandBuffer(command_buffer, &begin) != VK_SUCCESS) {
        error = "vkBeginCommandBuffer failed";
        // The fence is already reset and an acquired image's semaphore has no submission to wait
        // on it, so both are replaced. frame_slot has not moved, and the next call uses this slot
        // again.
        replace_slot_sync(slot);
        return false;
    }
    return true;
}

// Closes, submits and presents the frame that begin_frame opened, then moves to the other slot.
// True means that the image was both submitted and presented.
bool Window::end_frame(uint32_t image_index) {
    if (command_buffers.size() != kFramesInFlight || image_index >= images.size()) return false;
    const uint32_t slot = frame_slot;
    const VkCommandBuffer cmd = command_buffers[slot];
    // The copy goes into the frame's own command buffer, so the slot's fence covers it;
    // begin_frame relies on this to mark it finished.
    if (readback.requested) record_readback(cmd, image_index);
    const bool ended = vkEndCommandBuffer(cmd) == VK_SUCCESS;

    VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &cmd;
    bool result = false;
    bool submitted = false;
    if (dxgi) {
        submit.pNext = dxgi->present_release_info(image_index);
        // A command buffer that could not be ended is not submitted, and is reported below like a
        // failed submission.
        submitted = ended && vkQueueSubmit(context.queue, 1, &submit, in_flight[slot]) == VK_SUCCESS;
        if (submitted) {
            int mode = 0;
            if (present_mode == PresentMode::immediate) {
                mode = 2;
            } else {
                // The variable is read once and remembered in the window. Only its first character
                // counts: '1' selects mode 1, for vsync and mailbox alike, and otherwise the mode
                // is 0.
                if (!dxgi_latest_read) {
                    const char* latest = std::getenv("KORVO_DXGI_LATEST");
                    dxgi_latest = latest && latest[0] == '1';
                    dxgi_latest_read = true;
                }
                mode = dxgi_latest ? 1 : 0;
            }
            result = dxgi->present(image_index, mode);
        }
    } else {
        // Only writing colour has to wait for the acquired image; the GPU may start on earlier
        // stages, such as vertex work, before that.
        const VkPipelineStageFlags wait_stage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
        // Chosen by image and not by slot, because the slot's fence says nothing about when
        // presentation has finished waiting on this semaphore.
        VkSemaphore finished = render_finished[image_index % kRenderFinishedCount];
        submit.waitSemaphoreCount = 1;
        submit.pWaitSemaphores = &image_available[slot];
        submit.pWaitDstStageMask = &wait_stage;
        submit.signalSemaphoreCount = 1;
        submit.pSignalSemaphores = &finished;
        submitted = ended && vkQueueSubmit(context.queue, 1, &submit, in_flight[slot]) == VK_SUCCESS;
        if (submitted) {
            VkPresentInfoKHR present{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
            present.waitSemaphoreCount = 1;
            present.pWaitSemaphores = &finished;
            present.swapchainCount = 1;
            present.pSwapchains = &swapchain;
            present.pImageIndices = &image_index;
            // Any result but plain success gives false, a suboptimal swapchain included, and
            // `error` is left as it was.
            result = vkQueuePresentKHR(context.queue, &present) == VK_SUCCESS;
        }
    }
    if (!submitted) {
        error = "vkQueueSubmit failed";
        // The recorded copy never ran, so it becomes a request again and a later frame records it.
        if (readback.recorded && readback.slot == slot) {
            readback.recorded = false;
            readback.requested = true;
        }
        replace_slot_sync(slot);
    }
    presented_image = image_index;
    // Flips between 0 and 1, which fits exactly two slots. It happens after a failed submission as
    // well, once the slot's fence and semaphore have been replaced.
    frame_slot ^= 1;
    return result;
}

std::string Window::present_path_name() const {
    if (dxgi) return dxgi->description();
    return "Vulkan swapchain";
}

}  // namespace korvo::render::vk
