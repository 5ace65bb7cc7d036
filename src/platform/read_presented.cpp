// Reading a presented picture back. The copy is recorded into the command
// buffer of the frame that draws the picture, after its pass and before it
// is handed to the display: once presented, the image belongs to the
// presentation engine and may already hold another frame.
#include <cstdio>

#include "platform/window.h"

namespace korvo::render::vk {

namespace {

// The timeout message in read_presented speaks of "a second", so the two must change together.
constexpr uint64_t kFenceTimeoutNs = 1'000'000'000;

// Byte positions of red, green and blue in one 4-byte pixel; false for
// formats this read-back does not convert.
bool channel_order(VkFormat format, int& r, int& g, int& b) {
    switch (format) {
        case VK_FORMAT_B8G8R8A8_UNORM:
        case VK_FORMAT_B8G8R8A8_SRGB:
            // The sRGB and UNORM variants share one byte order. The read-back copies the stored
            // bytes and does not convert between the encodings.
            r = 2, g = 1, b = 0;
            return true;
        case VK_FORMAT_R8G8B8A8_UNORM:
        case VK_FORMAT_R8G8B8A8_SRGB:
        case VK_FORMAT_A8B8G8R8_UNORM_PACK32:
        case VK_FORMAT_A8B8G8R8_SRGB_PACK32:
            // The packed formats name their channels from the highest bits down, so on a
            // little-endian machine red is the first byte in memory, just as in R8G8B8A8.
            r = 0, g = 1, b = 2;
            return true;
        default:
            return false;
    }
}

}  // namespace

// Only raises a flag. record_readback lowers it once a copy is really recorded, so a frame that
// could not record one leaves the request standing.
void Window::request_read_presented() {
    readback.requested = true;
}

// Records the copy of one swapchain image into a host-readable buffer, and notes in `readback`
// what read_presented needs to decode it. The image must be in the presented layout with its
// colour writes recorded earlier, and it is returned to that layout afterwards.
void Window::record_readback(VkCommandBuffer cmd, uint32_t image_index) {
    int r = 0, g = 0, b = 0;
    if (!swapchain_readable || !channel_order(format, r, g, b)) return;
    // A copy still in flight in the other slot must land before its buffer
    // is reused.
    if (readback.recorded && !readback.finished &&
        vkWaitForFences(context.device, 1, &in_flight[readback.slot], VK_TRUE, kFenceTimeoutNs) != VK_SUCCESS) {
        return;
    }
    // The width is widened before multiplying, as 32768 x 32768 x 4 would already overflow 32
    // bits.
    const VkDeviceSize size = VkDeviceSize{extent.width} * extent.height * 4;
    if (!readback.buffer.create(context, size, VK_BUFFER_USAGE_TRANSFER_DST_BIT)) return;

    const VkImage image = images[image_index];
    const VkImageLayout layout = presented_layout();
    // Makes the copy wait until the colour writes are done and visible, and moves the image to the
    // layout a transfer reads from.
    VkImageMemoryBarrier to_source{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    to_source.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    to_source.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    to_source.oldLayout = layout;
    to_source.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    to_source.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    to_source.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    to_source.image = image;
    to_source.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                         nullptr, 0, nullptr, 1, &to_source);

    // The row length and image height stay 0, which in Vulkan means tightly packed rows.
    // read_presented relies on this when it finds pixel i at byte i * 4.
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {extent.width, extent.height, 1};
    vkCmdCopyImageToBuffer(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readback.buffer.buffer, 1, &region);

    // Restores the layout the image came in, as presentation needs it. No later access in this
    // queue has to see the image, so the destination mask is 0.
    VkImageMemoryBarrier back = to_source;
    back.srcAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    back.dstAccessMask = 0;
    back.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    back.newLayout = layout;
    // Waiting on a fence does not by itself make the transfer's writes visible to the CPU; this
    // barrier does.
    VkBufferMemoryBarrier to_host{VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER};
    to_host.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    to_host.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    to_host.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    to_host.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    to_host.buffer = readback.buffer.buffer;
    to_host.size = VK_WHOLE_SIZE;
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT,
                         VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT | VK_PIPELINE_STAGE_HOST_BIT, 0, 0, nullptr, 1, &to_host,
                         1, &back);

    readback.requested = false;
    readback.recorded = true;
    readback.finished = false;
    // The slot tells whose fence to wait for. Size and format are saved with it because the
    // window's own values may have changed by the time the pixels are read.
    readback.slot = frame_slot;
    readback.width = extent.width;
    readback.height = extent.height;
    readback.format = format;
}

// Works over several calls: without a recorded copy it asks for one and returns false with the
// reason in `error`, and a call after the next recorded frame collects the pixels. Formats and
// surfaces that can never be read are refused before a request is made.
bool Window::read_presented(std::vector<uint8_t>& rgb, uint32_t& width, uint32_t& height) {
    if (!readback.recorded) {
        if (images.empty()) {
            error = "there is no presented image to read back";
            return false;
        }
        int r = 0, g = 0, b = 0;
        if (!swapchain_readable) {
            error = "the surface does not allow reading presented images back";
            return false;
        }
        if (!channel_order(format, r, g, b)) {
            error = "presented images of format " + std::to_string(static_cast<int>(format)) +
                    " cannot be read back";
            return false;
        }
        readback.requested = true;
        error = "the presented image is read back with the next frame";
        return false;
    }
    if (!readback.finished) {
        // On a timeout `recorded` stays set, so a later call can wait for the same copy again.
        if (vkWaitForFences(context.device, 1, &in_flight[readback.slot], VK_TRUE, kFenceTimeoutNs) != VK_SUCCESS) {
            error = "the GPU did not finish the frame within a second";
            return false;
        }
    }
    // Each copy is handed out once; the next call starts a new request.
    readback.recorded = false;
    int r = 0, g = 0, b = 0;
    // The result needs no check, since record_readback records only formats that channel_order
    // knows.
    channel_order(readback.format, r, g, b);
    width = readback.width;
    height = readback.height;
    const size_t pixels = size_t{width} * height;
    const auto* source = static_cast<const uint8_t*>(readback.buffer.mapped);
    if (!source) return false;
    rgb.resize(pixels * 3);
    // Drops the fourth byte and puts the rest in RGB order. With B8G8R8A8 the bytes 10, 20, 30,
    // 255 become 30, 20, 10.
    for (size_t i = 0; i < pixels; ++i) {
        rgb[i * 3 + 0] = source[i * 4 + r];
        rgb[i * 3 + 1] = source[i * 4 + g];
        rgb[i * 3 + 2] = source[i * 4 + b];
    }
    return true;
}

}  // namespace korvo::render::vk
