/*
 * Builds and owns the Vulkan objects for polygons and modifier volumes, making a pipeline when its
 * key is first asked for. create comes first: it sets up the shader modules, set layout, texture
 * cache and pipeline layout that pipelines depend on. pipeline and volume_pipeline decode their
 * arguments into fixed state and keep the result in a map until destroy. load_pipeline_cache,
 * called after create, builds the polygon pipelines a file names, and destroy writes the keys and
 * driver data back. Stencil links the two families: unblended polygons mark bit 7, volume passes
 * work in bits 0 and 1.
 */
#include "render/vk/pvr_renderer.h"

#include <cstdio>

#include "render/vk/pipeline_cache_file.h"

namespace korvo::render::vk {

namespace {

// SPIR-V compiled from shaders/ at build time (glslc, checked by spirv-val).
constexpr uint32_t kPolygonVertex[] = {
#include "polygon.vert.inc"
};
constexpr uint32_t kPolygonFragment[] = {
#include "polygon.frag.inc"
};
constexpr uint32_t kVolumeVertex[] = {
#include "volume.vert.inc"
};
constexpr uint32_t kVolumeFragment[] = {
#include "volume.frag.inc"
};

// Only the low two bits count, so callers may pass a key merely shifted down. 0 and 1 both turn
// culling off; front means counter-clockwise, as PipelineDescription sets it.
VkCullModeFlags cull_mode(uint32_t bits) {
    switch (bits & 3) {
        case 2: return VK_CULL_MODE_FRONT_BIT;
        case 3: return VK_CULL_MODE_BACK_BIT;
        default: return VK_CULL_MODE_NONE;
    }
}

// Indexed by key bits 6 to 8. It differs from the destination table only at 2 and 3, where each
// side names the other side's colour.
constexpr VkBlendFactor kSourceFactor[8] = {
    VK_BLEND_FACTOR_ZERO,      VK_BLEND_FACTOR_ONE,
    VK_BLEND_FACTOR_DST_COLOR, VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR,
    VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
    VK_BLEND_FACTOR_DST_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA,
};
constexpr VkBlendFactor kDestinationFactor[8] = {
    VK_BLEND_FACTOR_ZERO,      VK_BLEND_FACTOR_ONE,
    VK_BLEND_FACTOR_SRC_COLOR, VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR,
    VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
    VK_BLEND_FACTOR_DST_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA,
};

// The fixed parts of a graphics pipeline description, filled per family.
struct PipelineDescription {
    VkPipelineShaderStageCreateInfo stages[2]{};
    VkVertexInputBindingDescription binding{};
    VkVertexInputAttributeDescription attributes[5]{};
    VkPipelineVertexInputStateCreateInfo vertex_input{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    VkPipelineInputAssemblyStateCreateInfo assembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    VkPipelineDepthStencilStateCreateInfo depth{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
    VkPipelineColorBlendAttachmentState attachment{};
    VkPipelineColorBlendStateCreateInfo blend{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    VkDynamicState dynamic_states[2] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};

    // `info` and the create-info members point at sibling members, so a description must stay
    // where it was built until the pipeline is made; a copy would still point into the first
    // object. The caller still has to set the binding, attributes and their count, topology,
    // culling, depth, stencil and colour write mask. Viewport and scissor are dynamic, so only
    // their counts are given here and both must be set while recording.
    PipelineDescription(VkShaderModule vertex, VkShaderModule fragment, VkPipelineLayout layout, VkRenderPass pass) {
        for (auto& s : stages) {
            s.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
            s.pName = "main";
        }
        stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
        stages[0].module = vertex;
        stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
        stages[1].module = fragment;
        vertex_input.vertexBindingDescriptionCount = 1;
        vertex_input.pVertexBindingDescriptions = &binding;
        vertex_input.pVertexAttributeDescriptions = attributes;
        viewport.viewportCount = 1;
        viewport.scissorCount = 1;
        raster.polygonMode = VK_POLYGON_MODE_FILL;
        raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
        raster.lineWidth = 1.0f;
        multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
        blend.attachmentCount = 1;
        blend.pAttachments = &attachment;
        dynamic.dynamicStateCount = 2;
        dynamic.pDynamicStates = dynamic_states;
        info.stageCount = 2;
        info.pStages = stages;
        info.pVertexInputState = &vertex_input;
        info.pInputAssemblyState = &assembly;
        info.pViewportState = &viewport;
        info.pRasterizationState = &raster;
        info.pMultisampleState = &multisample;
        info.pDepthStencilState = &depth;
        info.pColorBlendState = &blend;
        info.pDynamicState = &dynamic;
        info.layout = layout;
        info.renderPass = pass;
        info.subpass = 0;
    }
};

// Takes the pass operation before the fail operation, the reverse of the struct's own order. All
// three share one type, so a swapped pair would compile unnoticed.
VkStencilOpState stencil_state(VkCompareOp compare, uint32_t reference, uint32_t compare_mask, uint32_t write_mask,
                               VkStencilOp pass, VkStencilOp fail, VkStencilOp depth_fail) {
    VkStencilOpState s{};
    s.failOp = fail;
    s.passOp = pass;
    s.depthFailOp = depth_fail;
    s.compareOp = compare;
    s.compareMask = compare_mask;
    s.writeMask = write_mask;
    s.reference = reference;
    return s;
}

}  // namespace

PvrRenderer::~PvrRenderer() {
    destroy();
}

// A false return leaves the objects made so far in their members, and `context` is already set, so
// destroy can release them. `ctx` is kept by pointer and must outlive the renderer's use of it.
bool PvrRenderer::create(const Context& ctx, VkRenderPass pass) {
    context = &ctx;
    render_pass = pass;
    VkDevice device = ctx.device;

    vertex_shader = create_shader_module(device, kPolygonVertex, sizeof kPolygonVertex);
    fragment_shader = create_shader_module(device, kPolygonFragment, sizeof kPolygonFragment);
    volume_vertex_shader = create_shader_module(device, kVolumeVertex, sizeof kVolumeVertex);
    volume_fragment_shader = create_shader_module(device, kVolumeFragment, sizeof kVolumeFragment);

    // Missing volume shaders or a depth format without stencil only turn volumes off; polygons
    // still draw. The format is chosen afresh here instead of being read from `pass`, so the pass
    // has to be built with the same choice.
    modifier_volumes_supported =
        volume_vertex_shader && volume_fragment_shader && has_stencil(find_depth_format(ctx.physical_device));

    if (!vertex_shader || !fragment_shader) {
        error = "failed to create the geometry shader modules";
        return false;
    }

    VkDescriptorSetLayoutBinding binding{};
    binding.binding = 0;
    binding.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    binding.descriptorCount = 1;
    binding.stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
    VkDescriptorSetLayoutCreateInfo set_info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    set_info.bindingCount = 1;
    set_info.pBindings = &binding;
    if (vkCreateDescriptorSetLayout(device, &set_info, nullptr, &set_layout) != VK_SUCCESS) {
        set_layout = VK_NULL_HANDLE;
        error = "vkCreateDescriptorSetLayout failed";
        return false;
    }

    if (!textures.create(ctx, set_layout)) {
        error = textures.error;
        return false;
    }

    // One range covers both stages, so each push into it must name both. At 80 bytes the block
    // fits the 128 that every Vulkan device offers. Polygon and volume pipelines share this
    // layout.
    VkPushConstantRange range{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(PushBlock)};
    VkPipelineLayoutCreateInfo layout_info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    layout_info.setLayoutCount = 1;
    layout_info.pSetLayouts = &set_layout;
    layout_info.pushConstantRangeCount = 1;
    layout_info.pPushConstantRanges = &range;
    if (vkCreatePipelineLayout(device, &layout_info, nullptr, &pipeline_layout) != VK_SUCCESS) {
        pipeline_layout = VK_NULL_HANDLE;
        error = "vkCreatePipelineLayout failed";
        return false;
    }
    return true;
}

// Sets looked up against the previously attached memory are dropped from the frame's map, so a
// later draw cannot find them there.
void PvrRenderer::attach_vram(const uint8_t* vram, size_t size, const uint32_t* palette_ram, uint32_t palette_format) {
    textures.attach_vram(vram, size, palette_ram, palette_format);
    frame_textures.clear();
}

// The key holds the depth compare in bits 0-2, depth write in 3, culling in 4-5, source factor in
// 6-8, destination factor in 9-11, blending in 12 and volume reception in 13. For example 0x1B36
// gives GREATER_OR_EQUAL, no depth write, back culling and SRC_ALPHA with ONE_MINUS_SRC_ALPHA.
// Higher bits are masked off so they cannot create duplicates. A failure returns null and is not
// stored, so the next request tries again.
VkPipeline PvrRenderer::pipeline(uint32_t key) {
    key &= 0x3FFF;
    if (auto it = pipeline_map.find(key); it != pipeline_map.end()) return it->second;
    if (!context || !pipeline_layout) return VK_NULL_HANDLE;

    PipelineDescription d(vertex_shader, fragment_shader, pipeline_layout, render_pass);
    d.binding = {0, kVertexFloats * 4, VK_VERTEX_INPUT_RATE_VERTEX};
    // The attributes take 3 + 2 + 4 + 4 + 1 floats without gaps, so the last starts at byte 52 and
    // ends at 56. Offsets and order must match both the vertex shader's inputs and the way the
    // vertex floats are written.
    d.attributes[0] = {0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0};
    d.attributes[1] = {1, 0, VK_FORMAT_R32G32_SFLOAT, 12};
    d.attributes[2] = {2, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 20};
    d.attributes[3] = {3, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 36};
    d.attributes[4] = {4, 0, VK_FORMAT_R32_SFLOAT, 52};
    d.vertex_input.vertexAttributeDescriptionCount = 5;
    d.assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    d.raster.cullMode = cull_mode(key >> 4);
    d.depth.depthTestEnable = VK_TRUE;
    d.depth.depthWriteEnable = (key >> 3) & 1;
    // The three bits are used directly as a VkCompareOp, whose values 0 to 7 run from NEVER to
    // ALWAYS.
    d.depth.depthCompareOp = static_cast<VkCompareOp>(key & 7);
    d.attachment.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                                  VK_COLOR_COMPONENT_A_BIT;
    // Without bit 12 the factor bits are ignored, yet they remain part of the map key: two keys
    // differing only there get separate pipelines with equal state.
    const bool blending = key & (1u << 12);
    if (blending) {
        d.attachment.blendEnable = VK_TRUE;
        d.attachment.srcColorBlendFactor = kSourceFactor[(key >> 6) & 7];
        d.attachment.dstColorBlendFactor = kDestinationFactor[(key >> 9) & 7];
        // The colour factors serve for alpha too; in the alpha equation Vulkan takes the alpha
        // component of a colour factor such as DST_COLOR.
        d.attachment.srcAlphaBlendFactor = d.attachment.srcColorBlendFactor;
        d.attachment.dstAlphaBlendFactor = d.attachment.dstColorBlendFactor;
        d.attachment.colorBlendOp = VK_BLEND_OP_ADD;
        d.attachment.alphaBlendOp = VK_BLEND_OP_ADD;
    } else if (modifier_volumes_supported) {
        // Stencil bit 7 records whether the pixel's polygon receives volumes.
        d.depth.stencilTestEnable = VK_TRUE;
        // The compare always passes, so depth alone decides. A visible polygon replaces bit 7 with
        // its own mark, 0x80 or 0, so a nearer one that takes no volumes clears the mark of one
        // behind it. The write mask keeps bits 0 and 1 for the volume passes, and hidden fragments
        // change nothing.
        d.depth.front = stencil_state(VK_COMPARE_OP_ALWAYS, (key & (1u << 13)) ? 0x80 : 0, 0, 0x80,
                                      VK_STENCIL_OP_REPLACE, VK_STENCIL_OP_KEEP, VK_STENCIL_OP_KEEP);
        d.depth.back = d.depth.front;
    }

    VkPipeline made = VK_NULL_HANDLE;
    if (vkCreateGraphicsPipelines(context->device, pipeline_cache, 1, &d.info, nullptr, &made) != VK_SUCCESS) {
        error = "vkCreateGraphicsPipelines failed";
        return VK_NULL_HANDLE;
    }
    pipeline_map.emplace(key, made);
    // Counts polygon pipelines only; the volume ones live in their own map.
    pipelines = static_cast<uint32_t>(pipeline_map.size());
    return made;
}

// `pass` runs from 0 to 4 and `cull` must stay within 0 to 3, because it fills the low two bits of
// the key: pass 1 with cull 2 is 6. Null comes back for a larger pass, for missing volume shaders
// or when creation fails.
VkPipeline PvrRenderer::volume_pipeline(uint32_t pass, uint32_t cull) {
    const uint32_t key = (pass << 2) | cull;
    if (auto it = volume_pipelines.find(key); it != volume_pipelines.end()) return it->second;
    if (!context || !pipeline_layout || !volume_vertex_shader || !volume_fragment_shader || pass > 4) {
        return VK_NULL_HANDLE;
    }

    PipelineDescription d(volume_vertex_shader, volume_fragment_shader, pipeline_layout, render_pass);
    d.binding = {0, 12, VK_VERTEX_INPUT_RATE_VERTEX};
    d.attributes[0] = {0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0};
    d.vertex_input.vertexAttributeDescriptionCount = 1;
    d.assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    d.raster.cullMode = cull_mode(cull);
    // Only the two marking passes compare against the polygons' depth. The closing and shading
    // passes go by stencil alone. Depth is not written in any of them, so each volume is tested
    // against the same polygon depths.
    d.depth.depthTestEnable = pass <= 1;
    d.depth.depthWriteEnable = VK_FALSE;
    // A greater depth is nearer, so a face passes where it lies in front of the stored surface.
    d.depth.depthCompareOp = VK_COMPARE_OP_GREATER;
    d.depth.stencilTestEnable = VK_TRUE;
    switch (pass) {
        case 0:  // toggle bit 1 where a face lies in front of the stored depth
            // Inverting counts faces by parity: an odd number in front of the surface leaves bit 1
            // set, meaning the surface is inside a closed volume. From 0x80, one face gives 0x82
            // and a second returns it to 0x80. Culling either side would upset the count.
            d.depth.front = stencil_state(VK_COMPARE_OP_ALWAYS, 2, 0, 0x02, VK_STENCIL_OP_INVERT, VK_STENCIL_OP_KEEP,
                                          VK_STENCIL_OP_KEEP);
            break;
        case 1:  // set bit 1 there
            // Replacing instead of inverting leaves the bit set however many faces cover the
            // pixel.
            d.depth.front = stencil_state(VK_COMPARE_OP_ALWAYS, 2, 0, 0x02, VK_STENCIL_OP_REPLACE, VK_STENCIL_OP_KEEP,
                                          VK_STENCIL_OP_KEEP);
            break;
        case 2:  // close as inside
            // Folds bit 1 into bit 0 and clears bit 1 for the next volume. Low values 1, 2 and 3
            // become 1 and 0 stays 0, so 0x82 turns into 0x81. Pixels inside an earlier volume
            // therefore remain inside, and bit 7 is outside the write mask.
            d.depth.front = stencil_state(VK_COMPARE_OP_LESS_OR_EQUAL, 1, 0x03, 0x03, VK_STENCIL_OP_REPLACE,
                                          VK_STENCIL_OP_ZERO, VK_STENCIL_OP_ZERO);
            break;
        case 3:  // close as outside
            // Keeps a pixel only when its low bits are exactly 1: inside so far and not marked by
            // this volume. 0x81 stays, while 0x82 and 0x83 both drop to 0x80.
            d.depth.front = stencil_state(VK_COMPARE_OP_EQUAL, 1, 0x03, 0x03, VK_STENCIL_OP_KEEP, VK_STENCIL_OP_ZERO,
                                          VK_STENCIL_OP_ZERO);
            break;
        default:  // shade receiving pixels inside a volume
            // Needs bit 7 and bit 0 together. Bits 0 and 1 are zeroed whether the test passes or
            // fails, so a second triangle over the same pixel cannot shade it again and the next
            // group starts from zero. Bit 7 survives for that group.
            d.depth.front = stencil_state(VK_COMPARE_OP_EQUAL, 0x81, 0x81, 0x03, VK_STENCIL_OP_ZERO,
                                          VK_STENCIL_OP_ZERO, VK_STENCIL_OP_ZERO);
            break;
    }
    // Both sides act alike, so the winding of a volume's triangles matters only to culling.
    d.depth.back = d.depth.front;
    // The other passes keep the zeroed attachment, whose empty write mask makes them change
    // stencil but no colour.
    if (pass == 4) {
        d.attachment.blendEnable = VK_TRUE;
        d.attachment.srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
        d.attachment.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        d.attachment.srcAlphaBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
        d.attachment.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        d.attachment.colorBlendOp = VK_BLEND_OP_ADD;
        d.attachment.alphaBlendOp = VK_BLEND_OP_ADD;
        d.attachment.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                                      VK_COLOR_COMPONENT_A_BIT;
    }

    VkPipeline made = VK_NULL_HANDLE;
    if (vkCreateGraphicsPipelines(context->device, pipeline_cache, 1, &d.info, nullptr, &made) != VK_SUCCESS) {
        error = "vkCreateGraphicsPipelines failed (modifier volume)";
        return VK_NULL_HANDLE;
    }
    volume_pipelines.emplace(key, made);
    return made;
}

// Needs a successful create beforehand, since the pipelines built here use its layout and shaders.
// The path is stored before reading, so a file that could not be read is still written at destroy.
void PvrRenderer::load_pipeline_cache(const std::string& path) {
    if (!context || !context->device || path.empty()) return;
    pipeline_cache_path = path;
    std::string problem;
    const PipelineCacheFile file = parse_pipeline_cache(read_file_bytes(path, &problem));
    if (!problem.empty()) std::fprintf(stderr, "pipelines: %s; none are prepared\n", problem.c_str());

    VkPipelineCacheCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO};
    info.initialDataSize = file.blob.size();
    info.pInitialData = file.blob.empty() ? nullptr : file.blob.data();
    // If the driver refuses the stored data, an empty cache is tried. Should that fail too, the
    // handle stays null: pipelines are still built, but save_pipeline_cache then writes nothing.
    if (vkCreatePipelineCache(context->device, &info, nullptr, &pipeline_cache) != VK_SUCCESS) {
        info.initialDataSize = 0;
        info.pInitialData = nullptr;
        if (vkCreatePipelineCache(context->device, &info, nullptr, &pipeline_cache) != VK_SUCCESS) {
            pipeline_cache = VK_NULL_HANDLE;
        }
    }
    // The file lists what earlier runs built; a file listing far more than
    // a game uses (up to every key) has only the first ones built, and the
    // rest are built when a frame needs them.
    size_t skipped = 0;
    // The cache object already exists at this point, so these builds can draw on the data loaded
    // into it. `prebuild_limit` has to be set before this call to have an effect.
    for (uint32_t key : keys_to_prebuild(file, prebuild_limit, &skipped)) {
        if (pipeline(key)) ++pipelines_prepared;
    }
    if (skipped > 0) {
        std::printf("pipelines: %zu of the keys in %s are left until a frame needs them: at most %zu are prepared "
                    "at start\n",
                    skipped, path.c_str(), prebuild_limit);
    }
}

// Volume pipelines are absent from the key list, so they are not prepared at the next start,
// though their compiled data may be in the blob.
void PvrRenderer::save_pipeline_cache() {
    if (pipeline_cache_path.empty() || !pipeline_cache) return;
    std::vector<uint8_t> blob;
    size_t size = 0;
    if (vkGetPipelineCacheData(context->device, pipeline_cache, &size, nullptr) == VK_SUCCESS) {
        blob.resize(size);
        // The first call gives the size and the second fills the buffer. If the second does not
        // fully succeed, the blob is emptied and the keys are written alone.
        if (vkGetPipelineCacheData(context->device, pipeline_cache, &size, blob.data()) != VK_SUCCESS) size = 0;
        blob.resize(size);
    }
    std::vector<uint32_t> keys;
    keys.reserve(pipeline_map.size());
    for (const auto& [key, made] : pipeline_map) keys.push_back(key);
    write_pipeline_cache(pipeline_cache_path, build_pipeline_cache(keys, blob));
}

void PvrRenderer::destroy() {
    if (!context || !context->device) {
        context = nullptr;
        return;
    }
    VkDevice device = context->device;
    // Recorded frames may still use these objects, so the device must finish before anything is
    // destroyed. Saving comes next because it reads both the cache handle and the key map, which
    // are cleared right after.
    vkDeviceWaitIdle(device);
    save_pipeline_cache();
    if (pipeline_cache) vkDestroyPipelineCache(device, pipeline_cache, nullptr);
    pipeline_cache = VK_NULL_HANDLE;
    for (auto& [key, made] : pipeline_map) vkDestroyPipeline(device, made, nullptr);
    pipeline_map.clear();
    for (auto& [key, made] : volume_pipelines) vkDestroyPipeline(device, made, nullptr);
    volume_pipelines.clear();
    for (HostBuffer& buffer : volume_vertex_ring.buffers) buffer.destroy();
    if (volume_vertex_shader) vkDestroyShaderModule(device, volume_vertex_shader, nullptr);
    if (volume_fragment_shader) vkDestroyShaderModule(device, volume_fragment_shader, nullptr);
    volume_vertex_shader = VK_NULL_HANDLE;
    volume_fragment_shader = VK_NULL_HANDLE;
    textures.destroy();
    if (set_layout) vkDestroyDescriptorSetLayout(device, set_layout, nullptr);
    set_layout = VK_NULL_HANDLE;
    for (HostBuffer& buffer : vertex_ring.buffers) buffer.destroy();
    if (pipeline_layout) vkDestroyPipelineLayout(device, pipeline_layout, nullptr);
    pipeline_layout = VK_NULL_HANDLE;
    if (vertex_shader) vkDestroyShaderModule(device, vertex_shader, nullptr);
    if (fragment_shader) vkDestroyShaderModule(device, fragment_shader, nullptr);
    vertex_shader = VK_NULL_HANDLE;
    fragment_shader = VK_NULL_HANDLE;
    frame_textures.clear();
    default_set = VK_NULL_HANDLE;
    // The null context makes a repeated call, such as the destructor's after an explicit destroy,
    // return at the top.
    context = nullptr;
}

}  // namespace korvo::render::vk
