// Hosts without Direct3D: there is never a DXGI presenter.
#include "platform/dxgi_presenter.h"

namespace korvo::render::vk {

// Empty but complete, because destroying the unique_ptr member needs the full type.
struct DxgiPresenter::Impl {};

std::unique_ptr<DxgiPresenter> DxgiPresenter::create(const Context&, void*, std::string& error_out) {
    error_out = "DXGI presentation exists only on Windows";
    return nullptr;
}

DxgiPresenter::DxgiPresenter() = default;
// Defined after Impl, since the header only declares that type.
DxgiPresenter::~DxgiPresenter() = default;

bool DxgiPresenter::resize(uint32_t, uint32_t, std::string& error_out) {
    error_out = "DXGI presentation exists only on Windows";
    return false;
}

void DxgiPresenter::release_buffers() {
    // Only forgets the handles; no Vulkan image is destroyed here.
    images.clear();
}

const void* DxgiPresenter::present_release_info(uint32_t) const {
    // A null pNext simply ends the chain, so a submission stays valid without a mutex record.
    return nullptr;
}

const void* DxgiPresenter::readback_release_info(uint32_t) const {
    return nullptr;
}

bool DxgiPresenter::present(uint32_t, int) {
    return false;
}

int32_t DxgiPresenter::queue_depth() const {
    return 0;
}

std::string DxgiPresenter::description() const {
    return "DXGI flip model (unavailable)";
}

}  // namespace korvo::render::vk
