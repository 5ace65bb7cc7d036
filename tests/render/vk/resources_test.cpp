// The shared Vulkan helpers: memory types, host buffers and images.

#include <gtest/gtest.h>

#include <cstring>

#include "gpu_fixture.h"
#include "render/vk/resources.h"

namespace korvo::render::vk {
namespace {

using test::GpuTest;

TEST_F(GpuTest, MemoryTypeSearch) {
    VkPhysicalDeviceMemoryProperties properties{};
    vkGetPhysicalDeviceMemoryProperties(context.physical_device, &properties);
    // Vulkan guarantees a host-visible, host-coherent type, so this search must succeed. It is an
    // ASSERT because the result is used below as a shift count and an array index.
    const uint32_t host = find_memory_type(context.physical_device, 0xFFFFFFFF,
                                           VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    ASSERT_NE(host, kNoMemoryType);
    EXPECT_EQ(find_memory_type(context.physical_device, 0, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT), kNoMemoryType);
    // A type is never chosen outside the allowed mask.
    EXPECT_NE(find_memory_type(context.physical_device, ~(1u << host), properties.memoryTypes[host].propertyFlags), host);
    // Holds on a device that offers no protected memory type.
    EXPECT_EQ(find_memory_type(context.physical_device, 0xFFFFFFFF, VK_MEMORY_PROPERTY_PROTECTED_BIT), kNoMemoryType);
}

TEST_F(GpuTest, HostBufferGrowsOnlyAndRefusesWritesPastItsEnd) {
    HostBuffer buffer;
    // Size zero succeeds without making a buffer.
    EXPECT_TRUE(buffer.create(context, 0, VK_BUFFER_USAGE_TRANSFER_SRC_BIT));
    EXPECT_EQ(buffer.buffer, VK_NULL_HANDLE);
    ASSERT_TRUE(buffer.create(context, 256, VK_BUFFER_USAGE_TRANSFER_SRC_BIT));
    const VkBuffer first = buffer.buffer;
    void* const mapping = buffer.mapped;
    // A smaller request keeps the handle, the mapping and the capacity of 256, so pointers taken
    // earlier stay valid.
    ASSERT_TRUE(buffer.create(context, 100, VK_BUFFER_USAGE_TRANSFER_SRC_BIT));
    EXPECT_EQ(buffer.buffer, first);
    EXPECT_EQ(buffer.mapped, mapping);
    EXPECT_EQ(buffer.capacity, 256u);

    const uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    struct Case {
        size_t length;
        VkDeviceSize offset;
        bool written;
    };
    // With 256 bytes, 16 at 240 ends exactly at the end and 241 is one too far. The last two cases
    // wrap if offset and length are simply added, to 15 and 7, and would then seem to fit. An
    // empty write is refused as well.
    const Case cases[] = {
        {16, 0, true},   {16, 240, true},           {16, 241, false}, {1, 256, false},
        {0, 0, false},   {16, ~VkDeviceSize{0}, false}, {SIZE_MAX, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " at " << c.offset);
        EXPECT_EQ(buffer.write(bytes, c.length, c.offset), c.written);
    }
    // Also shows that the refused write at 241 left these bytes alone.
    EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(buffer.mapped) + 240, bytes, 16), 0);

    ASSERT_TRUE(buffer.create(context, 1024, VK_BUFFER_USAGE_TRANSFER_SRC_BIT));
    EXPECT_EQ(buffer.capacity, 1024u);
    buffer.destroy();
    // A second destroy must be harmless, and the capacity of 0 makes the later write fail.
    buffer.destroy();
    EXPECT_EQ(buffer.capacity, 0u);
    EXPECT_FALSE(buffer.write(bytes, 16, 0));
}

TEST_F(GpuTest, ImageCreatedAgainReleasesTheOldOne) {
    Image image;
    ASSERT_TRUE(image.create(context, VK_FORMAT_R8G8B8A8_UNORM, {64, 32}, VK_IMAGE_USAGE_SAMPLED_BIT,
                             VK_IMAGE_ASPECT_COLOR_BIT));
    EXPECT_NE(image.view, VK_NULL_HANDLE);
    ASSERT_TRUE(image.create(context, VK_FORMAT_R8G8B8A8_UNORM, {16, 16}, VK_IMAGE_USAGE_SAMPLED_BIT,
                             VK_IMAGE_ASPECT_COLOR_BIT));
    // A failed create still releases the previous image and leaves both handles null, so the final
    // destroy meets an empty object.
    EXPECT_FALSE(image.create(context, VK_FORMAT_UNDEFINED, {16, 16}, VK_IMAGE_USAGE_SAMPLED_BIT,
                              VK_IMAGE_ASPECT_COLOR_BIT));
    EXPECT_EQ(image.image, VK_NULL_HANDLE);
    EXPECT_EQ(image.view, VK_NULL_HANDLE);
    image.destroy();
}

}  // namespace
}  // namespace korvo::render::vk
