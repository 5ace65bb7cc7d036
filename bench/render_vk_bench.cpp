// CPU time of the renderer's per-frame work for a 10,000-strip display list
// over 200 textures on Mesa's software device: recording alone (textures
// cached), recording with every texture decoded and uploaded again, and
// recording plus submission (the device's own rasterising is waited for
// outside the measured time).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/pvr/display_list.h"
#include "render/vk/context.h"
#include "render/vk/offscreen_target.h"
#include "render/vk/pvr_renderer.h"

namespace korvo::render::vk {
namespace {

constexpr uint32_t kStrips = 10000;
constexpr uint32_t kTextures = 200;

// The scene and Vulkan objects shared by the three benchmarks. Member order matters: members are
// destroyed in reverse, so the target and the renderer go before the memory and the context they
// were set up with.
struct Bench {
    Context context;
    std::vector<uint8_t> vram = std::vector<uint8_t>(0x800000);
    std::vector<uint32_t> palette = std::vector<uint32_t>(1024);
    PvrRenderer renderer;
    OffscreenTarget target;
    pvr::DisplayList list;
    VkCommandPool pool = VK_NULL_HANDLE;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    // Set only at the end of the constructor; while it is false the benchmarks skip instead of
    // touching half-made objects.
    bool ready = false;

