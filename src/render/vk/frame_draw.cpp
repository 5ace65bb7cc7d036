// The per-frame half of the renderer: texture look-ups before the render
// pass, then the frame's strips and modifier volumes inside it.

#include <cstdlib>
#include <cstring>

#include "render/vk/pvr_renderer.h"

namespace korvo::render::vk {

namespace {

// Takes the lowest byte first, so 0xFF000080 gives red 128/255, green and blue 0, alpha 1.
void colour_to_floats(uint32_t rgba, float* out) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<float>((rgba >> (8 * i)) & 0xFF) / 255.0f;
}

// Fills the ring's next buffer from its float array and binds it; false when
// the buffer cannot be made.
bool upload_ring(const Context& context, VertexRing& ring, VkCommandBuffer cmd) {
    // Stepping on before writing leaves the buffers of the last three uploads untouched for
    // commands that may still read them. Callers find the buffer just bound through ring.index.
    ring.index = (ring.index + 1) % 4;
    HostBuffer& buffer = ring.buffers[ring.index];
    const size_t bytes = ring.floats.size() * sizeof(float);
    if (!buffer.create(context, bytes, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT) || !buffer.buffer) return false;
    buffer.write(ring.floats.data(), bytes, 0);
    const VkDeviceSize offset = 0;
    vkCmdBindVertexBuffers(cmd, 0, 1, &buffer.buffer, &offset);
    return true;
}


}  // namespace

// Runs before the render pass because texture look-ups get the command buffer and copies may not
// be recorded inside a pass. It fills frame_textures and default_set, which draw() reads, so both
// must be given the same list.
void PvrRenderer::prepare(VkCommandBuffer cmd, const pvr::DisplayList& list) {
    frame_textures.clear();
    default_set = textures.default_set(cmd);
    wanted_textures.clear();
    for (const std::vector<pvr::Polygon>& polygons : list.lists) {
        for (const pvr::Polygon& p : polygons) {
            if (!(p.pcw & 0x8)) continue;
            const uint64_t key = texture_binding_key(p.tcw, p.tsp);
            auto [it, inserted] = wanted_textures.try_emplace(key, TextureWant{p.tcw, p.tsp, false});
            // One binding can serve several strips, and a single one with coordinates outside the
            // unit range makes it wrap. Look-ups therefore wait for the second loop, when every
            // strip has had its say, and happen once per key.
            if (!it->second.wrap && list.uv_outside_unit(p)) it->second.wrap = true;
        }
    }
    for (const auto& [key, want] : wanted_textures) {
        frame_textures[key] = textures.lookup(cmd, want.tcw, want.tsp, want.wrap);
    }
}

