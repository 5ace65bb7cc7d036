#pragma once
// Draws one PowerVR2 display list with Vulkan inside the offscreen target's
// render pass: shaders, polygon pipelines by a 14-bit state key, the
// modifier-volume passes, the pipeline cache file and the per-frame draw.

#include <vulkan/vulkan.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/pvr/display_list.h"
#include "engine/pvr/fog.h"
#include "render/vk/context.h"
#include "render/vk/draw_items.h"
#include "render/vk/pipeline_cache_file.h"
#include "render/vk/resources.h"
#include "render/vk/texture_cache.h"

namespace korvo::render::vk {

struct FrameParams {
    float x = 0.0f;  // console-space point at the target's top-left corner
    float y = 0.0f;
    float width = 640.0f;  // console-space size covering the whole target
    float height = 480.0f;
    float alpha_ref = 0.0f;
    float shadow_scale = 1.0f;
    bool autosort = false;
    pvr::FogState fog;
};

// The block every shader reads through push constants.
struct PushBlock {
    float scale[2];
    float offset[2];
    int32_t flags;
    float alpha_ref;
    float unused[2];
    float fog_vertex_colour[4];
    float fog_table_colour[4];
    float clip[4];
};
static_assert(sizeof(PushBlock) == 80);

// Four host buffers used in turn and the float array they are filled from.
struct VertexRing {
    std::array<HostBuffer, 4> buffers;
    uint32_t index = 0;
    std::vector<float> floats;
};

class PvrRenderer {
public:
    PvrRenderer() = default;
    PvrRenderer(const PvrRenderer&) = delete;
    PvrRenderer& operator=(const PvrRenderer&) = delete;
    ~PvrRenderer();

    bool create(const Context& context, VkRenderPass render_pass);
    void load_pipeline_cache(const std::string& path);
    void attach_vram(const uint8_t* vram, size_t size, const uint32_t* palette_ram, uint32_t palette_format);
    VkPipeline pipeline(uint32_t key);
    VkPipeline volume_pipeline(uint32_t pass, uint32_t cull);
    void destroy();

    // Before the render pass: looks up the frame's textures (uploads).
    void prepare(VkCommandBuffer cmd, const pvr::DisplayList& list);
    // Inside the render pass: the frame's draws.
    void draw(VkCommandBuffer cmd, const pvr::DisplayList& list, const FrameParams& params, VkExtent2D extent);
    void draw_modifier_volumes(VkCommandBuffer cmd, const pvr::DisplayList& list, const FrameParams& params,
                               VkBuffer polygon_vertices);

    uint32_t pipelines_prepared = 0;
    size_t prebuild_limit = kMaxPrebuiltPipelines;  // distinct keys of the cache file built at start
    uint32_t draws = 0;
    uint32_t vertices = 0;
    uint32_t pipelines = 0;
    uint32_t textured_draws = 0;
    uint32_t translucent_draws = 0;
    uint32_t punch_through_draws = 0;
    uint32_t modifier_volume_triangles = 0;
    std::unordered_map<uint32_t, VkPipeline> volume_pipelines;
    VkShaderModule volume_vertex_shader = VK_NULL_HANDLE;
    VkShaderModule volume_fragment_shader = VK_NULL_HANDLE;
    bool modifier_volumes_supported = false;
    VertexRing volume_vertex_ring;
    std::vector<pvr::ModifierVolumeTriangle> volume_triangles;
    VkPipelineCache pipeline_cache = VK_NULL_HANDLE;
    std::string pipeline_cache_path;
    const Context* context = nullptr;
    VkRenderPass render_pass = VK_NULL_HANDLE;
    VkShaderModule vertex_shader = VK_NULL_HANDLE;
    VkShaderModule fragment_shader = VK_NULL_HANDLE;
    VkPipelineLayout pipeline_layout = VK_NULL_HANDLE;
    std::unordered_map<uint32_t, VkPipeline> pipeline_map;
    VkDescriptorSetLayout set_layout = VK_NULL_HANDLE;
    TextureCache textures;
    std::unordered_map<uint64_t, VkDescriptorSet> frame_textures;
    VkDescriptorSet default_set = VK_NULL_HANDLE;
    VertexRing vertex_ring;
    std::string error;

private:
    void save_pipeline_cache();

    // Per-frame scratch kept to avoid allocating each frame.
    struct TextureWant {
        uint32_t tcw;
        uint32_t tsp;
        bool wrap;
    };
    std::unordered_map<uint64_t, TextureWant> wanted_textures;
    std::vector<DrawItem> items;
};

}  // namespace korvo::render::vk
