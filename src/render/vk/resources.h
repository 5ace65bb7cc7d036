#pragma once
// Small helpers every Vulkan user shares: a memory-type search, the depth
// format choice, a persistently mapped host buffer and a device-local 2D
// image with its view. They report failure by their result alone.

#include <vulkan/vulkan.h>

#include <cstddef>
#include <cstdint>

#include "render/vk/context.h"

namespace korvo::render::vk {

constexpr uint32_t kNoMemoryType = 0xFFFFFFFF;

// The lowest type index allowed by the mask whose flags hold all of `required`.
uint32_t find_memory_type(VkPhysicalDevice physical_device, uint32_t allowed, VkMemoryPropertyFlags required);

// The first of D32_SFLOAT_S8_UINT, D24_UNORM_S8_UINT, D32_SFLOAT, D16_UNORM
// usable as a depth-stencil attachment; UNDEFINED when none is.
VkFormat find_depth_format(VkPhysicalDevice physical_device);

// Whether the format carries a stencil aspect.
bool has_stencil(VkFormat format);

// A host-visible, host-coherent buffer mapped for its whole life.
class HostBuffer {
public:
    HostBuffer() = default;
    HostBuffer(const HostBuffer&) = delete;
    HostBuffer& operator=(const HostBuffer&) = delete;
    HostBuffer(HostBuffer&& other) noexcept { *this = static_cast<HostBuffer&&>(other); }
    HostBuffer& operator=(HostBuffer&& other) noexcept;
    ~HostBuffer() { destroy(); }

    // Reuses the buffer while it holds `size` bytes; never shrinks it.
    bool create(const Context& context, VkDeviceSize size, VkBufferUsageFlags usage);
    // Copies `length` bytes to `offset`. Refuses (false, nothing copied) a
    // range that does not lie inside the buffer.
    bool write(const void* source, size_t length, VkDeviceSize offset);
    void destroy();

    VkDevice device = VK_NULL_HANDLE;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    void* mapped = nullptr;
    VkDeviceSize capacity = 0;
};

// A device-local 2D image (one level, one layer) with one view.
class Image {
public:
    Image() = default;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    ~Image() { destroy(); }

    bool create(const Context& context, VkFormat format, VkExtent2D extent, VkImageUsageFlags usage,
                VkImageAspectFlags aspect);
    void destroy();

    VkDevice device = VK_NULL_HANDLE;
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
};

}  // namespace korvo::render::vk
