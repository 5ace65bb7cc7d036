/*
 * Renders frames into an image of its own and lets the CPU read the pixels. render() records and
 * submits a frame and returns without waiting; read_pixels() waits for it and returns the mapped
 * readback buffer. In readback mode the copy is part of the frame, otherwise the image is left
 * ready for sampling and copy_to_readback() fetches it on demand. One command buffer and one fence
 * serve both kinds of submission, so wait_pending() has to succeed before either is reused. The
 * pending flag says whether the fence has a submission behind it.
 */
#include "render/vk/offscreen_target.h"

namespace korvo::render::vk {

namespace {

constexpr uint64_t kOneSecond = 1'000'000'000;
constexpr const char* kSlowGpu = "the GPU did not finish the frame within a second";

// Orders access to the image and changes its layout in one step. It covers the single mip level
// and layer, and ignoring the queue families means ownership stays with the same queue.
void colour_barrier(VkCommandBuffer cmd, VkImage image, VkImageLayout from, VkImageLayout to, VkAccessFlags src_access,
                    VkAccessFlags dst_access, VkPipelineStageFlags src_stage, VkPipelineStageFlags dst_stage) {
    VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    barrier.srcAccessMask = src_access;
    barrier.dstAccessMask = dst_access;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(cmd, src_stage, dst_stage, 0, 0, nullptr, 0, nullptr, 1, &barrier);
}

}  // namespace

OffscreenTarget::~OffscreenTarget() {
    destroy();
}

// With nothing pending it returns at once, which matters because the fence starts unsignalled and
// a wait would run into the timeout. On failure pending stays true, so a later call waits for the
// same submission again.
bool OffscreenTarget::wait_pending() {
    if (!pending) return true;
    if (vkWaitForFences(context->device, 1, &fence, VK_TRUE, kOneSecond) != VK_SUCCESS) {
        error = kSlowGpu;
        return false;
    }
    pending = false;
    return true;
}

// Keeps a pointer to ctx, which must outlive this target. After a failure the parts already made
// stay held until destroy() runs, through the next create() or the destructor.
bool OffscreenTarget::create(const Context& ctx, uint32_t w, uint32_t h) {
    destroy();
    context = &ctx;
    width = w;
    height = h;
    if (w == 0 || h == 0) {
        error = "an offscreen target needs a non-empty size";
        return false;
    }
    VkDevice device = ctx.device;
    const VkExtent2D extent{w, h};
    if (!colour.create(ctx, VK_FORMAT_R8G8B8A8_UNORM, extent,
                       VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                           VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
                       VK_IMAGE_ASPECT_COLOR_BIT)) {
        error = "could not create the offscreen colour attachment";
        return false;
    }
    const VkFormat depth_format = find_depth_format(ctx.physical_device);
    // The view and the barriers must name the stencil aspect exactly when the format has one, so
    // it is added only then.
    const VkImageAspectFlags depth_aspect =
        VK_IMAGE_ASPECT_DEPTH_BIT | (has_stencil(depth_format) ? VK_IMAGE_ASPECT_STENCIL_BIT : 0);
    if (depth_format == VK_FORMAT_UNDEFINED ||
        !depth.create(ctx, depth_format, extent, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, depth_aspect)) {
        error = "could not create the offscreen depth attachment";
        return false;
    }

    VkAttachmentDescription attachments[2]{};
    attachments[0].format = VK_FORMAT_R8G8B8A8_UNORM;
    attachments[0].samples = VK_SAMPLE_COUNT_1_BIT;
    attachments[0].loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    attachments[0].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachments[0].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachments[0].stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // An undefined initial layout drops the old pixels. That suits a cleared attachment and spares
    // tracking which layout the previous frame's mode left behind.
    attachments[0].initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // The pass itself moves the image to the layout record_copy() expects, so readback mode needs
    // no layout barrier before its copy.
    attachments[0].finalLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    attachments[1].format = depth_format;
    attachments[1].samples = VK_SAMPLE_COUNT_1_BIT;
    attachments[1].loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    // Depth and stencil serve only within the pass. Both start cleared and neither is kept.
    attachments[1].storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    attachments[1].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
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
    // Makes the copy after the pass wait for the colour writes and see them.
    VkSubpassDependency dependency{};
    dependency.srcSubpass = 0;
    dependency.dstSubpass = VK_SUBPASS_EXTERNAL;
    dependency.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dependency.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    dependency.dstStageMask = VK_PIPELINE_STAGE_TRANSFER_BIT;
    dependency.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    VkRenderPassCreateInfo pass_info{VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO};
    pass_info.attachmentCount = 2;
    pass_info.pAttachments = attachments;
    pass_info.subpassCount = 1;
    pass_info.pSubpasses = &subpass;
    pass_info.dependencyCount = 1;
    pass_info.pDependencies = &dependency;
    if (vkCreateRenderPass(device, &pass_info, nullptr, &render_pass) != VK_SUCCESS) {
        render_pass = VK_NULL_HANDLE;
        error = "vkCreateRenderPass failed for the offscreen target";
        return false;
    }

    // The order must match the attachment indices used above: colour is 0, depth is 1. The clear
    // values in render() follow it as well.
    const VkImageView views[2] = {colour.view, depth.view};
    VkFramebufferCreateInfo fb_info{VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
    fb_info.renderPass = render_pass;
    fb_info.attachmentCount = 2;
    fb_info.pAttachments = views;
    fb_info.width = w;
    fb_info.height = h;
    fb_info.layers = 1;
    if (vkCreateFramebuffer(device, &fb_info, nullptr, &framebuffer) != VK_SUCCESS) {
        framebuffer = VK_NULL_HANDLE;
        error = "vkCreateFramebuffer failed for the offscreen target";
        return false;
    }

    VkCommandPoolCreateInfo pool_info{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    // Without this flag the single command buffer could not be reset and recorded afresh for each
    // frame.
    pool_info.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    pool_info.queueFamilyIndex = ctx.queue_family;
    if (vkCreateCommandPool(device, &pool_info, nullptr, &command_pool) != VK_SUCCESS) {
        command_pool = VK_NULL_HANDLE;
        error = "vkCreateCommandPool failed for the offscreen target";
        return false;
    }
    VkCommandBufferAllocateInfo alloc{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    alloc.commandPool = command_pool;
    alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    alloc.commandBufferCount = 1;
    if (vkAllocateCommandBuffers(device, &alloc, &command_buffer) != VK_SUCCESS) {
        command_buffer = VK_NULL_HANDLE;
        error = "vkAllocateCommandBuffers failed for the offscreen target";
        return false;
    }
    VkFenceCreateInfo fence_info{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    if (vkCreateFence(device, &fence_info, nullptr, &fence) != VK_SUCCESS) {
        fence = VK_NULL_HANDLE;
        error = "vkCreateFence failed for the offscreen target";
        return false;
    }
    // Four bytes per pixel. Widening w first keeps the product in 64 bits: 40000 x 40000 x 4 is
    // 6.4 billion, beyond what 32 bits hold.
    if (!readback.create(ctx, VkDeviceSize{w} * h * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT)) {
        error = "could not allocate the readback buffer";
        return false;
    }
    return true;
}

// The image must already be in the transfer source layout. Zero row length and height mean tightly
// packed rows, so pixel (x, y) ends up at index y * width + x.
void OffscreenTarget::record_copy(VkCommandBuffer cmd) {
    VkBufferImageCopy region{};
    region.bufferOffset = 0;
    region.bufferRowLength = 0;
    region.bufferImageHeight = 0;
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {width, height, 1};
    vkCmdCopyImageToBuffer(cmd, colour.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readback.buffer, 1, &region);
    // Makes the copy's writes visible to the CPU that maps the buffer.
    VkBufferMemoryBarrier to_host{VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER};
    to_host.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    to_host.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    to_host.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    to_host.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    to_host.buffer = readback.buffer;
    to_host.offset = 0;
    to_host.size = VK_WHOLE_SIZE;
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 0, nullptr, 1, &to_host,
                         0, nullptr);
}

// A true return means submitted, not finished. The renderer's prepare() comes before the pass
// begins and its draw() inside it.
bool OffscreenTarget::render(PvrRenderer& renderer, const pvr::DisplayList& list, const FrameParams& params) {
    if (!context || !command_buffer) return false;
    // Never record over a submission the GPU may still be running.
    if (!wait_pending()) return false;
    VkCommandBuffer cmd = command_buffer;
    vkResetCommandBuffer(cmd, 0);
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (vkBeginCommandBuffer(cmd, &begin) != VK_SUCCESS) {
        error = "vkBeginCommandBuffer failed";
        return false;
    }
    renderer.prepare(cmd, list);
    // Holds this frame's colour output back until earlier copies from the image and shader reads
    // of it are done, as they may still be using the previous picture. Waiting is enough, since
    // those only read.
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                         VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, 0, 0, nullptr, 0, nullptr, 0, nullptr);

    VkClearValue clears[2]{};
    clears[0].color = {{0.0f, 0.0f, 0.0f, 1.0f}};
    // Depth holds 1/w, where larger is nearer, so 0 is the far end.
    clears[1].depthStencil = {0.0f, 0};
    VkRenderPassBeginInfo pass{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
    pass.renderPass = render_pass;
    pass.framebuffer = framebuffer;
    pass.renderArea = {{0, 0}, {width, height}};
    pass.clearValueCount = 2;
    pass.pClearValues = clears;
    vkCmdBeginRenderPass(cmd, &pass, VK_SUBPASS_CONTENTS_INLINE);
    const VkViewport viewport{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, 1.0f};
    vkCmdSetViewport(cmd, 0, 1, &viewport);
    const VkRect2D scissor{{0, 0}, {width, height}};
    vkCmdSetScissor(cmd, 0, 1, &scissor);
    renderer.draw(cmd, list, params, {width, height});
    vkCmdEndRenderPass(cmd);

    // Either branch starts from the layout the render pass ends in. The second leaves the image
    // readable by fragment shaders, the layout copy_to_readback() later starts from.
    if (mode == kReadback) {
        record_copy(cmd);
    } else {
        colour_barrier(cmd, colour.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                       VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                       VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                       VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
    }
    if (vkEndCommandBuffer(cmd) != VK_SUCCESS) {
        error = "vkEndCommandBuffer failed";
        return false;
    }
    // Reset only now that recording has succeeded and a submission follows. If the submission
    // fails, pending is still false and nobody waits for a fence that would never signal.
    vkResetFences(context->device, 1, &fence);
    VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &cmd;
    if (vkQueueSubmit(context->queue, 1, &submit, fence) != VK_SUCCESS) {
        error = "vkQueueSubmit failed";
        return false;
    }
    // The old pixels stop counting as current. The mode is noted as submitted because it may be
    // switched before the pixels are read, and read_pixels() must follow what this frame really
    // did.
    pixels_ready = false;
    pending = true;
    submitted_mode = mode;
    frames += 1;
    return true;
}

// Returns null if there is no frame or the GPU is not done in time. The pointer leads into the
// mapped buffer itself, so a later copy overwrites what it shows and destroy() ends its use.
const uint32_t* OffscreenTarget::read_pixels() {
    if (!context || !readback.mapped) return nullptr;
    // Repeated reads of one frame neither wait nor copy again; render() clears the flag.
    if (pixels_ready) return static_cast<const uint32_t*>(readback.mapped);
    if (submitted_mode == kReadback) {
        if (frames == 0) return nullptr;
        if (!wait_pending()) return nullptr;
        pixels_ready = true;
        return static_cast<const uint32_t*>(readback.mapped);
    }
    if (!copy_to_readback()) return nullptr;
    pixels_ready = true;
    return static_cast<const uint32_t*>(readback.mapped);
}

// Fetches a frame that was left in the sampling layout, using a submission of its own. It waits
// for the frame first, because the command buffer about to be reset is the one that drew it.
bool OffscreenTarget::copy_to_readback() {
    if (!context || !command_buffer || frames == 0) return false;
    if (!wait_pending()) return false;
    VkCommandBuffer cmd = command_buffer;
    vkResetCommandBuffer(cmd, 0);
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (vkBeginCommandBuffer(cmd, &begin) != VK_SUCCESS) return false;
    colour_barrier(cmd, colour.image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                   VK_ACCESS_SHADER_READ_BIT, VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                   VK_PIPELINE_STAGE_TRANSFER_BIT);
    record_copy(cmd);
    // Puts the image back as it was found, so that it can still be sampled and a repeated copy
    // starts from the layout it expects.
    colour_barrier(cmd, colour.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                   VK_ACCESS_TRANSFER_READ_BIT, VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                   VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
    if (vkEndCommandBuffer(cmd) != VK_SUCCESS) return false;
    vkResetFences(context->device, 1, &fence);
    VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &cmd;
    if (vkQueueSubmit(context->queue, 1, &submit, fence) != VK_SUCCESS) return false;
    // Pending from here: a wait that times out must leave the copy marked as
    // still running.
    pending = true;
    return wait_pending();
}

// Waits for the GPU before releasing anything, then frees the framebuffer ahead of the images it
// refers to. Handles are nulled so a second call does nothing, and the context must still be alive
// because the device comes from it.
void OffscreenTarget::destroy() {
    if (context && context->device) {
        VkDevice device = context->device;
        if (pending && !wait_pending()) {
            // Still running after a second: nothing may go while the GPU
            // can use it.
            vkDeviceWaitIdle(device);
            pending = false;
        }
        if (fence) vkDestroyFence(device, fence, nullptr);
        if (command_pool) vkDestroyCommandPool(device, command_pool, nullptr);
        if (framebuffer) vkDestroyFramebuffer(device, framebuffer, nullptr);
        if (render_pass) vkDestroyRenderPass(device, render_pass, nullptr);
    }
    fence = VK_NULL_HANDLE;
    command_pool = VK_NULL_HANDLE;
    // Freed along with its pool. render() and copy_to_readback() take a null here to mean there is
    // no usable target.
    command_buffer = VK_NULL_HANDLE;
    framebuffer = VK_NULL_HANDLE;
    render_pass = VK_NULL_HANDLE;
    readback.destroy();
    colour.destroy();
    depth.destroy();
    pixels_ready = false;
    pending = false;
    context = nullptr;
}

}  // namespace korvo::render::vk
