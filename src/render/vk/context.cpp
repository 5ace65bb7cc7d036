/*
 * Brings up Vulkan in two stages and takes it down again. create() makes the instance with those
 * optional extensions the loader offers, adds a debug messenger when validation is wanted, then
 * calls pick_device(), which chooses the best-scoring GPU and makes the logical device and its
 * graphics queue. The results land in the public handles. destroy() tells from a null handle that
 * there is nothing to release, so a failed creation call sets its handle back to null. create()
 * starts with destroy() and can therefore be repeated.
 */
#include "render/vk/context.h"

#include <cstdio>
#include <cstring>

namespace korvo::render::vk {

namespace {

bool offered(const std::vector<VkExtensionProperties>& list, const char* name) {
    for (const VkExtensionProperties& e : list) {
        if (std::strcmp(e.extensionName, name) == 0) return true;
    }
    return false;
}

// Severity bits grow with importance, so the >= test passes warnings and errors. Returning
// VK_FALSE lets the Vulkan call that raised the message carry on.
VKAPI_ATTR VkBool32 VKAPI_CALL debug_callback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                              VkDebugUtilsMessageTypeFlagsEXT,
                                              const VkDebugUtilsMessengerCallbackDataEXT* data, void*) {
    if (severity >= VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT && data && data->pMessage) {
        std::fprintf(stderr, "vulkan: %s\n", data->pMessage);
    }
    return VK_FALSE;
}

// Fragment stores and atomics weigh 4, more than any device type can add, so an integrated GPU
// with them (4 + 1 = 5) beats a discrete one without (2). Other device types, such as software
// ones, add nothing.
int device_score(VkPhysicalDevice device) {
    VkPhysicalDeviceFeatures features{};
    vkGetPhysicalDeviceFeatures(device, &features);
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(device, &properties);
    int score = features.fragmentStoresAndAtomics ? 4 : 0;
    if (properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU) score += 2;
    if (properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU) score += 1;
    return score;
}

}  // namespace

Context::~Context() {
    destroy();
}

bool Context::create(const std::vector<const char*>& instance_extensions, bool validation) {
    destroy();
    error.clear();

    VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    app.pApplicationName = "korvo";
    app.applicationVersion = 0;
    app.pEngineName = nullptr;
    app.engineVersion = 0;
    app.apiVersion = VK_API_VERSION_1_1;

    uint32_t count = 0;
    std::vector<VkExtensionProperties> available;
    if (vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr) == VK_SUCCESS) {
        available.resize(count);
        // Only a full VK_SUCCESS counts. After any other result the list becomes empty, which
        // reads as "nothing offered": optional extensions are then skipped instead of failing the
        // whole start.
        if (vkEnumerateInstanceExtensionProperties(nullptr, &count, available.data()) != VK_SUCCESS) count = 0;
        available.resize(count);
    }

    std::vector<const char*> extensions = instance_extensions;
    VkInstanceCreateFlags flags = 0;
    // Drivers that implement only the portability subset, such as MoltenVK, are hidden by newer
    // loaders unless both the extension and the flag are given. The flag is valid only with the
    // extension enabled, so the two are set together.
    if (offered(available, "VK_KHR_portability_enumeration")) {
        extensions.push_back("VK_KHR_portability_enumeration");
        flags |= 1;  // VK_INSTANCE_CREATE_ENUMERATE_PORTABILITY_BIT_KHR
    }

    std::vector<const char*> layers;
    bool want_messenger = false;
    // The validation layer is looked for only when debug utils is offered, since its messages are
    // reported through that extension.
    if (validation && offered(available, VK_EXT_DEBUG_UTILS_EXTENSION_NAME)) {
        extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
        uint32_t layer_count = 0;
        std::vector<VkLayerProperties> offered_layers;
        if (vkEnumerateInstanceLayerProperties(&layer_count, nullptr) == VK_SUCCESS) {
            offered_layers.resize(layer_count);
            if (vkEnumerateInstanceLayerProperties(&layer_count, offered_layers.data()) != VK_SUCCESS) layer_count = 0;
            offered_layers.resize(layer_count);
        }
        for (const VkLayerProperties& layer : offered_layers) {
            // Asking for a layer that is not installed makes vkCreateInstance fail, so it is named
            // only when found. Without it the messenger is still wanted.
            if (std::strcmp(layer.layerName, "VK_LAYER_KHRONOS_validation") == 0) {
                layers.push_back("VK_LAYER_KHRONOS_validation");
            }
        }
        want_messenger = true;
    }

    VkInstanceCreateInfo info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    info.flags = flags;
    info.pApplicationInfo = &app;
    info.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();
    info.enabledLayerCount = static_cast<uint32_t>(layers.size());
    info.ppEnabledLayerNames = layers.data();
    if (vkCreateInstance(&info, nullptr, &instance) != VK_SUCCESS) {
        instance = VK_NULL_HANDLE;
        error = "vkCreateInstance failed (no Vulkan driver?)";
        return false;
    }

    if (want_messenger) {
        // An extension function has to be fetched through the instance. Failing to get it, or to
        // create the messenger, only costs the log output and does not stop create().
        auto create_messenger = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance, "vkCreateDebugUtilsMessengerEXT"));
        if (create_messenger) {
            VkDebugUtilsMessengerCreateInfoEXT m{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
            m.messageSeverity = 0x1100;  // warning and error
            m.messageType = 0x6;         // validation and performance
            m.pfnUserCallback = debug_callback;
            if (create_messenger(instance, &m, nullptr, &debug_messenger) != VK_SUCCESS) {
                debug_messenger = VK_NULL_HANDLE;
            }
        }
    }

    // pick_device() returns without cleaning up after itself, so the instance and messenger made
    // above are released here, and the reason is carried across destroy().
    if (!pick_device()) {
        const std::string reason = error;
        destroy();
        error = reason;
        return false;
    }
    return true;
}

