// Instance and device creation on the software device.

#include <gtest/gtest.h>

#include "gpu_fixture.h"
#include "render/vk/resources.h"

namespace korvo::render::vk {
namespace {

using test::GpuTest;

// Checks what a context holds after creation, after being destroyed twice, and after a creation
// that finds no driver. The GpuTest cases work on a context the fixture has already created with
// validation on. The plain tests build their own, so they choose the driver through the
// environment before calling create, since the loader reads it then.
TEST_F(GpuTest, PicksTheSoftwareDeviceWithAStencilledDepthFormat) {
    EXPECT_NE(context.device_name.find("llvmpipe"), std::string::npos) << context.device_name;
    EXPECT_NE(context.device, VK_NULL_HANDLE);
    EXPECT_NE(context.queue, VK_NULL_HANDLE);
    EXPECT_NE(context.debug_messenger, VK_NULL_HANDLE);
    EXPECT_GE(context.max_image_dimension_2d, 4096u);
    EXPECT_FALSE(context.external_memory);
    const VkFormat depth = find_depth_format(context.physical_device);
    EXPECT_TRUE(has_stencil(depth)) << depth;
}

TEST(ContextLifetime, DestroyTwiceLeavesNothing) {
    test::use_software_device();
    Context context;
    ASSERT_TRUE(context.create(test::window_extensions(), true)) << context.error;
    context.destroy();
    context.destroy();
    EXPECT_EQ(context.instance, VK_NULL_HANDLE);
    EXPECT_EQ(context.device, VK_NULL_HANDLE);
    EXPECT_EQ(context.debug_messenger, VK_NULL_HANDLE);
    EXPECT_EQ(context.queue, VK_NULL_HANDLE);
}

TEST(ContextLifetime, WithoutValidationNoMessengerIsMade) {
    test::use_software_device();
    Context context;
    ASSERT_TRUE(context.create(test::window_extensions(), false)) << context.error;
    EXPECT_EQ(context.debug_messenger, VK_NULL_HANDLE);
    EXPECT_NE(context.device, VK_NULL_HANDLE);
}

TEST(ContextWithoutDriver, CreationFailsWithTheDriverMessage) {
    // The last argument 1 overwrites, so a driver path already set in this process gives way to
    // one that does not exist. The new values stay for the rest of the process, and
    // use_software_device leaves values it finds set alone.
    setenv("VK_ICD_FILENAMES", "/nonexistent/no_driver.json", 1);
    setenv("VK_DRIVER_FILES", "/nonexistent/no_driver.json", 1);
    Context context;
    EXPECT_FALSE(context.create({}, false));
    EXPECT_EQ(context.error, "vkCreateInstance failed (no Vulkan driver?)");
    EXPECT_EQ(context.instance, VK_NULL_HANDLE);
    context.destroy();
}

TEST(ContextWithoutDriver, NeverCreatedDestroysQuietly) {
    Context context;
    context.destroy();
    context.destroy();
    EXPECT_EQ(context.instance, VK_NULL_HANDLE);
}

// The counter must hear the layers, or the silence of every other GPU test
// proves nothing.
TEST_F(GpuTest, TheValidationLayersAreListening) {
    VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    info.minLod = 2.0f;
    info.maxLod = 1.0f;  // below minLod: invalid
    VkSampler sampler = VK_NULL_HANDLE;
    vkCreateSampler(context.device, &info, nullptr, &sampler);
    // The counter's callback returns VK_FALSE, which lets the faulty call go on, so a sampler may
    // exist and must go before the device does.
    if (sampler) vkDestroySampler(context.device, sampler, nullptr);
    EXPECT_FALSE(counter.messages.empty());
    // The counter's destructor fails the test for any message still held, so the expected ones are
    // removed here.
    counter.messages.clear();
}

}  // namespace
}  // namespace korvo::render::vk
