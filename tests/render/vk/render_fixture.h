// A 640 x 480 read-back target with a renderer on the software device, and
// small display lists built by hand. Pixels read back as RGBA8 with R in the
// lowest byte.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "engine/pvr/display_list.h"
#include "gpu_fixture.h"
#include "render/vk/offscreen_target.h"
#include "render/vk/pvr_renderer.h"

namespace korvo::render::vk::test {

// Words of the strips the tests draw.
constexpr uint32_t kPcwTexture = 0x8;
constexpr uint32_t kPcwOffset = 0x4;
constexpr uint32_t kPcwShadow = 0x80;
constexpr uint32_t kIspGreaterEqual = 6u << 29;
constexpr uint32_t kIspAlways = 7u << 29;
constexpr uint32_t kIspNoDepthWrite = 1u << 26;
constexpr uint32_t kTspNoFog = 2u << 22;
constexpr uint32_t kTspUseAlpha = 1u << 20;
constexpr uint32_t kTspIgnoreTextureAlpha = 1u << 19;
constexpr uint32_t kTspOneZero = 1u << 29;  // source ONE, destination ZERO

inline uint32_t blend_words(uint32_t source, uint32_t destination) {
    return source << 29 | destination << 26;
}

inline uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) {
    return r | g << 8 | b << 16 | a << 24;
}

inline uint32_t channel(uint32_t pixel, int i) {
    return (pixel >> (8 * i)) & 0xFF;
}

// A float colour channel as an 8-bit unorm attachment stores it.
inline uint32_t to_unorm(float v) {
    return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

inline bool near(uint32_t got, uint32_t want, int tolerance) {
    for (int i = 0; i < 4; ++i) {
        if (std::abs(static_cast<int>(channel(got, i)) - static_cast<int>(channel(want, i))) > tolerance) return false;
    }
    return true;
}

struct Scene {
    pvr::DisplayList list;

    pvr::Polygon& strip(uint32_t which, std::initializer_list<pvr::Vertex> vertices, uint32_t pcw, uint32_t isp,
                        uint32_t tsp, uint32_t tcw = 0) {
        pvr::Polygon p{};
        p.first_vertex = static_cast<uint32_t>(list.vertices.size());
        p.vertex_count = static_cast<uint32_t>(vertices.size());
        p.pcw = pcw;
        p.isp = isp;
        p.tsp = tsp;
        p.tcw = tcw;
        p.tsp2 = 0xFFFFFFFF;
        p.tcw2 = 0xFFFFFFFF;
        p.clip_x_max = 640;
        p.clip_y_max = 480;
        list.vertices.insert(list.vertices.end(), vertices);
        list.lists[which].push_back(p);
        return list.lists[which].back();
    }

    // An axis-aligned rectangle as a strip of four, u and v over 0..1.
    pvr::Polygon& quad(uint32_t which, float x0, float y0, float x1, float y1, float z, uint32_t argb, uint32_t pcw,
                       uint32_t isp, uint32_t tsp, uint32_t tcw = 0, uint32_t offset = 0) {
        return strip(which,
                     {{x0, y0, z, 0, 0, argb, offset},
                      {x1, y0, z, 1, 0, argb, offset},
                      {x0, y1, z, 0, 1, argb, offset},
                      {x1, y1, z, 1, 1, argb, offset}},
                     pcw, isp, tsp, tcw);
    }

    // A modifier-volume triangle.
    void volume_triangle(float x0, float y0, float x1, float y1, float x2, float y2, float z, uint32_t isp,
                         uint32_t volume, uint8_t flag = 1, uint8_t translucent = 0) {
        pvr::ModifierVolumeTriangle t{};
        t.x[0] = x0, t.x[1] = x1, t.x[2] = x2;
        t.y[0] = y0, t.y[1] = y1, t.y[2] = y2;
        t.z[0] = t.z[1] = t.z[2] = z;
        t.isp = isp;
        t.volume = volume;
        t.volume_flag = flag;
        t.translucent = translucent;
        list.modifier_volumes.push_back(t);
    }
};

class RenderTest : public GpuTest {
protected:
    static constexpr uint32_t kWidth = 640;
    static constexpr uint32_t kHeight = 480;

    void SetUp() override {
        GpuTest::SetUp();
        if (HasFatalFailure()) return;
        vram.assign(0x800000, 0);
        palette_ram.assign(1024, 0);
        target.mode = OffscreenTarget::kReadback;
        ASSERT_TRUE(target.create(context, kWidth * scale, kHeight * scale)) << target.error;
        ASSERT_TRUE(renderer.create(context, target.render_pass)) << renderer.error;
        renderer.attach_vram(vram.data(), vram.size(), palette_ram.data(), 3);
    }

    // Renders one frame and returns its pixels (empty on failure). The
    // software device may take more than the target's one-second wait to
    // compile a frame's shader variants under load; such a frame stays
    // pending and is waited for again.
    std::vector<uint32_t> render(const pvr::DisplayList& list, const FrameParams& params = {}) {
        renderer.textures.begin_frame();
        bool rendered = target.render(renderer, list, params);
        for (int tries = 0; !rendered && target.pending && tries < 60; ++tries) {
            rendered = target.render(renderer, list, params);
        }
        if (!rendered) {
            ADD_FAILURE() << target.error;
            return {};
        }
        const uint32_t* pixels = target.read_pixels();
        for (int tries = 0; !pixels && target.pending && tries < 60; ++tries) pixels = target.read_pixels();
        if (!pixels) {
            ADD_FAILURE() << target.error;
            return {};
        }
        return std::vector<uint32_t>(pixels, pixels + size_t{target.width} * target.height);
    }

    uint32_t scale = 1;
    std::vector<uint8_t> vram;
    std::vector<uint32_t> palette_ram;
    PvrRenderer renderer;
    OffscreenTarget target;
};

}  // namespace korvo::render::vk::test
