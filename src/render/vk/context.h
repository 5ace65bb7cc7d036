#pragma once
// The one Vulkan instance, physical device, logical device and graphics queue
// of a windowed run. Every other Vulkan user reads its handles; it knows
// nothing of surfaces.

#include <vulkan/vulkan.h>

#include <cstdint>
#include <string>
#include <vector>

namespace korvo::render::vk {

class Context {
public:
    Context() = default;
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    ~Context();

    // `instance_extensions` are those the window system needs, in its order.
    // On false `error` says why and nothing stays created.
    bool create(const std::vector<const char*>& instance_extensions, bool validation);
    bool pick_device();
    void destroy();

    VkInstance instance = VK_NULL_HANDLE;
    VkPhysicalDevice physical_device = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT debug_messenger = VK_NULL_HANDLE;
    uint32_t queue_family = 0;
    bool external_memory = false;
    uint32_t max_image_dimension_2d = 0;
    std::string device_name;
    std::string error;
};

}  // namespace korvo::render::vk
