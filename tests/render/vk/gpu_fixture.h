// GPU tests run on Mesa's software rasteriser with the Khronos validation
// layers (synchronisation validation included). Every validation or
// performance message of the driver stack fails the test that caused it.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/vk/context.h"

namespace korvo::render::vk::test {

// Points the loader at the software device and keeps its thread count small
// so that tests run side by side; values the caller already set stay.
inline void use_software_device() {
    constexpr const char* kIcd = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";
    setenv("VK_ICD_FILENAMES", kIcd, 0);
    setenv("VK_DRIVER_FILES", kIcd, 0);
    setenv("LP_NUM_THREADS", "2", 0);
    setenv("VK_LAYER_ENABLES", "VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT", 0);
    // The loader unloads the driver and the layer when the instance goes;
    // kept mapped, what they never free is reported under their own names,
    // which the leak checker's suppressions list.
    for (const char* library : {"libvulkan_lvp.so", "libVkLayer_khronos_validation.so"}) {
        dlopen(library, RTLD_NOW | RTLD_NODELETE);
    }
}

// What a window system asks of the instance: the swap-chain extension the
// device enables needs it.
inline std::vector<const char*> window_extensions() {
    return {"VK_KHR_surface"};
}

// A second messenger beside the context's own, counting what it hears.
class MessageCounter {
public:
    void attach(VkInstance instance) {
        instance_ = instance;
        auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance, "vkCreateDebugUtilsMessengerEXT"));
        ASSERT_NE(create, nullptr) << "the validation layers are not installed";
        VkDebugUtilsMessengerCreateInfoEXT info{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
        info.messageSeverity =
            VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
        info.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
        info.pfnUserCallback = &MessageCounter::heard;
        info.pUserData = this;
        ASSERT_EQ(create(instance, &info, nullptr, &messenger_), VK_SUCCESS);
    }
    ~MessageCounter() {
        if (messenger_) {
            auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
                vkGetInstanceProcAddr(instance_, "vkDestroyDebugUtilsMessengerEXT"));
            destroy(instance_, messenger_, nullptr);
        }
        EXPECT_TRUE(messages.empty()) << messages.size() << " validation messages, the first: " << messages[0];
    }
    std::vector<std::string> messages;

private:
    static VKAPI_ATTR VkBool32 VKAPI_CALL heard(VkDebugUtilsMessageSeverityFlagBitsEXT,
                                                VkDebugUtilsMessageTypeFlagsEXT,
                                                const VkDebugUtilsMessengerCallbackDataEXT* data, void* self) {
        static_cast<MessageCounter*>(self)->messages.emplace_back(data && data->pMessage ? data->pMessage : "");
        return VK_FALSE;
    }
    VkInstance instance_ = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger_ = VK_NULL_HANDLE;
};

// The context outlives the counter, which outlives whatever the test
// declares after it, so messages from tearing down are counted too.
class GpuTest : public ::testing::Test {
protected:
    void SetUp() override {
        use_software_device();
        // What creation itself reports reaches only the context's own
        // messenger, which prints it.
        ::testing::internal::CaptureStderr();
        const bool created = context.create(window_extensions(), true);
        const std::string printed = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(created) << context.error;
        EXPECT_EQ(printed, "");
        counter.attach(context.instance);
    }

    Context context;
    MessageCounter counter;
};

}  // namespace korvo::render::vk::test
