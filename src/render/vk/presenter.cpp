/*
 * Draws a picture as one three-vertex triangle placed by push constants. The picture is either a
 * view the caller owns, shown by draw, or pixels that upload_image copies into the presenter's own
 * image for draw_image to show. create comes first; upload_image then records its copy outside a
 * render pass, and the draws go inside one. Each of the two sources has its own descriptor set,
 * rewritten only after the device has gone idle, so a change of view or picture size costs a stall
 * while steady frames do not.
 */
#include "render/vk/presenter.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace korvo::render::vk {

// Both settings are shared by all presenters that draw without blending. They are read as each
// draw is recorded, so a change needs no new pipeline.
uint8_t present_fit = PresentFit::inside;
// Width over height to show the picture at; a value that is not above zero means the picture's own
// shape.
float present_aspect = 0.0f;

namespace {

// SPIR-V compiled from shaders/ at build time (glslc, checked by spirv-val).
constexpr uint32_t kPresentVertex[] = {
#include "present.vert.inc"
};
constexpr uint32_t kPresentFragment[] = {
#include "present.frag.inc"
};

// `bytes` counts bytes, not 32-bit words, as codeSize requires. Failure gives a null handle, which
// create checks for.
VkShaderModule create_shader_module(VkDevice device, const uint32_t* code, size_t bytes) {
    VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    info.codeSize = bytes;
    info.pCode = code;
    VkShaderModule module = VK_NULL_HANDLE;
    if (vkCreateShaderModule(device, &info, nullptr, &module) != VK_SUCCESS) return VK_NULL_HANDLE;
    return module;
}

// Points binding 0 of the set at the view. The layout named here is the one upload_image leaves
// its image in, and a view handed to draw must be in it too by the time the draw runs. No pending
// work may be using the set, which is why both callers wait for the device first.
void write_set(VkDevice device, VkDescriptorSet set, VkSampler sampler, VkImageView view) {
    VkDescriptorImageInfo image_info{sampler, view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    write.dstSet = set;
    write.dstBinding = 0;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    write.pImageInfo = &image_info;
    vkUpdateDescriptorSets(device, 1, &write, 0, nullptr);
}

}  // namespace

// Works out the share of the target the picture covers on each axis, then the sampling figures
// that follow from it. The picture and target sizes must be non-zero, as they are divided by;
// record_draw checks them. A picture that is not opaque ignores both global settings and is
// stretched over the whole target.
PresentConstants place_picture(uint32_t w, uint32_t h, VkExtent2D target, bool opaque) {
    float aspect = opaque ? present_aspect : 0.0f;
    // Written as a negated comparison so that NaN also falls back to the picture's own shape.
    if (!(aspect > 0.0f)) aspect = static_cast<float>(w) / static_cast<float>(h);
    const float window_aspect = static_cast<float>(target.width) / static_cast<float>(target.height);
    PresentConstants pc{};
    pc.scale[0] = 1.0f;
    pc.scale[1] = 1.0f;
    const uint8_t fit = opaque ? present_fit : static_cast<uint8_t>(PresentFit::stretch);
    if (fit == PresentFit::inside) {
        // A window wider than the picture leaves bars at the sides. For 640x480 in 1920x1080 the
        // aspects are 1.333 and 1.778, so scale[0] becomes 0.75 and the picture is 1440 pixels
        // across at full height.
        if (window_aspect > aspect) {
            pc.scale[0] = aspect / window_aspect;
        } else {
            pc.scale[1] = window_aspect / aspect;
        }
    } else if (fit == PresentFit::fill) {
        // Filling enlarges the other axis instead, so a scale goes above 1. With the same sizes
        // scale[1] becomes 1.333: the picture is 1440 rows high and 360 of them fall outside the
        // target. Any fit other than these two leaves both scales at 1.
        if (window_aspect > aspect) {
            pc.scale[1] = window_aspect / aspect;
        } else {
            pc.scale[0] = aspect / window_aspect;
        }
    }
    pc.texel[0] = 1.0f / static_cast<float>(w);
    pc.texel[1] = 1.0f / static_cast<float>(h);
    pc.ratio[0] = 1.0f;
    pc.ratio[1] = 1.0f;
    // The placed size in target pixels. The ratios below are source pixels per target pixel: 640
    // over 1440 gives 0.444, an enlargement, while values above 1 mean the picture is shrunk.
    const float across = static_cast<float>(target.width) * pc.scale[0];
    const float down = static_cast<float>(target.height) * pc.scale[1];
    if (across > 0.0f) pc.ratio[0] = static_cast<float>(w) / across;
    if (down > 0.0f) pc.ratio[1] = static_cast<float>(h) / down;
    pc.flags[0] = opaque ? 0.0f : 1.0f;
    return pc;
}

Presenter::~Presenter() {
    destroy();
}

// Reads `filter` and `blend` once and fixes them in the sampler and pipeline, so they must be set
// beforehand. A failure returns false with `error` set and leaves the objects made so far in their
// members for destroy to release. The context is kept by pointer and must outlive its use here.
// Existing handles are overwritten, so call destroy before creating again.
bool Presenter::create(const Context& ctx, VkRenderPass pass) {
    context = &ctx;
    render_pass = pass;
    const VkDevice device = ctx.device;

    VkDescriptorSetLayoutBinding binding{};
    binding.binding = 0;
    binding.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    binding.descriptorCount = 1;
    binding.stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
    VkDescriptorSetLayoutCreateInfo set_info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    set_info.bindingCount = 1;
    set_info.pBindings = &binding;
    if (vkCreateDescriptorSetLayout(device, &set_info, nullptr, &set_layout) != VK_SUCCESS) {
        // Reset after each failed call, because destroy releases every handle that is not null.
        set_layout = VK_NULL_HANDLE;
        error = "vkCreateDescriptorSetLayout failed for the presenter";
        return false;
    }

    // Room for exactly two sets of one sampler each: image_set for uploaded pixels and view_set
    // for the caller's view. Sets are not freed one by one; they go with the pool.
    VkDescriptorPoolSize pool_size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 2};
    VkDescriptorPoolCreateInfo pool_info{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    pool_info.maxSets = 2;
    pool_info.poolSizeCount = 1;
    pool_info.pPoolSizes = &pool_size;
    if (vkCreateDescriptorPool(device, &pool_info, nullptr, &pool) != VK_SUCCESS) {
        pool = VK_NULL_HANDLE;
        error = "vkCreateDescriptorPool failed for the presenter";
        return false;
    }
    for (VkDescriptorSet* set : {&image_set, &view_set}) {
        VkDescriptorSetAllocateInfo alloc{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
        alloc.descriptorPool = pool;
        alloc.descriptorSetCount = 1;
        alloc.pSetLayouts = &set_layout;
        if (vkAllocateDescriptorSets(device, &alloc, set) != VK_SUCCESS) {
            *set = VK_NULL_HANDLE;
            error = "vkAllocateDescriptorSets failed for the presenter";
            return false;
        }
    }

    const VkFilter vk_filter = filter ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    VkSamplerCreateInfo sampler_info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    sampler_info.magFilter = vk_filter;
    sampler_info.minFilter = vk_filter;
    sampler_info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    // Clamping keeps linear filtering at the border from mixing in pixels of the opposite edge.
    sampler_info.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sampler_info.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sampler_info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sampler_info.minLod = 0.0f;
    sampler_info.maxLod = 1000.0f;
    if (vkCreateSampler(device, &sampler_info, nullptr, &sampler) != VK_SUCCESS) {
        sampler = VK_NULL_HANDLE;
        error = "vkCreateSampler failed for the presenter";
        return false;
    }

    // One block serves both shaders, so record_draw has to push it with the same two stage flags.
    VkPushConstantRange range{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(PresentConstants)};
    VkPipelineLayoutCreateInfo layout_info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    layout_info.setLayoutCount = 1;
    layout_info.pSetLayouts = &set_layout;
    layout_info.pushConstantRangeCount = 1;
    layout_info.pPushConstantRanges = &range;
    if (vkCreatePipelineLayout(device, &layout_info, nullptr, &layout) != VK_SUCCESS) {
        layout = VK_NULL_HANDLE;
        error = "vkCreatePipelineLayout failed for the presenter";
        return false;
    }

    vertex_module = create_shader_module(device, kPresentVertex, sizeof kPresentVertex);
    fragment_module = create_shader_module(device, kPresentFragment, sizeof kPresentFragment);
    // Tested together; if just one loaded, it stays in its member and destroy releases it.
    if (!vertex_module || !fragment_module) {
        error = "the presentation shaders would not load";
        return false;
    }

    VkPipelineShaderStageCreateInfo stages[2]{};
    stages[0].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = vertex_module;
    stages[0].pName = "main";
    stages[1].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = fragment_module;
    stages[1].pName = "main";
    // Left empty because no vertex buffer is bound: the vertex shader has to make its positions
    // without vertex attributes.
    VkPipelineVertexInputStateCreateInfo vertex_input{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    VkPipelineInputAssemblyStateCreateInfo assembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    // Without culling, the winding of the triangle does not matter.
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    raster.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    // Depth and stencil tests stay off, but Vulkan requires this state whenever the subpass has a
    // depth attachment.
    VkPipelineDepthStencilStateCreateInfo depth{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
    VkPipelineColorBlendAttachmentState attachment{};
    attachment.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                                VK_COLOR_COMPONENT_A_BIT;
    // Blending for premultiplied colour: the shader's output is added as it stands and what lies
    // beneath is scaled by one minus alpha. White at half cover must therefore leave the shader as
    // 0.5 in all four channels; over mid grey it gives 0.5 + 0.5 * 0.5 = 0.75.
    if (blend) {
        attachment.blendEnable = VK_TRUE;
        attachment.srcColorBlendFactor = VK_BLEND_FACTOR_ONE;
        attachment.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        attachment.colorBlendOp = VK_BLEND_OP_ADD;
        attachment.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
        attachment.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        attachment.alphaBlendOp = VK_BLEND_OP_ADD;
    }
    VkPipelineColorBlendStateCreateInfo colour_blend{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    colour_blend.attachmentCount = 1;
    colour_blend.pAttachments = &attachment;
    // Dynamic, so a resized window needs no new pipeline. record_draw sets neither, so the caller
    // must set viewport and scissor in the command buffer before drawing.
    const VkDynamicState dynamic_states[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    dynamic.dynamicStateCount = 2;
    dynamic.pDynamicStates = dynamic_states;

    VkGraphicsPipelineCreateInfo pipeline_info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
    pipeline_info.stageCount = 2;
    pipeline_info.pStages = stages;
    pipeline_info.pVertexInputState = &vertex_input;
    pipeline_info.pInputAssemblyState = &assembly;
    pipeline_info.pViewportState = &viewport;
    pipeline_info.pRasterizationState = &raster;
    pipeline_info.pMultisampleState = &multisample;
    pipeline_info.pDepthStencilState = &depth;
    pipeline_info.pColorBlendState = &colour_blend;
    pipeline_info.pDynamicState = &dynamic;
    pipeline_info.layout = layout;
    // Draws may be recorded only inside this render pass or one compatible with it.
    pipeline_info.renderPass = pass;
    pipeline_info.subpass = 0;
    if (vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &pipeline_info, nullptr, &pipeline) != VK_SUCCESS) {
        pipeline = VK_NULL_HANDLE;
        error = "vkCreateGraphicsPipelines failed for the presenter";
        return false;
    }
    return true;
}

// Waits for all queues of the device, not just this presenter's work. Does nothing before create
// or after destroy.
void Presenter::wait_idle() const {
    if (context && context->device) vkDeviceWaitIdle(context->device);
}

// Also clears up a half-built image, since null handles are skipped. The context must be set and
// the GPU finished with the image. Clearing `uploaded` stops draw_image and makes the next upload
// start from an undefined layout. image_set keeps naming the destroyed view until ensure_image
// rewrites it.
void Presenter::destroy_image() {
    const VkDevice device = context->device;
    if (image_view) vkDestroyImageView(device, image_view, nullptr);
    if (image) vkDestroyImage(device, image, nullptr);
    if (image_memory) vkFreeMemory(device, image_memory, nullptr);
    image_view = VK_NULL_HANDLE;
    image = VK_NULL_HANDLE;
    image_memory = VK_NULL_HANDLE;
    width = 0;
    height = 0;
    uploaded = false;
}

// Works after a create that failed part way and can be called again: the context is null by then,
// so the Vulkan calls are skipped. The destructor relies on this.
void Presenter::destroy() {
    if (context && context->device) {
        const VkDevice device = context->device;
        // Frames already submitted may still use the pipeline, sets and images released below.
        vkDeviceWaitIdle(device);
        destroy_image();
        if (pipeline) vkDestroyPipeline(device, pipeline, nullptr);
        if (layout) vkDestroyPipelineLayout(device, layout, nullptr);
        if (vertex_module) vkDestroyShaderModule(device, vertex_module, nullptr);
        if (fragment_module) vkDestroyShaderModule(device, fragment_module, nullptr);
        if (sampler) vkDestroySampler(device, sampler, nullptr);
        // Frees image_set and view_set with it, so those handles are only cleared afterwards.
        if (pool) vkDestroyDescriptorPool(device, pool, nullptr);
        if (set_layout) vkDestroyDescriptorSetLayout(device, set_layout, nullptr);
    }
    view_set = VK_NULL_HANDLE;
    // Forgotten so that, after another create, the first draw writes the new view_set rather than
    // taking it as already set up.
    bound_view = VK_NULL_HANDLE;
    image_set = VK_NULL_HANDLE;
    pipeline = VK_NULL_HANDLE;
    layout = VK_NULL_HANDLE;
    vertex_module = VK_NULL_HANDLE;
    fragment_module = VK_NULL_HANDLE;
    sampler = VK_NULL_HANDLE;
    pool = VK_NULL_HANDLE;
    set_layout = VK_NULL_HANDLE;
    render_pass = VK_NULL_HANDLE;
    image = VK_NULL_HANDLE;
    image_memory = VK_NULL_HANDLE;
    image_view = VK_NULL_HANDLE;
    width = 0;
    height = 0;
    uploaded = false;
    staging.destroy();
    staging_spare.destroy();
    context = nullptr;
}

// Makes the presenter's image match the given size, returning at once when it already does. Width
// and height are stored only at the very end, so a failed attempt leaves no image and a size of
// zero, and the next call starts afresh.
bool Presenter::ensure_image(uint32_t new_width, uint32_t new_height) {
    if (image && width == new_width && height == new_height) return true;
    // The other frame in flight may still sample the old image.
    wait_idle();
    destroy_image();
    const VkDevice device = context->device;

    VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    info.imageType = VK_IMAGE_TYPE_2D;
    // Not an sRGB format, so the shader samples the stored values without conversion.
    info.format = VK_FORMAT_R8G8B8A8_UNORM;
    info.extent = {new_width, new_height, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (vkCreateImage(device, &info, nullptr, &image) != VK_SUCCESS) {
        image = VK_NULL_HANDLE;
        error = "vkCreateImage failed for the presenter";
        return false;
    }
    VkMemoryRequirements requirements{};
    vkGetImageMemoryRequirements(device, image, &requirements);
    const uint32_t type =
        find_memory_type(context->physical_device, requirements.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    if (type == kNoMemoryType) {
        error = "no device-local memory for the presenter's image";
        destroy_image();
        return false;
    }
    VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    alloc.allocationSize = requirements.size;
    alloc.memoryTypeIndex = type;
    if (vkAllocateMemory(device, &alloc, nullptr, &image_memory) != VK_SUCCESS) {
        image_memory = VK_NULL_HANDLE;
        error = "vkAllocateMemory failed for the presenter's image";
        destroy_image();
        return false;
    }
    if (vkBindImageMemory(device, image, image_memory, 0) != VK_SUCCESS) {
        error = "vkBindImageMemory failed for the presenter's image";
        destroy_image();
        return false;
    }
    VkImageViewCreateInfo view_info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    view_info.image = image;
    view_info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view_info.format = VK_FORMAT_R8G8B8A8_UNORM;
    view_info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    if (vkCreateImageView(device, &view_info, nullptr, &image_view) != VK_SUCCESS) {
        // Cleared before destroy_image, which would otherwise try to destroy whatever the failed
        // call left here.
        image_view = VK_NULL_HANDLE;
        error = "vkCreateImageView failed for the presenter";
        destroy_image();
        return false;
    }
    // The set still names the previous view, if any. Rewriting it is allowed because the device
    // went idle above.
    write_set(device, image_set, sampler, image_view);
    width = new_width;
    height = new_height;
    return true;
}

// Records the copy of a picture into the presenter's image; the GPU does the work when `cmd` is
// submitted. Zero sizes, null pixels or a presenter without a pipeline return false and leave
// `error` as it was.
bool Presenter::upload_image(VkCommandBuffer cmd, const uint32_t* pixels, uint32_t w, uint32_t h,
                             const Annotate& annotate) {
    if (w == 0 || h == 0 || !pixels || !context || !pipeline) return false;
    if (!ensure_image(w, h)) return false;
    // Widened before multiplying, since 65536 x 65536 pixels would wrap to 0 in 32 bits.
    const VkDeviceSize bytes = VkDeviceSize{w} * h * 4;
    // Two buffers take turns because the previous frame's copy may still be reading the one filled
    // last. This call writes the buffer from two uploads ago, so the submission that used it must
    // have finished: two frames in flight, one upload each.
    std::swap(staging, staging_spare);
    if (!staging.create(*context, bytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT) || !staging.mapped) {
        error = "could not allocate the presenter's staging buffer";
        return false;
    }
    auto* copy = static_cast<uint32_t*>(staging.mapped);
    std::memcpy(copy, pixels, static_cast<size_t>(bytes));
    // The callback edits the staging copy, so the caller's `pixels` stay unchanged.
    if (annotate) annotate(copy, w, h);

    VkImageMemoryBarrier to_transfer{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    // A new image has no earlier reads to wait for and no contents to keep. Later uploads must
    // wait until fragment shaders of earlier frames have stopped sampling it, and must name the
    // layout the last upload left.
    to_transfer.srcAccessMask = uploaded ? VK_ACCESS_SHADER_READ_BIT : 0;
    to_transfer.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    to_transfer.oldLayout = uploaded ? VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL : VK_IMAGE_LAYOUT_UNDEFINED;
    to_transfer.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    to_transfer.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    to_transfer.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    to_transfer.image = image;
    to_transfer.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(cmd, uploaded ? VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT : VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                         VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 1, &to_transfer);

    // The buffer row length stays zero, which means tightly packed rows of `w` pixels, just as the
    // memcpy laid them out.
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {w, h, 1};
    vkCmdCopyBufferToImage(cmd, staging.buffer, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);

    // Copied from the first barrier to keep its image and range. It makes the copied pixels
    // visible to fragment shaders, including a draw recorded later in the same command buffer.
    VkImageMemoryBarrier to_read = to_transfer;
    to_read.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    to_read.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
    to_read.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    to_read.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0, nullptr,
                         0, nullptr, 1, &to_read);
    // Set when the copy is recorded, not when it has run. `cmd` must therefore be submitted, or
    // the next barrier would name a layout the image never reached.
    uploaded = true;
    return true;
}

// The common end of both draws. A zero size or a missing pipeline returns false with nothing
// recorded, which also guards the divisions in place_picture. `target` affects only the placement,
// so it should match the viewport the caller has set.
bool Presenter::record_draw(VkCommandBuffer cmd, VkDescriptorSet set, uint32_t w, uint32_t h, VkExtent2D target) {
    if (target.width == 0 || target.height == 0 || !pipeline || w == 0 || h == 0) return false;
    // Only a presenter that does not blend counts as opaque and follows the global fit and aspect.
    const PresentConstants pc = place_picture(w, h, target, blend == 0);
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &set, 0, nullptr);
    vkCmdPushConstants(cmd, layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof pc, &pc);
    vkCmdDraw(cmd, 3, 1, 0, 0);
    return true;
}

// Shows a view the caller owns and must keep alive until the frame has finished. The size is taken
// from `w` and `h`, as a view cannot be asked for it. Remembering the last view limits the wait to
// frames where the source changes.
bool Presenter::draw(VkCommandBuffer cmd, VkImageView source, uint32_t w, uint32_t h, VkExtent2D target) {
    if (!source || !context || !pipeline) return false;
    if (source != bound_view) {
        // The other frame in flight may still read the set being rewritten.
        wait_idle();
        write_set(context->device, view_set, sampler, source);
        bound_view = source;
    }
    return record_draw(cmd, view_set, w, h, target);
}

// Shows the last uploaded picture again without another copy, so a still picture needs one upload
// for many frames. Returns false until an upload into the current image has been recorded.
bool Presenter::draw_image(VkCommandBuffer cmd, VkExtent2D target) {
    if (!uploaded) return false;
    return record_draw(cmd, image_set, width, height, target);
}

}  // namespace korvo::render::vk
