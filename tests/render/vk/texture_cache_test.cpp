// The texture cache on the software device: entries, wrap variants,
// invalidation and retirement, failed decodes, mipmaps, descriptor-pool
// exhaustion with trimming, and uploads past the frame's staging buffer.

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/pvr/texture.h"
#include "render_fixture.h"

namespace korvo::render::vk {
namespace {

using namespace test;

constexpr uint32_t kTspSize8 = 0x0;
constexpr uint32_t kTspSize16 = 0x9;
constexpr uint32_t kTspSize1024 = 0x3F;
constexpr uint32_t kTspDecal = kTspOneZero | kTspNoFog;

// Fills `bytes` bytes at `address` with one RGB565 texel value.
void fill565(std::vector<uint8_t>& vram, uint32_t address, uint32_t bytes, uint16_t texel) {
    for (uint32_t i = 0; i + 1 < bytes; i += 2) {
        vram[address + i] = static_cast<uint8_t>(texel);
        vram[address + i + 1] = static_cast<uint8_t>(texel >> 8);
    }
}

uint32_t scan_order565(uint32_t address) {
    return pvr::kTex565 << 27 | 1u << 26 | address >> 3;
}

constexpr uint16_t kRed565 = 0xF800;
constexpr uint16_t kGreen565 = 0x07E0;
constexpr uint16_t kBlue565 = 0x001F;

using TextureCacheTest = RenderTest;

TEST_F(TextureCacheTest, WrapGivesASecondEntryWithItsOwnSampler) {
    const uint32_t tcw = scan_order565(0x1000);
    fill565(vram, 0x1000, 512, kRed565);
    Scene inside;
    inside.quad(pvr::kListOpaque, 0, 0, 64, 64, 1, 0xFFFFFFFF, kPcwTexture, kIspGreaterEqual, kTspDecal | kTspSize16, tcw);
    render(inside.list);
    Scene outside;
    pvr::Polygon& p = outside.quad(pvr::kListOpaque, 0, 0, 64, 64, 1, 0xFFFFFFFF, kPcwTexture, kIspGreaterEqual,
                                   kTspDecal | kTspSize16, tcw);
    outside.list.vertices[p.first_vertex + 3].u = 2.0f;
    const std::vector<uint32_t> pixels = render(outside.list);
    TextureCache& cache = renderer.textures;
    ASSERT_EQ(cache.entries.size(), 2u);
    const auto& a = cache.entries.at(cache.key_of(tcw, kTspDecal | kTspSize16, false));
    const auto& b = cache.entries.at(cache.key_of(tcw, kTspDecal | kTspSize16, true));
    EXPECT_NE(a.sampler, b.sampler);
    EXPECT_EQ(cache.decoded, 2u);
    EXPECT_EQ(pixels[10 * kWidth + 10], rgba(255, 0, 0));
}

TEST_F(TextureCacheTest, RewrittenMemoryIsDecodedAgainAndTheOldEntryRetiresForFiveFrames) {
    const uint32_t tcw = scan_order565(0x1000);
    fill565(vram, 0x1000, 512, kRed565);
    Scene scene;
    scene.quad(pvr::kListOpaque, 0, 0, 64, 64, 1, 0xFFFFFFFF, kPcwTexture, kIspGreaterEqual, kTspDecal | kTspSize16, tcw);
    EXPECT_EQ(render(scene.list)[10 * kWidth + 10], rgba(255, 0, 0));
    EXPECT_EQ(render(scene.list)[10 * kWidth + 10], rgba(255, 0, 0));
    TextureCache& cache = renderer.textures;
    EXPECT_EQ(cache.decoded, 1u);
    EXPECT_EQ(cache.hits, 1u);

    EXPECT_EQ(cache.invalidate(0x1100, 0x1100, false), 0u);  // empty range
    EXPECT_EQ(cache.invalidate(0x1200, 0x1300, false), 0u);  // past the texture's 512 bytes
    fill565(vram, 0x1000, 512, kBlue565);
    const uint64_t frame = cache.frame;
    EXPECT_EQ(cache.invalidate(0x11FF, 0x1200, false), 1u);
    EXPECT_EQ(cache.invalidated, 1u);
    ASSERT_EQ(cache.retired.size(), 1u);
    EXPECT_EQ(cache.retired[0].first, frame);

    EXPECT_EQ(render(scene.list)[10 * kWidth + 10], rgba(0, 0, 255));
    EXPECT_EQ(cache.decoded, 2u);
    // Destroyed at the frame start that makes the counter F + 5.
    while (cache.frame < frame + 4) {
        cache.begin_frame();
        EXPECT_EQ(cache.retired.size(), 1u) << cache.frame;
    }
    cache.begin_frame();
    EXPECT_EQ(cache.frame, frame + 5);
    EXPECT_TRUE(cache.retired.empty());
}

TEST_F(TextureCacheTest, TextureWordsPastVideoMemoryDrawUntexturedAndAreNotRetried) {
    const uint32_t tcw = scan_order565(0x7FFF00);  // 512 bytes from 256 below the end
    Scene scene;
    scene.quad(pvr::kListOpaque, 0, 0, 64, 64, 1, 0xFF336699, kPcwTexture, kIspGreaterEqual, kTspDecal | kTspSize16, tcw);
    std::vector<uint32_t> pixels = render(scene.list);
    EXPECT_EQ(pixels[10 * kWidth + 10], rgba(0x33, 0x66, 0x99));
    TextureCache& cache = renderer.textures;
    EXPECT_EQ(cache.failed, 1u);
    EXPECT_EQ(renderer.textured_draws, 0u);
    pixels = render(scene.list);
    EXPECT_EQ(cache.failed, 1u);
    EXPECT_EQ(cache.hits, 1u);
    EXPECT_EQ(pixels[10 * kWidth + 10], rgba(0x33, 0x66, 0x99));
}

// A mipmapped RGB565 texture of 16 x 16 whose 8 x 8 level (and below) is
// red and whose top level is blue.
uint32_t mipmapped16(std::vector<uint8_t>& vram, uint32_t address) {
    pvr::TextureInfo info;
    const uint32_t tcw = pvr::kTex565 << 27 | 1u << 31 | address >> 3;
    pvr::TextureInfo::from_words(tcw, kTspSize16, info);
    fill565(vram, address, info.level_offset(), kRed565);
    fill565(vram, address + info.level_offset(), 512, kBlue565);
    return tcw;
}

TEST_F(TextureCacheTest, MipmappedTexturesGetTheirLevels) {
    if (std::getenv("KORVO_NO_MIPMAPS")) GTEST_SKIP();
    const uint32_t tcw = mipmapped16(vram, 0x4000);
    Scene scene;
    // Drawn at its size it shows the top level, at half its size the next.
    scene.quad(pvr::kListOpaque, 0, 0, 16, 16, 1, 0xFFFFFFFF, kPcwTexture, kIspGreaterEqual, kTspDecal | kTspSize16, tcw);
    scene.quad(pvr::kListOpaque, 100, 0, 108, 8, 1, 0xFFFFFFFF, kPcwTexture, kIspGreaterEqual, kTspDecal | kTspSize16,
               tcw);
    const std::vector<uint32_t> pixels = render(scene.list);
    EXPECT_EQ(pixels[8 * kWidth + 8], rgba(0, 0, 255));
    EXPECT_EQ(pixels[4 * kWidth + 104], rgba(255, 0, 0));
}

TEST_F(TextureCacheTest, WithoutMipmapsOnlyTheTopLevelIsMade) {
    // Read when the cache is set up: make a cache of our own.
    setenv("KORVO_NO_MIPMAPS", "1", 1);
    PvrRenderer plain;
    ASSERT_TRUE(plain.create(context, target.render_pass)) << plain.error;
    plain.attach_vram(vram.data(), vram.size(), palette_ram.data(), 3);
    unsetenv("KORVO_NO_MIPMAPS");
    const uint32_t tcw = mipmapped16(vram, 0x4000);
    Scene scene;
    scene.quad(pvr::kListOpaque, 100, 0, 108, 8, 1, 0xFFFFFFFF, kPcwTexture, kIspGreaterEqual, kTspDecal | kTspSize16,
               tcw);
    plain.textures.begin_frame();
    ASSERT_TRUE(target.render(plain, scene.list, {}));
    const uint32_t* pixels = target.read_pixels();
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels[4 * kWidth + 104], rgba(0, 0, 255));
}

TEST_F(TextureCacheTest, AnExhaustedDescriptorPoolFallsBackToWhiteAndCountsIt) {
    // 2,100 distinct 8 x 8 textures in one frame: the pool holds 2,048 sets,
    // one of them the white texture's.
    constexpr uint32_t kTextures = 2100;
    Scene scene;
    for (uint32_t i = 0; i < kTextures; ++i) {
        const uint32_t address = 0x10000 + i * 128;
        fill565(vram, address, 128, kGreen565);
        const float x = static_cast<float>(i % 60) * 10, y = static_cast<float>(i / 60) * 10;
        scene.quad(pvr::kListOpaque, x, y, x + 8, y + 8, 1, 0xFF804020, kPcwTexture, kIspGreaterEqual,
                   kTspDecal | kTspSize8, scan_order565(address));
    }
    const std::vector<uint32_t> pixels = render(scene.list);
    TextureCache& cache = renderer.textures;
    EXPECT_EQ(cache.decoded, TextureCache::kMaxSets - 1);
    EXPECT_EQ(cache.failed, kTextures - (TextureCache::kMaxSets - 1));
    EXPECT_EQ(cache.error, "the descriptor pool is exhausted");
    EXPECT_EQ(renderer.textured_draws, TextureCache::kMaxSets - 1);
    EXPECT_EQ(renderer.draws, kTextures);
    // Every strip is drawn: the textured ones green, the rest untextured.
    uint32_t green = 0, plain = 0;
    for (uint32_t i = 0; i < kTextures; ++i) {
        const uint32_t p = pixels[((i / 60) * 10 + 4) * kWidth + (i % 60) * 10 + 4];
        green += p == rgba(0, 255, 0);
        plain += p == rgba(0x80, 0x40, 0x20);
    }
    EXPECT_EQ(green, TextureCache::kMaxSets - 1);
    EXPECT_EQ(plain, kTextures - green);

    // Unused for two frame starts, they are trimmed to 1,024 entries, and
    // the freed sets serve new textures again.
    cache.begin_frame();
    EXPECT_EQ(cache.entries.size(), kTextures);
    cache.begin_frame();
    EXPECT_EQ(cache.entries.size(), 1024u);
    EXPECT_EQ(cache.trimmed, kTextures - 1024);
    fill565(vram, 0x1000, 512, kRed565);
    Scene one;
    one.quad(pvr::kListOpaque, 0, 0, 64, 64, 1, 0xFFFFFFFF, kPcwTexture, kIspGreaterEqual, kTspDecal | kTspSize16,
             scan_order565(0x1000));
    EXPECT_EQ(render(one.list)[10 * kWidth + 10], rgba(255, 0, 0));
}

TEST_F(TextureCacheTest, UploadsPastTheStagingBufferGetTheirOwn) {
    // Two 1024 x 1024 textures: 4 MiB of texels each, more than the frame's
    // 8 MiB with the white texel before them.
    fill565(vram, 0x100000, 0x200000, kRed565);
    fill565(vram, 0x300000, 0x200000, kBlue565);
    Scene scene;
    scene.quad(pvr::kListOpaque, 0, 0, 100, 100, 1, 0xFFFFFFFF, kPcwTexture, kIspGreaterEqual, kTspDecal | kTspSize1024,
               scan_order565(0x100000));
    scene.quad(pvr::kListOpaque, 200, 0, 300, 100, 1, 0xFFFFFFFF, kPcwTexture, kIspGreaterEqual,
               kTspDecal | kTspSize1024, scan_order565(0x300000));
    const std::vector<uint32_t> pixels = render(scene.list);
    EXPECT_EQ(pixels[50 * kWidth + 50], rgba(255, 0, 0));
    EXPECT_EQ(pixels[50 * kWidth + 250], rgba(0, 0, 255));
    TextureCache& cache = renderer.textures;
    EXPECT_EQ(cache.decoded, 2u);
    int own = 0;
    for (const auto& [key, entry] : cache.entries) own += entry.staging.capacity == 4u * 1024 * 1024;
    EXPECT_EQ(own, 1);
}

TEST_F(TextureCacheTest, APaletteChangeMakesNewEntriesForTheTexturesThatReadIt) {
    // An 8 x 8 4-bit texture of index 1 in palette bank 0.
    for (uint32_t i = 0; i < 32; ++i) vram[0x1000 + i] = 0x11;
    palette_ram[1] = 0xFFFF0000;
    renderer.attach_vram(vram.data(), vram.size(), palette_ram.data(), 3);
    const uint32_t tcw = pvr::kTexPal4 << 27 | 0x1000 >> 3;
    Scene scene;
    scene.quad(pvr::kListOpaque, 0, 0, 64, 64, 1, 0xFFFFFFFF, kPcwTexture, kIspGreaterEqual, kTspDecal | kTspSize8, tcw);
    EXPECT_EQ(render(scene.list)[10 * kWidth + 10], rgba(255, 0, 0));
    TextureCache& cache = renderer.textures;
    EXPECT_FALSE(cache.update_palette(palette_ram.data(), 3));
    EXPECT_FALSE(cache.update_palette(nullptr, 3));
    palette_ram[100] = 0xFF00FF00;  // another bank: same key
    EXPECT_TRUE(cache.update_palette(palette_ram.data(), 3));
    render(scene.list);
    EXPECT_EQ(cache.decoded, 1u);
    palette_ram[1] = 0xFF0000FF;
    EXPECT_TRUE(cache.update_palette(palette_ram.data(), 3));
    EXPECT_EQ(render(scene.list)[10 * kWidth + 10], rgba(0, 0, 255));
    EXPECT_EQ(cache.decoded, 2u);
    EXPECT_EQ(cache.entries.size(), 2u);
}

}  // namespace
}  // namespace korvo::render::vk