// Needs a live instance. Besides choosing the GPU it fills in the device's name, limits and queue
// family and creates the logical device; undoing a failure is left to create().
bool Context::pick_device() {
    uint32_t count = 0;
    std::vector<VkPhysicalDevice> devices;
    if (vkEnumeratePhysicalDevices(instance, &count, nullptr) == VK_SUCCESS && count > 0) {
        devices.resize(count);
        if (vkEnumeratePhysicalDevices(instance, &count, devices.data()) != VK_SUCCESS) count = 0;
        devices.resize(count);
    }
    if (devices.empty()) {
        error = "no Vulkan device";
        return false;
    }

    // Ties go to the device enumerated first.
    VkPhysicalDevice chosen = devices[0];
    int best = device_score(chosen);
    for (size_t i = 1; i < devices.size(); ++i) {
        const int score = device_score(devices[i]);
        if (score > best) {
            best = score;
            chosen = devices[i];
        }
    }
    physical_device = chosen;

    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(chosen, &properties);
    VkPhysicalDeviceFeatures supported{};
    vkGetPhysicalDeviceFeatures(chosen, &supported);
    device_name = properties.deviceName;
    max_image_dimension_2d = properties.limits.maxImageDimension2D;

    uint32_t ext_count = 0;
    std::vector<VkExtensionProperties> device_extensions;
    if (vkEnumerateDeviceExtensionProperties(chosen, nullptr, &ext_count, nullptr) == VK_SUCCESS) {
        device_extensions.resize(ext_count);
        if (vkEnumerateDeviceExtensionProperties(chosen, nullptr, &ext_count, device_extensions.data()) != VK_SUCCESS) {
            ext_count = 0;
        }
        device_extensions.resize(ext_count);
    }
    // The swapchain extension is requested without looking for it, so on a device that lacks it
    // vkCreateDevice fails and reports the error. The portability subset must be enabled wherever
    // a device offers it.
    std::vector<const char*> enabled{"VK_KHR_swapchain"};
    if (offered(device_extensions, "VK_KHR_portability_subset")) enabled.push_back("VK_KHR_portability_subset");
    // Cleared first because an earlier create() may have left it true. It is set only when both
    // extensions are there: sharing memory and the keyed mutex that guards it are enabled as a
    // pair.
    external_memory = false;
    if (offered(device_extensions, "VK_KHR_external_memory_win32") &&
        offered(device_extensions, "VK_KHR_win32_keyed_mutex")) {
        enabled.push_back("VK_KHR_external_memory_win32");
        enabled.push_back("VK_KHR_win32_keyed_mutex");
        external_memory = true;
    }

    uint32_t family_count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(chosen, &family_count, nullptr);
    std::vector<VkQueueFamilyProperties> families(family_count);
    vkGetPhysicalDeviceQueueFamilyProperties(chosen, &family_count, families.data());
    bool found = false;
    for (uint32_t i = 0; i < family_count; ++i) {
        // The lowest-numbered family with graphics wins. Whether it can present to a window is not
        // asked here.
        if (families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) {
            queue_family = i;
            found = true;
            break;
        }
    }
    if (!found) {
        error = "no graphics queue";
        return false;
    }

    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queue_info{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    queue_info.queueFamilyIndex = queue_family;
    queue_info.queueCount = 1;
    queue_info.pQueuePriorities = &priority;

    // Requesting an unsupported feature makes vkCreateDevice fail, so these three are copied from
    // what the GPU reports and may end up off. The remaining features stay disabled even where
    // supported.
    VkPhysicalDeviceFeatures features{};
    features.fragmentStoresAndAtomics = supported.fragmentStoresAndAtomics;
    features.independentBlend = supported.independentBlend;
    features.samplerAnisotropy = supported.samplerAnisotropy;

    VkDeviceCreateInfo info{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    info.queueCreateInfoCount = 1;
    info.pQueueCreateInfos = &queue_info;
    info.enabledExtensionCount = static_cast<uint32_t>(enabled.size());
    info.ppEnabledExtensionNames = enabled.data();
    info.pEnabledFeatures = &features;
    if (vkCreateDevice(chosen, &info, nullptr, &device) != VK_SUCCESS) {
        device = VK_NULL_HANDLE;
        error = "vkCreateDevice failed";
        return false;
    }
    vkGetDeviceQueue(device, queue_family, 0, &queue);
    return true;
}

// Children go before their parent: the device and the messenger first, then the instance, which is
// also needed to look up the messenger's destroy function. Objects made from the device elsewhere
// must already be gone. The name, limits and error text are left in place, so a caller can still
// read them.
void Context::destroy() {
    if (device) {
        vkDeviceWaitIdle(device);
        vkDestroyDevice(device, nullptr);
        device = VK_NULL_HANDLE;
    }
    if (debug_messenger) {
        auto destroy_messenger = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
        if (destroy_messenger) destroy_messenger(instance, debug_messenger, nullptr);
        debug_messenger = VK_NULL_HANDLE;
    }
    if (instance) {
        vkDestroyInstance(instance, nullptr);
        instance = VK_NULL_HANDLE;
    }
    physical_device = VK_NULL_HANDLE;
    // The queue and physical device belong to the device and instance and are only forgotten, not
    // destroyed.
    queue = VK_NULL_HANDLE;
}

}  // namespace korvo::render::vk
