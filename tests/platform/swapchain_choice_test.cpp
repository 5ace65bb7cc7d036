// What the swap chain takes from the surface's report: image count and format.
#include <gtest/gtest.h>

#include "platform/swapchain_choice.h"

namespace korvo::render::vk {
namespace {

TEST(SwapchainChoice, ImageCount) {
    struct Row {
        uint32_t min, max, count;
    };
    // One image more than the minimum, held to the maximum: 2 with a limit of 8 gives 3, but 2
    // with a limit of 2 stays 2. In Vulkan a maximum of 0 means no limit, so 2 and 0 give 3.
    const Row rows[] = {{2, 2, 2}, {2, 0, 3}, {2, 8, 3}, {1, 0, 2}, {3, 3, 3}, {4, 16, 5}};
    for (const Row& r : rows) EXPECT_EQ(swapchain_image_count(r.min, r.max), r.count) << r.min << "/" << r.max;
}

TEST(SwapchainChoice, Format) {
    const VkSurfaceFormatKHR bgra_srgb{VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    const VkSurfaceFormatKHR bgra_unorm{VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    const VkSurfaceFormatKHR rgba_unorm{VK_FORMAT_R8G8B8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    const VkSurfaceFormatKHR bgra_unorm_hdr{VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_HDR10_ST2084_EXT};
    // The UNORM format wins although the sRGB one is listed first.
    EXPECT_EQ(choose_surface_format({bgra_srgb, bgra_unorm}).format, VK_FORMAT_B8G8R8A8_UNORM);
    // Either channel order will do, as long as it is UNORM.
    EXPECT_EQ(choose_surface_format({rgba_unorm, bgra_srgb}).format, VK_FORMAT_R8G8B8A8_UNORM);
    // Both entries are UNORM, so the order of the list decides.
    const VkSurfaceFormatKHR picked = choose_surface_format({bgra_unorm_hdr, rgba_unorm});
    EXPECT_EQ(picked.format, VK_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(picked.colorSpace, VK_COLOR_SPACE_HDR10_ST2084_EXT);  // the first, not a match
}

}  // namespace
}  // namespace korvo::render::vk
