#pragma once
// The swap chain's choices that depend only on what the surface reports.

#include <vulkan/vulkan.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace korvo::render::vk {

// One image more than the surface's minimum, within its maximum (0: none).
inline uint32_t swapchain_image_count(uint32_t min_count, uint32_t max_count) {
    const uint32_t count = min_count + 1;
    return max_count != 0 ? std::min(count, max_count) : count;
}

// B8G8R8A8 UNORM with the sRGB non-linear colour space when listed, else the
// first format listed. `formats` must not be empty.
inline VkSurfaceFormatKHR choose_surface_format(const std::vector<VkSurfaceFormatKHR>& formats) {
    for (const VkSurfaceFormatKHR& f : formats) {
        if (f.format == VK_FORMAT_B8G8R8A8_UNORM && f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) return f;
    }
    return formats.front();
}

}  // namespace korvo::render::vk