// Must run inside the render pass, after prepare(), with the scissor already covering the full
// extent. It uploads the vertices once, then walks the sorted items, recording state only where it
// changes, with the modifier volumes placed just ahead of the first translucent strip.
void PvrRenderer::draw(VkCommandBuffer cmd, const pvr::DisplayList& list, const FrameParams& params,
                       VkExtent2D extent) {
    draws = 0;
    vertices = 0;
    textured_draws = 0;
    translucent_draws = 0;
    punch_through_draws = 0;
    if (list.vertices.empty() || !context) return;

    bool table_fog = false;
    for (const std::vector<pvr::Polygon>& polygons : list.lists) {
        for (const pvr::Polygon& p : polygons) {
            const uint32_t control = (p.tsp >> 22) & 3;
            // Fog factors are worked out only if some strip has control 0 or 3; otherwise each
            // vertex gets 0.
            if (control == 0 || control == 3) table_fog = true;
        }
    }

    std::vector<float>& floats = vertex_ring.floats;
    // The whole vertex array is converted in list order, so a strip's first_vertex can be used
    // unchanged as the draw's first vertex.
    floats.resize(list.vertices.size() * kVertexFloats);
    float* out = floats.data();
    for (const pvr::Vertex& v : list.vertices) {
        convert_vertex(v, table_fog ? params.fog.factor(v.z) : 0.0f, out);
        out += kVertexFloats;
    }
    if (!upload_ring(*context, vertex_ring, cmd)) return;
    const VkBuffer polygon_vertices = vertex_ring.buffers[vertex_ring.index].buffer;

    PushBlock push{};
    // Position * scale + offset takes the visible area to -1..1. With x = 0 and width = 640 the
    // scale is 0.003125 and the offset -1, so 0 maps to -1, 320 to 0 and 640 to 1.
    push.scale[0] = 2.0f / params.width;
    push.scale[1] = 2.0f / params.height;
    push.offset[0] = -1.0f - 2.0f * params.x / params.width;
    push.offset[1] = -1.0f - 2.0f * params.y / params.height;
    colour_to_floats(params.fog.colour_vertex, push.fog_vertex_colour);
    colour_to_floats(params.fog.colour_ram, push.fog_table_colour);
    const bool no_fog = std::getenv("KORVO_NO_FOG") != nullptr;

    build_draw_order(list, items);

    modifier_volume_triangles = 0;
    const bool no_tile_clip = std::getenv("KORVO_NO_TILE_CLIP") != nullptr;
    const float sx = static_cast<float>(extent.width) / params.width;
    const float sy = static_cast<float>(extent.height) / params.height;
    const VkRect2D whole{{0, 0}, extent};
    VkRect2D scissor = whole;  // the target set it before the call
    const auto set_scissor = [&](const VkRect2D& r) {
        if (std::memcmp(&r, &scissor, sizeof r) == 0) return;
        scissor = r;
        vkCmdSetScissor(cmd, 0, 1, &scissor);
    };

    // Push constants and the descriptor set stay bound across pipelines of
    // one layout: they are recorded only when they change.
    VkPipeline bound = VK_NULL_HANDLE;
    VkDescriptorSet bound_set = VK_NULL_HANDLE;
    PushBlock pushed{};
    bool push_valid = false;
    bool volumes_done = false;
    for (const DrawItem& item : items) {
        const pvr::Polygon& p = *item.polygon;
        // Volumes must cover the opaque and punch-through strips but not the translucent ones, and
        // the draw order makes this the boundary between them. The last strip may have narrowed
        // the scissor, so it is widened first.
        if (item.translucent && !volumes_done) {
            set_scissor(whole);
            draw_modifier_volumes(cmd, list, params, polygon_vertices);
            volumes_done = true;
            // The volume pass binds its own pipelines and pushes its own constants, so what was
            // remembered about both no longer holds. It leaves the descriptor set alone, hence
            // bound_set is kept.
            bound = VK_NULL_HANDLE;
            push_valid = false;
        }
        VkPipeline made = pipeline(pipeline_key(item, params.autosort, modifier_volumes_supported));
        // A strip whose pipeline is not available is skipped and not counted; the rest of the
        // frame goes on.
        if (!made) continue;
        if (made != bound) {
            vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, made);
            bound = made;
        }

        int32_t flags = 0;
        VkDescriptorSet set = VK_NULL_HANDLE;
        if (p.pcw & 0x8) {
            auto it = frame_textures.find(texture_binding_key(p.tcw, p.tsp));
            if (it != frame_textures.end()) set = it->second;
        }
        // Bits 0-1 carry the shading mode, 0x4 says a texture is present and 0x8 copies tsp bit
        // 19. A strip whose texture was not found is drawn as untextured with the default set
        // bound.
        if (set) {
            flags = static_cast<int32_t>(((p.tsp >> 6) & 3) | 0x4 | ((p.tsp & (1u << 19)) ? 0x8 : 0));
            ++textured_draws;
        } else {
            set = default_set;
        }
        if (set && set != bound_set) {
            vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_layout, 0, 1, &set, 0, nullptr);
            bound_set = set;
        }
        if ((p.pcw & 0xC) == 0xC) flags |= 0x10;
        if (item.punch_through) {
            flags |= 0x20;
            ++punch_through_draws;
        }
        if (p.tsp & (1u << 20)) flags |= 0x40;

        // push lives across iterations, so the previous strip's clip rectangle has to be wiped.
        // Leftovers would also make equal constants look different and be pushed again.
        push.clip[0] = push.clip[1] = push.clip[2] = push.clip[3] = 0.0f;
        if (no_tile_clip) {
            set_scissor(whole);
        } else {
            const ScissorRect r = tile_clip_rect(p, params.x, params.y, sx, sy, extent.width, extent.height);
            // Mode 2 keeps what lies inside the rectangle, which the scissor can do by itself.
            // Mode 3 leaves the scissor open and hands the rectangle to the shaders with flag
            // 0x200, as edges instead of sizes: left 64 and width 64 become 64 and 128.
            if (p.user_clip == 2) {
                set_scissor(VkRect2D{{r.left, r.top}, {r.width, r.height}});
            } else if (p.user_clip == 3) {
                set_scissor(whole);
                flags |= 0x200;
                push.clip[0] = static_cast<float>(r.left);
                push.clip[1] = static_cast<float>(r.top);
                push.clip[2] = static_cast<float>(r.left + static_cast<int32_t>(r.width));
                push.clip[3] = static_cast<float>(r.top + static_cast<int32_t>(r.height));
            } else {
                set_scissor(whole);
            }
        }

        // The strip's fog control goes into bits 7-8. With fog switched off, every strip gets
        // 0x100, which is control value 2.
        flags |= no_fog ? 0x100 : static_cast<int32_t>(((p.tsp >> 22) & 3) << 7);
        if (item.translucent) ++translucent_draws;
        push.flags = flags;
        push.alpha_ref = params.alpha_ref;
        if (!push_valid || std::memcmp(&push, &pushed, sizeof push) != 0) {
            vkCmdPushConstants(cmd, pipeline_layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                               sizeof push, &push);
            pushed = push;
            push_valid = true;
        }
        vkCmdDraw(cmd, p.vertex_count, 1, p.first_vertex, 0);
        ++draws;
        vertices += p.vertex_count;
    }
    set_scissor(whole);
    // Without translucent strips the loop never reached the volumes, so they are applied to the
    // finished opaque picture here.
    if (!volumes_done) draw_modifier_volumes(cmd, list, params, polygon_vertices);
}

