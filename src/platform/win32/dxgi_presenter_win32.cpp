// The DXGI flip-model present path. Direct3D 11 makes two shared textures
// with keyed mutexes; Vulkan imports them as images and renders into them
// (key 0 in, key 1 out); at present time Direct3D takes key 1, copies the
// texture into the swap chain's back buffer, gives key 0 back and presents.
#ifndef VK_USE_PLATFORM_WIN32_KHR
#define VK_USE_PLATFORM_WIN32_KHR
#endif
#include <windows.h>
#include <d3d11_1.h>
#include <dxgi1_6.h>
#include <vulkan/vulkan.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dxgi_presenter.h"
#include "platform/dxgi_queue_depth.h"
#include "platform/precise_wait.h"

namespace korvo::render::vk {

namespace {

// Releases a COM interface when it goes out of scope.
template <typename T>
class Com {
public:
    Com() = default;
    // A copy would own the same pointer without an AddRef, and both destructors would release it.
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    ~Com() { reset(); }
    void reset() {
        if (ptr) ptr->Release();
        ptr = nullptr;
    }
    T** out() {
        reset();
        return &ptr;
    }
    T* operator->() const { return ptr; }
    T* get() const { return ptr; }
    explicit operator bool() const { return ptr != nullptr; }

private:
    T* ptr = nullptr;
};

std::string failed(const char* call, HRESULT result) {
    char text[96];
    std::snprintf(text, sizeof text, "%s failed (0x%08lx)", call, static_cast<unsigned long>(result));
    return text;
}

double elapsed_ms(int64_t since_ns) {
    return static_cast<double>(platform::steady_now_ns() - since_ns) / 1e6;
}

// Running totals in milliseconds for the destructor's report. Samples of 2 and 4 give total 6, max
// 4 and mean 3; without samples the mean is 0.
struct Timing {
    double total_ms = 0;
    double max_ms = 0;
    uint64_t count = 0;
    void add(double ms) {
        total_ms += ms;
        max_ms = std::max(max_ms, ms);
        count += 1;
    }
    double mean() const { return count ? total_ms / static_cast<double>(count) : 0.0; }
};

// One texture as both APIs see it. The Com members release themselves, but handle, image and
// memory are raw and rely on Impl::release_buffers.
struct SharedImage {
    Com<ID3D11Texture2D> texture;
    Com<IDXGIKeyedMutex> mutex;
    HANDLE handle = nullptr;
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
};

constexpr uint32_t kSwapChainBuffers = 5;
constexpr UINT kFlagWaitable = 64;
constexpr UINT kFlagTearing = 2048;

}  // namespace

struct DxgiPresenter::Impl {
    // Borrowed from create's caller. The Context must outlive the presenter, because the
    // destructor destroys images through its device.
    const Context* context = nullptr;
    HWND hwnd = nullptr;
    Com<ID3D11Device> device;
    Com<ID3D11DeviceContext> device_context;
    Com<IDXGISwapChain2> swap_chain;
    HANDLE latency_waitable = nullptr;
    // Kept for resize: ResizeBuffers has to be given the flags the swap chain was created with.
    UINT swap_chain_flags = kFlagWaitable;
    bool tearing = false;
    std::string adapter_name;
    PFN_vkGetMemoryWin32HandlePropertiesKHR get_handle_properties = nullptr;
    SharedImage shared[2];
    uint32_t shared_count = 0;
    // The keyed-mutex records store the addresses of these keys and of the timeout, so an Impl
    // must stay where it was built; the presenter holds it through a unique_ptr.
    uint64_t key_zero = 0;
    uint64_t key_one = 1;
    uint32_t acquire_timeout_ms = 1000;
    // Both records acquire with key 0. The present one releases with key 1 and so passes the image
    // to Direct3D, while the readback one releases with key 0 and leaves it open to the next
    // Vulkan submission.
    VkWin32KeyedMutexAcquireReleaseInfoKHR present_release[2]{};
    VkWin32KeyedMutexAcquireReleaseInfoKHR readback_release[2]{};
    Timing acquire;
    Timing copy;
    Timing presents;
    uint64_t skipped = 0;
    DxgiQueueDepth queue;
    uint64_t pending_histogram[5]{};

