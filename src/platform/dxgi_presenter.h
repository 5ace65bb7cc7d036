#pragma once
// The optional DXGI flip-model present path: Vulkan renders into two
// textures that Direct3D 11 shares with it through keyed mutexes, and a
// flip-model swap chain shows them. Only Windows builds the real thing
// (win32/dxgi_presenter_win32.cpp); elsewhere `create` always fails and the
// window keeps the Vulkan swap chain.

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/vk/context.h"

namespace korvo::render::vk {

class DxgiPresenter {
public:
    struct Impl;

    // `hwnd` is the window's native handle. Null on failure, with the reason
    // in `error_out`.
    static std::unique_ptr<DxgiPresenter> create(const Context& context, void* hwnd, std::string& error_out);

    DxgiPresenter();
    DxgiPresenter(const DxgiPresenter&) = delete;
    DxgiPresenter& operator=(const DxgiPresenter&) = delete;
    ~DxgiPresenter();

    bool resize(uint32_t width, uint32_t height, std::string& error_out);
    void release_buffers();
    // The keyed-mutex record to chain (as pNext) into a submission that
    // renders into, or reads back, image 0 or 1; null for any other index.
    const void* present_release_info(uint32_t image) const;
    const void* readback_release_info(uint32_t image) const;
    // `mode` 0 waits for vertical blank, 1 shows the latest frame at once,
    // 2 at once with tearing when allowed.
    bool present(uint32_t image, int mode);
    int32_t queue_depth() const;
    std::string description() const;

    std::unique_ptr<Impl> impl;
    std::vector<VkImage> images;
};

}  // namespace korvo::render::vk