// Works in numbered passes: 0 and 1 draw one volume's triangles, 2 and 3 close a group of volumes,
// and 4 covers the visible area once at the end. Expects a full scissor, and leaves pipeline and
// push constants changed for the caller.
void PvrRenderer::draw_modifier_volumes(VkCommandBuffer cmd, const pvr::DisplayList& list, const FrameParams& params,
                                        VkBuffer polygon_vertices) {
    if (!modifier_volumes_supported || list.modifier_volumes.empty() || std::getenv("KORVO_NO_MODVOL")) return;
    volume_triangles.clear();
    for (const pvr::ModifierVolumeTriangle& t : list.modifier_volumes) {
        if (t.translucent == 0) volume_triangles.push_back(t);
    }
    if (volume_triangles.empty()) return;

    std::vector<float>& floats = volume_vertex_ring.floats;
    floats.clear();
    for (const pvr::ModifierVolumeTriangle& t : volume_triangles) {
        for (int i = 0; i < 3; ++i) floats.insert(floats.end(), {t.x[i], t.y[i], t.z[i]});
    }
    const float x = params.x, y = params.y, w = params.width, h = params.height;
    // Two triangles spanning the visible area follow the volume triangles in the same buffer, for
    // the final pass.
    floats.insert(floats.end(), {x, y, 1.0f, x + w, y, 1.0f, x, y + h, 1.0f,  //
                                 x + w, y, 1.0f, x + w, y + h, 1.0f, x, y + h, 1.0f});
    // A failed upload returns before anything is bound, so the polygon vertices are still in place
    // for the caller.
    if (!upload_ring(*context, volume_vertex_ring, cmd)) return;

    PushBlock push{};
    push.scale[0] = 2.0f / params.width;
    push.scale[1] = 2.0f / params.height;
    push.offset[0] = -1.0f - 2.0f * params.x / params.width;
    push.offset[1] = -1.0f - 2.0f * params.y / params.height;
    // This field carries the shadow strength here: a shadow_scale of 0.25 is pushed as 0.75.
    push.alpha_ref = 1.0f - params.shadow_scale;
    vkCmdPushConstants(cmd, pipeline_layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof push,
                       &push);

    VkPipeline bound = VK_NULL_HANDLE;
    const auto run = [&](uint32_t pass, uint32_t cull, uint32_t first, uint32_t count) {
        VkPipeline made = volume_pipeline(pass, cull);
        if (!made || count == 0) return;
        if (made != bound) {
            vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, made);
            bound = made;
        }
        vkCmdDraw(cmd, count * 3, 1, first * 3, 0);
    };

    const uint32_t total = static_cast<uint32_t>(volume_triangles.size());
    bool open = false;
    uint32_t open_first = 0;
    // Neighbouring triangles with the same volume number form one run, whose mode and cull come
    // from its first triangle. Runs collect in an open group until one with mode 1 or 2 closes it.
    // For runs 0-2, 2-5 and 5-7 with modes 0, 0 and 1, the closing pass 2 draws triangles 0 to 7
    // again.
    for (uint32_t start = 0; start < total;) {
        uint32_t end = start + 1;
        while (end < total && volume_triangles[end].volume == volume_triangles[start].volume) ++end;
        const pvr::ModifierVolumeTriangle& first = volume_triangles[start];
        const uint32_t mode = first.isp >> 29;
        const uint32_t cull = (first.isp >> 27) & 3;
        if (!open) {
            open = true;
            open_first = start;
        }
        run(mode != 0 && first.volume_flag == 0 ? 1 : 0, cull, start, end - start);
        if (mode == 1 || mode == 2) {
            run(mode == 1 ? 2 : 3, cull, open_first, end - open_first);
            open = false;
        }
        start = end;
    }
    // The covering pair starts right behind the volumes: with 10 triangles it is six vertices from
    // vertex 30.
    run(4, 0, total, 2);

    modifier_volume_triangles = total;
    const VkDeviceSize offset = 0;
    // upload_ring() put the volume buffer on binding 0. Translucent strips drawn next index the
    // polygon vertices, so these are bound again.
    vkCmdBindVertexBuffers(cmd, 0, 1, &polygon_vertices, &offset);
}

}  // namespace korvo::render::vk