    // Also takes half-built images, as each raw handle is tested first. The Vulkan image goes
    // before the memory bound to it, and both before the texture they came from. Vulkan requires
    // the GPU to be done with the image by then, which is up to the caller.
    void release_buffers(std::vector<VkImage>& images) {
        const VkDevice vk_device = context ? context->device : VK_NULL_HANDLE;
        for (uint32_t i = 0; i < shared_count; ++i) {
            SharedImage& s = shared[i];
            if (vk_device && s.image) vkDestroyImage(vk_device, s.image, nullptr);
            if (vk_device && s.memory) vkFreeMemory(vk_device, s.memory, nullptr);
            if (s.handle) CloseHandle(s.handle);
            s.image = VK_NULL_HANDLE;
            s.memory = VK_NULL_HANDLE;
            s.handle = nullptr;
            s.mutex.reset();
            s.texture.reset();
        }
        shared_count = 0;
        images.clear();
    }

    bool build_image(uint32_t index, uint32_t width, uint32_t height, std::string& error_out);
};

DxgiPresenter::DxgiPresenter() = default;

// Sets up the Direct3D side only; the shared images come from resize, which has to succeed before
// present can. On failure it fills error_out, and the unique_ptr destroys what was built so far.
std::unique_ptr<DxgiPresenter> DxgiPresenter::create(const Context& context, void* hwnd, std::string& error_out) {
    if (!context.external_memory) {
        error_out = "the Vulkan device lacks VK_KHR_external_memory_win32 / VK_KHR_win32_keyed_mutex";
        return nullptr;
    }
    auto presenter = std::make_unique<DxgiPresenter>();
    presenter->impl = std::make_unique<Impl>();
    Impl& d = *presenter->impl;
    d.context = &context;
    d.hwnd = static_cast<HWND>(hwnd);

    d.get_handle_properties = reinterpret_cast<PFN_vkGetMemoryWin32HandlePropertiesKHR>(
        vkGetDeviceProcAddr(context.device, "vkGetMemoryWin32HandlePropertiesKHR"));
    if (!d.get_handle_properties) {
        error_out = "vkGetMemoryWin32HandlePropertiesKHR missing";
        return nullptr;
    }
    // The shared textures need both APIs on the same adapter, so the Vulkan device's LUID picks
    // the one Direct3D uses. On a machine with two GPUs the default adapter could be the wrong
    // one.
    VkPhysicalDeviceIDProperties id{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ID_PROPERTIES};
    VkPhysicalDeviceProperties2 properties{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2};
    properties.pNext = &id;
    vkGetPhysicalDeviceProperties2(context.physical_device, &properties);
    if (!id.deviceLUIDValid) {
        error_out = "the Vulkan device has no LUID";
        return nullptr;
    }

    Com<IDXGIFactory4> factory;
    HRESULT hr = CreateDXGIFactory2(0, __uuidof(IDXGIFactory4), reinterpret_cast<void**>(factory.out()));
    if (FAILED(hr)) {
        error_out = failed("CreateDXGIFactory2", hr);
        return nullptr;
    }
    LUID luid{};
    std::memcpy(&luid, id.deviceLUID, sizeof luid);
    Com<IDXGIAdapter1> adapter;
    hr = factory->EnumAdapterByLuid(luid, __uuidof(IDXGIAdapter1), reinterpret_cast<void**>(adapter.out()));
    if (FAILED(hr)) {
        error_out = failed("EnumAdapterByLuid", hr);
        return nullptr;
    }
    DXGI_ADAPTER_DESC1 desc{};
    if (SUCCEEDED(adapter->GetDesc1(&desc))) {
        char name[128]{};
        WideCharToMultiByte(CP_UTF8, 0, desc.Description, -1, name, 127, nullptr, nullptr);
        d.adapter_name = name;
    }

    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
    // An explicit adapter requires D3D_DRIVER_TYPE_UNKNOWN; with the hardware type the call fails.
    hr = D3D11CreateDevice(adapter.get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, levels,
                           2, D3D11_SDK_VERSION, d.device.out(), nullptr, d.device_context.out());
    if (FAILED(hr)) {
        error_out = failed("D3D11CreateDevice", hr);
        return nullptr;
    }

    Com<IDXGIFactory5> factory5;
    if (SUCCEEDED(factory->QueryInterface(__uuidof(IDXGIFactory5), reinterpret_cast<void**>(factory5.out())))) {
        BOOL allow = FALSE;
        if (SUCCEEDED(factory5->CheckFeatureSupport(DXGI_FEATURE_PRESENT_ALLOW_TEARING, &allow, sizeof allow)) &&
            allow == 1) {
            d.tearing = true;
        }
    }
    if (d.tearing) d.swap_chain_flags |= kFlagTearing;

    RECT client{};
    GetClientRect(d.hwnd, &client);
    DXGI_SWAP_CHAIN_DESC1 chain{};
    // A minimized window has an empty client area; the lower bound makes that 1 by 1. The zeroed
    // rectangle gives the same if GetClientRect fails.
    chain.Width = static_cast<UINT>(std::max<LONG>(client.right - client.left, 1));
    chain.Height = static_cast<UINT>(std::max<LONG>(client.bottom - client.top, 1));
    chain.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    chain.Stereo = FALSE;
    chain.SampleDesc = {1, 0};
    chain.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    chain.BufferCount = kSwapChainBuffers;
    chain.Scaling = DXGI_SCALING_NONE;
    chain.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
    chain.AlphaMode = DXGI_ALPHA_MODE_IGNORE;
    chain.Flags = d.swap_chain_flags;
    Com<IDXGISwapChain1> chain1;
    hr = factory->CreateSwapChainForHwnd(d.device.get(), d.hwnd, &chain, nullptr, nullptr, chain1.out());
    if (FAILED(hr)) {
        error_out = failed("CreateSwapChainForHwnd", hr);
        return nullptr;
    }
    factory->MakeWindowAssociation(d.hwnd, DXGI_MWA_NO_WINDOW_CHANGES | DXGI_MWA_NO_ALT_ENTER);
    factory.reset();
    hr = chain1->QueryInterface(__uuidof(IDXGISwapChain2), reinterpret_cast<void**>(d.swap_chain.out()));
    if (FAILED(hr)) {
        error_out = failed("IDXGISwapChain2", hr);
        return nullptr;
    }
    // Both calls depend on the waitable flag given at creation. The returned handle belongs to the
    // presenter, which closes it in its destructor.
    d.swap_chain->SetMaximumFrameLatency(kSwapChainBuffers);
    d.latency_waitable = d.swap_chain->GetFrameLatencyWaitableObject();

    // getenv yields null when the variable is unset, and that goes to the parser as it is. Only a
    // positive result replaces the queue's own minimum.
    const int32_t floor = dxgi_min_depth_from(std::getenv("KORVO_DXGI_MIN_DEPTH"));
    if (floor > 0) d.queue.set_min_depth(floor);
    return presenter;
}

// Goes from a Direct3D texture through an NT handle to a Vulkan image bound to the same memory. A
// failure returns at once and leaves the parts in shared[index], so the caller has to count this
// index in shared_count beforehand for release_buffers to reach it.
bool DxgiPresenter::Impl::build_image(uint32_t index, uint32_t width, uint32_t height, std::string& error_out) {
    SharedImage& s = shared[index];
    D3D11_TEXTURE2D_DESC texture{};
    texture.Width = width;
    texture.Height = height;
    texture.MipLevels = 1;
    texture.ArraySize = 1;
    texture.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    texture.SampleDesc = {1, 0};
    texture.Usage = D3D11_USAGE_DEFAULT;
    texture.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
    // CreateSharedHandle below needs the NT-handle flag, and the keyed mutex is what orders the
    // two APIs' access to the texture.
    texture.MiscFlags = D3D11_RESOURCE_MISC_SHARED_NTHANDLE | D3D11_RESOURCE_MISC_SHARED_KEYEDMUTEX;
    HRESULT hr = device->CreateTexture2D(&texture, nullptr, s.texture.out());
    if (FAILED(hr)) {
        error_out = failed("CreateTexture2D (shared)", hr);
        return false;
    }
    hr = s.texture->QueryInterface(__uuidof(IDXGIKeyedMutex), reinterpret_cast<void**>(s.mutex.out()));
    if (FAILED(hr)) {
        error_out = failed("CreateSharedHandle", hr);
        return false;
    }
    Com<IDXGIResource1> resource;
    hr = s.texture->QueryInterface(__uuidof(IDXGIResource1), reinterpret_cast<void**>(resource.out()));
    if (FAILED(hr)) {
        error_out = failed("CreateSharedHandle", static_cast<HRESULT>(0x80004002L));
        return false;
    }
    hr = resource->CreateSharedHandle(nullptr, DXGI_SHARED_RESOURCE_READ | DXGI_SHARED_RESOURCE_WRITE, nullptr,
                                      &s.handle);
    if (FAILED(hr)) {
        // Keeps release_buffers from closing a value that a failed call may have left.
        s.handle = nullptr;
        error_out = failed("CreateSharedHandle", hr);
        return false;
    }

    const VkDevice vk_device = context->device;
    VkExternalMemoryImageCreateInfo external{VK_STRUCTURE_TYPE_EXTERNAL_MEMORY_IMAGE_CREATE_INFO};
    external.handleTypes = VK_EXTERNAL_MEMORY_HANDLE_TYPE_D3D11_TEXTURE_BIT;
    // Size, format, mip levels and layers repeat the texture's, because both descriptions cover
    // the same memory.
    VkImageCreateInfo image_info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    image_info.pNext = &external;
    image_info.imageType = VK_IMAGE_TYPE_2D;
    image_info.format = VK_FORMAT_B8G8R8A8_UNORM;
    image_info.extent = {width, height, 1};
    image_info.mipLevels = 1;
    image_info.arrayLayers = 1;
    image_info.samples = VK_SAMPLE_COUNT_1_BIT;
    image_info.tiling = VK_IMAGE_TILING_OPTIMAL;
    image_info.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    image_info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    image_info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (vkCreateImage(vk_device, &image_info, nullptr, &s.image) != VK_SUCCESS) {
        s.image = VK_NULL_HANDLE;
        error_out = "vkCreateImage (shared) failed";
        return false;
    }
    VkMemoryWin32HandlePropertiesKHR handle_properties{VK_STRUCTURE_TYPE_MEMORY_WIN32_HANDLE_PROPERTIES_KHR};
    if (get_handle_properties(vk_device, VK_EXTERNAL_MEMORY_HANDLE_TYPE_D3D11_TEXTURE_BIT, s.handle,
                              &handle_properties) != VK_SUCCESS) {
        error_out = "vkGetMemoryWin32HandlePropertiesKHR failed";
        return false;
    }
    VkMemoryRequirements requirements{};
    vkGetImageMemoryRequirements(vk_device, s.image, &requirements);
    // A usable type has to suit both the image and the handle: masks 0111 and 0110 leave types 1
    // and 2. If only type 2 of these is device-local, the first loop picks 2. The second loop has
    // an effect only when no allowed type is device-local, and takes the lowest allowed one.
    const uint32_t allowed = requirements.memoryTypeBits & handle_properties.memoryTypeBits;
    VkPhysicalDeviceMemoryProperties memory{};
    vkGetPhysicalDeviceMemoryProperties(context->physical_device, &memory);
    uint32_t chosen = UINT32_MAX;
    for (uint32_t i = 0; i < memory.memoryTypeCount && chosen == UINT32_MAX; ++i) {
        if ((allowed & (1u << i)) && (memory.memoryTypes[i].propertyFlags & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT)) {
            chosen = i;
        }
    }
    for (uint32_t i = 0; i < memory.memoryTypeCount && chosen == UINT32_MAX; ++i) {
        if (allowed & (1u << i)) chosen = i;
    }
    if (chosen == UINT32_MAX) {
        error_out = "no memory type can import the shared texture";
        return false;
    }
    // The dedicated info ties the allocation to this one image, which drivers can demand for
    // imported Direct3D textures. Importing an NT handle does not take it over, so s.handle still
    // has to be closed by release_buffers.
    VkMemoryDedicatedAllocateInfo dedicated{VK_STRUCTURE_TYPE_MEMORY_DEDICATED_ALLOCATE_INFO};
    dedicated.image = s.image;
    VkImportMemoryWin32HandleInfoKHR import{VK_STRUCTURE_TYPE_IMPORT_MEMORY_WIN32_HANDLE_INFO_KHR};
    import.pNext = &dedicated;
    import.handleType = VK_EXTERNAL_MEMORY_HANDLE_TYPE_D3D11_TEXTURE_BIT;
    import.handle = s.handle;
    VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    alloc.pNext = &import;
    alloc.allocationSize = requirements.size;
    alloc.memoryTypeIndex = chosen;
    if (vkAllocateMemory(vk_device, &alloc, nullptr, &s.memory) != VK_SUCCESS) {
        s.memory = VK_NULL_HANDLE;
        error_out = "importing the shared texture into Vulkan failed";
        return false;
    }
    if (vkBindImageMemory(vk_device, s.image, s.memory, 0) != VK_SUCCESS) {
        error_out = "importing the shared texture into Vulkan failed";
        return false;
    }

    // The records point at s.memory and the keys and hold no copies, so those must stay in place
    // while a submission uses them. If key 0 has not come back within 1000 ms, the acquire times
    // out instead of blocking forever.
    for (VkWin32KeyedMutexAcquireReleaseInfoKHR* record : {&present_release[index], &readback_release[index]}) {
        *record = VkWin32KeyedMutexAcquireReleaseInfoKHR{VK_STRUCTURE_TYPE_WIN32_KEYED_MUTEX_ACQUIRE_RELEASE_INFO_KHR};
        record->acquireCount = 1;
        record->pAcquireSyncs = &s.memory;
        record->pAcquireKeys = &key_zero;
        record->pAcquireTimeouts = &acquire_timeout_ms;
        record->releaseCount = 1;
        record->pReleaseSyncs = &s.memory;
    }
    present_release[index].pReleaseKeys = &key_one;
    readback_release[index].pReleaseKeys = &key_zero;
    return true;
}

// Also makes the very first images, since create builds none. ResizeBuffers fails while anything
// still refers to a back buffer, hence ClearState and Flush before it. If the second image fails,
// the first stays listed in images until release_buffers runs.
bool DxgiPresenter::resize(uint32_t width, uint32_t height, std::string& error_out) {
    if (!impl) {
        error_out = "no DXGI presenter";
        return false;
    }
    Impl& d = *impl;
    release_buffers();
    d.device_context->ClearState();
    d.device_context->Flush();
    HRESULT hr = d.swap_chain->ResizeBuffers(0, width, height, DXGI_FORMAT_UNKNOWN, d.swap_chain_flags);
    if (FAILED(hr)) {
        error_out = failed("ResizeBuffers", hr);
        return false;
    }
    for (uint32_t i = 0; i < 2; ++i) {
        d.shared_count = i + 1;  // what is built so far is released by release_buffers
        if (!d.build_image(i, width, height, error_out)) return false;
        images.push_back(d.shared[i].image);
    }
    return true;
}

void DxgiPresenter::release_buffers() {
    if (impl) {
        impl->release_buffers(images);
    } else {
        images.clear();
    }
}

const void* DxgiPresenter::present_release_info(uint32_t image) const {
    if (!impl || image >= 2) return nullptr;
    return &impl->present_release[image];
}

const void* DxgiPresenter::readback_release_info(uint32_t image) const {
    if (!impl || image >= 2) return nullptr;
    return &impl->readback_release[image];
}

// Expects the image's last Vulkan submission to have used the present record; without its release
// to key 1 the acquire below cannot succeed. False means a bad index, a failed hand-over or a
// failed Present, while a frame skipped on purpose returns true.
bool DxgiPresenter::present(uint32_t image, int mode) {
    if (!impl || image >= impl->shared_count) return false;
    Impl& d = *impl;
    SharedImage& s = d.shared[image];

    // Presents issued minus the count in the latest frame statistics: 120 against 118 leaves 2
    // pending. -1 stands for unknown, when either call fails or the difference is negative.
    int64_t pending = -1;
    UINT last_present = 0;
    DXGI_FRAME_STATISTICS stats{};
    if (SUCCEEDED(d.swap_chain->GetLastPresentCount(&last_present)) &&
        SUCCEEDED(d.swap_chain->GetFrameStatistics(&stats))) {
        const int64_t difference = static_cast<int64_t>(last_present) - static_cast<int64_t>(stats.PresentCount);
        if (difference >= 0) pending = difference;
    }
    // Slots 0 to 2 count exact values, slot 3 takes three or more and slot 4 unknown: pending 5
    // lands in 3, -1 in 4.
    d.pending_histogram[pending < 0 ? 4 : std::min<int64_t>(pending, 3)] += 1;

    const bool late = d.queue.on_present(platform::steady_now_ns(), mode, pending);

    int64_t started = platform::steady_now_ns();
    const HRESULT taken = s.mutex->AcquireSync(d.key_one, d.acquire_timeout_ms);
    d.acquire.add(elapsed_ms(started));
    // AcquireSync reports a timeout as WAIT_TIMEOUT, a positive value that FAILED would let
    // through, so anything but S_OK counts as not acquired.
    if (taken != S_OK) {
        std::fprintf(stderr, "dxgi: shared image %u not handed over (0x%08lx); frame skipped\n", image,
                     static_cast<unsigned long>(taken));
        return false;
    }
    // Decided before the acquire but acted on after it: the mutex is held by now, and skipping
    // without the move back to key 0 would block the next Vulkan acquire.
    if (late) {
        s.mutex->ReleaseSync(d.key_zero);
        d.skipped += 1;
        return true;
    }

    started = platform::steady_now_ns();
    Com<ID3D11Texture2D> back_buffer;
    if (SUCCEEDED(d.swap_chain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(back_buffer.out())))) {
        d.device_context->CopyResource(back_buffer.get(), s.texture.get());
        back_buffer.reset();
    }
    // Comes before Present, so Vulkan can take the image back even while Present is still waiting.
    s.mutex->ReleaseSync(d.key_zero);
    d.copy.add(elapsed_ms(started));

