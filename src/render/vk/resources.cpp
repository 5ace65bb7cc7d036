/*
 * Chooses memory types and depth formats, and creates and releases the buffers and images that own
 * their memory. Both create methods go through the same steps: make the handle, ask what memory it
 * needs, allocate and bind. HostBuffer then maps its memory for writing, while Image adds a view.
 * A failed step calls destroy, which frees whatever exists so far and skips null handles.
 */
#include "render/vk/resources.h"

#include <cstring>

namespace korvo::render::vk {

// `allowed` has one bit per type index, as in memoryTypeBits, and the bound of 32 keeps the shift
// within its width. All required flags must be present: for 0x6, a type with 0x2 is passed over
// and one with 0xE is taken.
uint32_t find_memory_type(VkPhysicalDevice physical_device, uint32_t allowed, VkMemoryPropertyFlags required) {
    VkPhysicalDeviceMemoryProperties properties{};
    vkGetPhysicalDeviceMemoryProperties(physical_device, &properties);
    for (uint32_t i = 0; i < properties.memoryTypeCount && i < 32; ++i) {
        if ((allowed & (1u << i)) && (properties.memoryTypes[i].propertyFlags & required) == required) return i;
    }
    return kNoMemoryType;
}

// The formats with stencil come first because modifier volumes need it; the last two still allow
// plain depth testing. Optimal tiling is what gets checked, matching the tiling Image::create
// uses.
VkFormat find_depth_format(VkPhysicalDevice physical_device) {
    static constexpr VkFormat kCandidates[] = {VK_FORMAT_D32_SFLOAT_S8_UINT, VK_FORMAT_D24_UNORM_S8_UINT,
                                               VK_FORMAT_D32_SFLOAT, VK_FORMAT_D16_UNORM};
    for (VkFormat format : kCandidates) {
        VkFormatProperties properties{};
        vkGetPhysicalDeviceFormatProperties(physical_device, format, &properties);
        if (properties.optimalTilingFeatures & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT) return format;
    }
    return VK_FORMAT_UNDEFINED;
}

bool has_stencil(VkFormat format) {
    return format == VK_FORMAT_D16_UNORM_S8_UINT || format == VK_FORMAT_D24_UNORM_S8_UINT ||
           format == VK_FORMAT_D32_SFLOAT_S8_UINT;
}

// Frees its own buffer first, then takes over the handles and empties `other`, so that its
// destructor does not free them again. Without the self test, a self-move would destroy the buffer
// it is meant to keep. The mapping stays valid because the memory itself does not move.
HostBuffer& HostBuffer::operator=(HostBuffer&& other) noexcept {
    if (this != &other) {
        destroy();
        device = other.device;
        buffer = other.buffer;
        memory = other.memory;
        mapped = other.mapped;
        capacity = other.capacity;
        other.device = VK_NULL_HANDLE;
        other.buffer = VK_NULL_HANDLE;
        other.memory = VK_NULL_HANDLE;
        other.mapped = nullptr;
        other.capacity = 0;
    }
    return *this;
}

// A size of zero succeeds without making a buffer, so `buffer` may still be null after true. With
// a capacity of 1000, asking for 800 keeps the buffer and 1200 replaces it. Replacing loses the
// contents and frees the old buffer at once, so the GPU must be done with it. Reuse does not look
// at `usage`, so later calls must not need more than the first asked for.
bool HostBuffer::create(const Context& context, VkDeviceSize size, VkBufferUsageFlags usage) {
    if (size == 0 || (buffer && capacity >= size)) return true;
    destroy();
    device = context.device;

    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = size;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (vkCreateBuffer(device, &info, nullptr, &buffer) != VK_SUCCESS) {
        buffer = VK_NULL_HANDLE;
        destroy();
        return false;
    }
    VkMemoryRequirements needs{};
    vkGetBufferMemoryRequirements(device, buffer, &needs);
    // Coherent memory lets write be a plain copy with no flush afterwards.
    const uint32_t type = find_memory_type(context.physical_device, needs.memoryTypeBits,
                                           VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    if (type == kNoMemoryType) {
        destroy();
        return false;
    }
    VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    alloc.allocationSize = needs.size;
    alloc.memoryTypeIndex = type;
    if (vkAllocateMemory(device, &alloc, nullptr, &memory) != VK_SUCCESS) {
        memory = VK_NULL_HANDLE;
        destroy();
        return false;
    }
    if (vkBindBufferMemory(device, buffer, memory, 0) != VK_SUCCESS ||
        vkMapMemory(device, memory, 0, VK_WHOLE_SIZE, 0, &mapped) != VK_SUCCESS) {
        mapped = nullptr;
        destroy();
        return false;
    }
    // Holds the requested size, not `needs.size`, which may be larger than the buffer's usable
    // range. It is set last, so a failed create leaves zero.
    capacity = size;
    return true;
}

bool HostBuffer::write(const void* source, size_t length, VkDeviceSize offset) {
    if (!mapped || length == 0) return false;
    // Subtracting avoids the overflow that `offset + length` could have; the first test keeps the
    // difference from going below zero. With capacity 100 and offset 90, a length of 20 exceeds
    // the remaining 10 and is refused.
    if (offset > capacity || length > capacity - offset) return false;
    std::memcpy(static_cast<uint8_t*>(mapped) + offset, source, length);
    return true;
}

// Resetting each field makes a second call do nothing and lets create start again on the same
// object.
void HostBuffer::destroy() {
    if (device) {
        if (mapped) vkUnmapMemory(device, memory);
        if (buffer) vkDestroyBuffer(device, buffer, nullptr);
        if (memory) vkFreeMemory(device, memory, nullptr);
    }
    device = VK_NULL_HANDLE;
    buffer = VK_NULL_HANDLE;
    memory = VK_NULL_HANDLE;
    mapped = nullptr;
    capacity = 0;
}

// Unlike HostBuffer::create, this replaces the image even when nothing has changed, so the GPU
// must have finished with the old one. The new image starts in the undefined layout and needs a
// transition before use.
bool Image::create(const Context& context, VkFormat format, VkExtent2D extent, VkImageUsageFlags usage,
                   VkImageAspectFlags aspect) {
    destroy();
    device = context.device;

    VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {extent.width, extent.height, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // An undefined format, as find_depth_format returns when nothing fits, is turned down before
    // Vulkan sees it.
    if (format == VK_FORMAT_UNDEFINED || vkCreateImage(device, &info, nullptr, &image) != VK_SUCCESS) {
        image = VK_NULL_HANDLE;
        destroy();
        return false;
    }
    VkMemoryRequirements needs{};
    vkGetImageMemoryRequirements(device, image, &needs);
    const uint32_t type =
        find_memory_type(context.physical_device, needs.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    alloc.allocationSize = needs.size;
    alloc.memoryTypeIndex = type;
    // The type test comes first, so kNoMemoryType never reaches vkAllocateMemory as an index.
    if (type == kNoMemoryType || vkAllocateMemory(device, &alloc, nullptr, &memory) != VK_SUCCESS) {
        memory = VK_NULL_HANDLE;
        destroy();
        return false;
    }
    if (vkBindImageMemory(device, image, memory, 0) != VK_SUCCESS) {
        destroy();
        return false;
    }
    VkImageViewCreateInfo view_info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    view_info.image = image;
    view_info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view_info.format = format;
    view_info.subresourceRange = {aspect, 0, 1, 0, 1};
    if (vkCreateImageView(device, &view_info, nullptr, &view) != VK_SUCCESS) {
        view = VK_NULL_HANDLE;
        destroy();
        return false;
    }
    return true;
}

// The view goes before its image, and the image before the memory bound to it. `device` keeps its
// value, but with the handles null a second call has nothing to free.
void Image::destroy() {
    if (device) {
        if (view) vkDestroyImageView(device, view, nullptr);
        if (image) vkDestroyImage(device, image, nullptr);
        if (memory) vkFreeMemory(device, memory, nullptr);
    }
    view = VK_NULL_HANDLE;
    image = VK_NULL_HANDLE;
    memory = VK_NULL_HANDLE;
}

}  // namespace korvo::render::vk