    Bench() {
        constexpr const char* kIcd = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";
        // Set before the context is created, because the Vulkan loader reads these variables when
        // it looks for drivers. The last argument, 0, keeps a value already in the environment.
        // The second name is the one newer loaders prefer.
        setenv("VK_ICD_FILENAMES", kIcd, 0);
        setenv("VK_DRIVER_FILES", kIcd, 0);
        // The order is needed: the target is made on the context, and the renderer takes the
        // target's render pass. The first failure stops the chain.
        if (!context.create({"VK_KHR_surface"}, false) || !target.create(context, 640, 480) ||
            !renderer.create(context, target.render_pass)) {
            return;
        }
        // Keeps bits 24 to 31 of the product, a repeatable pattern that varies from byte to byte:
        // index 1 gives 0x9E, index 2 gives 0x3C.
        for (size_t i = 0; i < vram.size(); ++i) vram[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
        // The renderer is given the addresses of both buffers, so neither vector may be resized
        // while it can still read them.
        renderer.attach_vram(vram.data(), vram.size(), palette.data(), 3);
        // 200 textures of 32 x 32 RGB565 (2 KiB each); strips of four
        // vertices, a quarter of them translucent, spread over the screen.
        for (uint32_t i = 0; i < kStrips; ++i) {
            // The offsets stay below 600 and 440, so each 40 x 40 quad ends by 639 and 479, inside
            // the 640 x 480 target.
            const float x = static_cast<float>((i * 37) % 600), y = static_cast<float>((i * 53) % 440);
            const float z = 1.0f + static_cast<float>(i % 97) * 0.01f;
            pvr::Polygon p{};
            // Taken before this strip's vertices are added, so it is the index of the first of
            // them.
            p.first_vertex = static_cast<uint32_t>(list.vertices.size());
            p.vertex_count = 4;
            p.pcw = 0x8;
            p.isp = 6u << 29;
            // Every fourth strip gets the translucent blend bits. The low 0x12 is 2 << 3 | 2,
            // which gives 8 << 2 = 32 texels a side.
            p.tsp = (i % 4 == 3 ? (4u << 29 | 5u << 26 | 1u << 20) : 1u << 29) | 2u << 22 | 1u << 6 | 0x12;
            // The address is stored in units of eight bytes. Strip 201 uses texture 1 at 0x10800,
            // stored as 0x2100, so the word is 0x0C002100. At 2048 bytes apart the textures touch
            // without overlapping and end at 0x74000. As 200 divides by 4, a texture is used by
            // opaque strips or by translucent ones, not by both.
            p.tcw = 1u << 27 | 1u << 26 | (0x10000 + (i % kTextures) * 2048) >> 3;
            p.clip_x_max = 640;
            p.clip_y_max = 480;
            for (int k = 0; k < 4; ++k) {
                // Corners in strip order: (0, 0), (1, 0), (0, 1), (1, 1), two triangles that fill
                // the quad.
                const float u = static_cast<float>(k & 1), v = static_cast<float>(k >> 1);
                list.vertices.push_back({x + 40 * u, y + 40 * v, z, u, v, 0xC0FFFFFF, 0});
            }
            list.lists[i % 4 == 3 ? pvr::kListTranslucent : pvr::kListOpaque].push_back(p);
        }
        VkCommandPoolCreateInfo pool_info{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
        // record() resets its command buffer on its own, which Vulkan allows only for pools made
        // with this flag.
        pool_info.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
        pool_info.queueFamilyIndex = context.queue_family;
        vkCreateCommandPool(context.device, &pool_info, nullptr, &pool);
        VkCommandBufferAllocateInfo alloc{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
        alloc.commandPool = pool;
        alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        alloc.commandBufferCount = 1;
        vkAllocateCommandBuffers(context.device, &alloc, &cmd);
        ready = true;
    }

    ~Bench() {
        // A submitted frame may still be running, and nothing it uses may be destroyed before it
        // ends. Destroying the pool also frees cmd.
        vkDeviceWaitIdle(context.device);
        if (pool) vkDestroyCommandPool(context.device, pool, nullptr);
    }

    // What the target records for a frame, into a command buffer of our own
    // that is never submitted.
    void record() {
        renderer.textures.begin_frame();
        // The buffer can be reset without waiting for a fence because it is never submitted, so
        // the device never holds it.
        vkResetCommandBuffer(cmd, 0);
        VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        vkBeginCommandBuffer(cmd, &begin);
        // Called before the render pass begins, since Vulkan does not allow copies to images
        // inside one; the draws follow inside it.
        renderer.prepare(cmd, list);
        VkClearValue clears[2]{};
        VkRenderPassBeginInfo pass{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
        pass.renderPass = target.render_pass;
        pass.framebuffer = target.framebuffer;
        pass.renderArea = {{0, 0}, {640, 480}};
        pass.clearValueCount = 2;
        pass.pClearValues = clears;
        vkCmdBeginRenderPass(cmd, &pass, VK_SUBPASS_CONTENTS_INLINE);
        const VkViewport viewport{0, 0, 640, 480, 0, 1};
        vkCmdSetViewport(cmd, 0, 1, &viewport);
        const VkRect2D scissor{{0, 0}, {640, 480}};
        vkCmdSetScissor(cmd, 0, 1, &scissor);
        renderer.draw(cmd, list, FrameParams{}, {640, 480});
        vkCmdEndRenderPass(cmd);
        vkEndCommandBuffer(cmd);
    }
};

// Built on the first call, before that benchmark's timed loop, and kept until exit. Textures
// cached by one benchmark are therefore still there for the next.
Bench& bench() {
    static Bench b;
    return b;
}

void BM_RecordFrame(benchmark::State& state) {
    Bench& b = bench();
    if (!b.ready) return state.SkipWithError("no software Vulkan device");
    b.record();  // textures and pipelines made once
    for (auto _ : state) b.record();
    state.counters["draws"] = b.renderer.draws;
    state.counters["textures"] = static_cast<double>(b.renderer.textures.entries.size());
}
BENCHMARK(BM_RecordFrame)->Unit(benchmark::kMillisecond);

void BM_RecordFrameUploadingEveryTexture(benchmark::State& state) {
    Bench& b = bench();
    if (!b.ready) return state.SkipWithError("no software Vulkan device");
    b.record();
    // The renderer is shared and its counters keep growing, so the values from before the loop are
    // subtracted below. A growth of 500,000,000 ns over 100 frames reports 5 ms.
    const uint64_t upload_before = b.renderer.textures.upload_ns;
    const uint64_t decode_before = b.renderer.textures.decode_ns;
    for (auto _ : state) {
        // The range covers all 8 MiB of video memory, so the following record() finds no texture
        // it can reuse.
        b.renderer.textures.invalidate(0, 0x800000, false);
        b.record();
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["upload_ms"] = static_cast<double>(b.renderer.textures.upload_ns - upload_before) / 1e6 / frames;
    state.counters["decode_ms"] = static_cast<double>(b.renderer.textures.decode_ns - decode_before) / 1e6 / frames;
}
BENCHMARK(BM_RecordFrameUploadingEveryTexture)->Unit(benchmark::kMillisecond);

void BM_RecordAndSubmitFrame(benchmark::State& state) {
    Bench& b = bench();
    if (!b.ready) return state.SkipWithError("no software Vulkan device");
    for (auto _ : state) {
        // Left outside the timed span here, whereas record() includes it.
        b.renderer.textures.begin_frame();
        const auto start = std::chrono::steady_clock::now();
        const bool ok = b.target.render(b.renderer, b.list, FrameParams{});
        const auto end = std::chrono::steady_clock::now();
        if (!ok) return state.SkipWithError(b.target.error.c_str());
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        // The rasterising is the device's: waited for outside the time.
        vkWaitForFences(b.context.device, 1, &b.target.fence, VK_TRUE, UINT64_MAX);
    }
}
// Manual time makes the library use the span given to SetIterationTime instead of the whole
// iteration, which includes the fence wait.
BENCHMARK(BM_RecordAndSubmitFrame)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
}  // namespace korvo::render::vk