    started = platform::steady_now_ns();
    // The tearing flag is valid only with sync interval 0 and a swap chain created for it; mode 2
    // gives the first and d.tearing stands for the second. Only mode 0 asks for the vertical
    // blank.
    const UINT flags = (mode == 2 && d.tearing) ? DXGI_PRESENT_ALLOW_TEARING : 0;
    const HRESULT shown = d.swap_chain->Present(mode == 0 ? 1 : 0, flags);
    d.presents.add(elapsed_ms(started));
    return SUCCEEDED(shown);
}

int32_t DxgiPresenter::queue_depth() const {
    return impl ? impl->queue.depth : 0;
}

std::string DxgiPresenter::description() const {
    std::string name = impl ? impl->adapter_name : std::string();
    return "DXGI flip model (D3D11 on " + name + (impl && impl->tearing ? ", tearing allowed)" : ")");
}

// The report is printed only if something was presented, so a create that failed midway stays
// silent. Release then runs from dependents to owners: shared images, swap chain, context, device.
DxgiPresenter::~DxgiPresenter() {
    if (!impl) return;
    Impl& d = *impl;
    if (d.presents.count != 0) {
        std::printf(
            "dxgi: %llu presents, %llu skipped (queue too long), queue deepened %llu times (to %d at most), %.0f s "
            "deeper than 1, ending at %d; game thread in",
            static_cast<unsigned long long>(d.presents.count), static_cast<unsigned long long>(d.skipped),
            static_cast<unsigned long long>(d.queue.raises), d.queue.max_depth, d.queue.deep_seconds, d.queue.depth);
        const std::pair<const char*, const Timing*> steps[] = {
            {"AcquireSync", &d.acquire}, {"copy", &d.copy}, {"Present", &d.presents}};
        for (const auto& [name, timing] : steps) {
            std::printf(" %s mean %.2f max %.1f ms", name, timing->mean(), timing->max_ms);
        }
        std::printf("; pending at present 0:%llu 1:%llu 2:%llu 3+:%llu unknown:%llu\n",
                    static_cast<unsigned long long>(d.pending_histogram[0]),
                    static_cast<unsigned long long>(d.pending_histogram[1]),
                    static_cast<unsigned long long>(d.pending_histogram[2]),
                    static_cast<unsigned long long>(d.pending_histogram[3]),
                    static_cast<unsigned long long>(d.pending_histogram[4]));
    }
    release_buffers();
    if (d.latency_waitable) CloseHandle(d.latency_waitable);
    // create can fail before a device exists. Otherwise this unbinds state and submits queued
    // commands, so that the context holds no buffers when the swap chain goes.
    if (d.device_context) {
        d.device_context->ClearState();
        d.device_context->Flush();
    }
    d.swap_chain.reset();
    d.device_context.reset();
    d.device.reset();
}

}  // namespace korvo::render::vk
