// The texture cache on the software device: entries, wrap variants,
// invalidation and retirement, failed decodes, mipmaps, descriptor-pool
// exhaustion with trimming, and uploads past the frame's staging buffer.

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/pvr/texture.h"
#include "render/png/png.h"
#include "render/texture_pack.h"
#include "render_fixture.h"
#include "temp_folder.h"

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
    ASSERT_TRUE(submit_frame(target, plain, scene.list, {}));
    const uint32_t* pixels = frame_pixels(target);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels[4 * kWidth + 104], rgba(0, 0, 255));
}

TEST_F(TextureCacheTest, MipLevelsAreWrittenToTheFolderTheSwitchNames) {
    korvo::test::TempFolder folder;
    setenv("KORVO_DUMP_MIPS", folder.path().c_str(), 1);
    PvrRenderer dumping;
    ASSERT_TRUE(dumping.create(context, target.render_pass)) << dumping.error;
    unsetenv("KORVO_DUMP_MIPS");
    dumping.attach_vram(vram.data(), vram.size(), palette_ram.data(), 3);
    const uint32_t tcw = mipmapped16(vram, 0x4000);
    Scene scene;
    scene.quad(pvr::kListOpaque, 0, 0, 16, 16, 1, 0xFFFFFFFF, kPcwTexture, kIspGreaterEqual, kTspDecal | kTspSize16, tcw);
    dumping.textures.begin_frame();
    ASSERT_TRUE(submit_frame(target, dumping, scene.list, {}));
    ASSERT_NE(frame_pixels(target), nullptr);
    png::Image level;
    std::string error;
    ASSERT_TRUE(png::read_file(folder / "004000_l0_16.png", level, &error)) << error;
    EXPECT_EQ(level.width, 16u);
    EXPECT_EQ(level.rgba[0], rgba(0, 0, 255));
    ASSERT_TRUE(png::read_file(folder / "004000_l1_8.png", level, &error)) << error;
    EXPECT_EQ(level.width, 8u);
    EXPECT_EQ(level.rgba[0], rgba(255, 0, 0));
}

TEST_F(TextureCacheTest, SlowDecodesAreReportedPastTheSwitchsMilliseconds) {
    setenv("KORVO_TEX_SLOW", "0", 1);  // read once, at the first decode
    fill565(vram, 0x1000, 512, kRed565);
    Scene scene;
    scene.quad(pvr::kListOpaque, 0, 0, 64, 64, 1, 0xFFFFFFFF, kPcwTexture, kIspGreaterEqual, kTspDecal | kTspSize16,
               scan_order565(0x1000));
    ::testing::internal::CaptureStderr();
    render(scene.list);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    unsetenv("KORVO_TEX_SLOW");
    EXPECT_EQ(printed.rfind("texture decode ", 0), 0u) << printed;
    EXPECT_NE(printed.find(" ms: "), std::string::npos) << printed;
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

// A row of 64 x 64 quads, one per texture, in vertex colour 0x804020.
Scene row_of(const std::vector<uint32_t>& tcws, uint32_t tsp) {
    Scene scene;
    for (size_t i = 0; i < tcws.size(); ++i) {
        const float x = static_cast<float>(i) * 70;
        scene.quad(pvr::kListOpaque, x, 0, x + 64, 64, 1, 0xFF804020, kPcwTexture, kIspGreaterEqual, tsp, tcws[i]);
    }
    return scene;
}

// How many quads of such a row show their green texture.
size_t green_quads(const std::vector<uint32_t>& pixels, size_t quads) {
    size_t green = 0;
    for (size_t i = 0; i < quads && !pixels.empty(); ++i) green += pixels[32 * 640 + i * 70 + 32] == rgba(0, 255, 0);
    return green;
}

TEST_F(TextureCacheTest, TheByteBudgetEvictsTheLeastRecentlyUsedAndSkipsWhatAFrameCannotHold) {
    constexpr uint32_t kTsp = kTspDecal | 0x24;  // 128 x 128
    std::vector<uint32_t> tcw;
    for (uint32_t i = 0; i < 6; ++i) {
        fill565(vram, 0x10000 + i * 0x8000, 0x8000, kGreen565);
        tcw.push_back(scan_order565(0x10000 + i * 0x8000));
    }
    TextureCache& cache = renderer.textures;
    ASSERT_EQ(green_quads(render(row_of({tcw[0]}, kTsp).list), 1), 1u);
    const uint64_t one = cache.entries.at(cache.key_of(tcw[0], kTsp, false)).bytes;
    ASSERT_GE(one, 128u * 128 * 4);
    cache.byte_budget = cache.bytes_held + 2 * one + one / 2;  // the white texel, the first texture and two more

    // Four new textures: the first, used in the frame before, stays, and
    // only two of them fit; the others are drawn untextured.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(green_quads(render(row_of({tcw[1], tcw[2], tcw[3], tcw[4]}, kTsp).list), 4), 2u);
    EXPECT_EQ(cache.over_budget, 2u);
    EXPECT_EQ(cache.evicted, 0u);
    EXPECT_LE(cache.bytes_held, cache.byte_budget);
    EXPECT_TRUE(cache.entries.count(cache.key_of(tcw[0], kTsp, false)));
    render(row_of({tcw[0]}, kTsp).list);  // the first again: now the most recently used
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed.rfind("texture cache: a frame needed more than the ", 0), 0u) << printed;
    EXPECT_NE(printed.find(" MiB its textures may hold: 2 drawn without their image (later frames are only counted)\n"),
              std::string::npos)
        << printed;

    // A frame later a new texture takes the place of the least recently
    // used, one of the second frame's.
    render(Scene{}.list);
    EXPECT_EQ(green_quads(render(row_of({tcw[5]}, kTsp).list), 1), 1u);
    EXPECT_EQ(cache.evicted, 1u);
    EXPECT_TRUE(cache.entries.count(cache.key_of(tcw[0], kTsp, false)));
    size_t second_frame_kept = 0;
    for (int i = 1; i <= 4; ++i) second_frame_kept += cache.entries.count(cache.key_of(tcw[i], kTsp, false));
    EXPECT_EQ(second_frame_kept, 1u);
    EXPECT_LE(cache.bytes_held, cache.byte_budget);
    EXPECT_EQ(cache.over_budget, 2u);
}

// The garbage frame of large textures: each past the frame's staging buffer
// holds a buffer of its own as large as its image. Within a budget of 20 MiB
// the frame stops uploading, and two frame starts later the own buffers go.
TEST_F(TextureCacheTest, AFrameOfLargeTexturesStaysWithinTheBudgetAndLetsItsStagingGo) {
    std::vector<uint32_t> tcws;
    for (uint32_t i = 0; i < 4; ++i) {
        fill565(vram, i * 0x200000, 0x200000, kGreen565);
        tcws.push_back(scan_order565(i * 0x200000));
    }
    TextureCache& cache = renderer.textures;
    cache.byte_budget = 20u << 20;
    // The same four memories filtered two ways: eight textures of 4 MiB.
    Scene scene = row_of(tcws, kTspDecal | kTspSize1024);
    const Scene filtered = row_of(tcws, kTspDecal | kTspSize1024 | 1u << 13);
    for (const pvr::Polygon& p : filtered.list.lists[pvr::kListOpaque]) {
        pvr::Polygon copy = p;
        copy.first_vertex += static_cast<uint32_t>(scene.list.vertices.size());
        scene.list.lists[pvr::kListOpaque].push_back(copy);
    }
    scene.list.vertices.insert(scene.list.vertices.end(), filtered.list.vertices.begin(), filtered.list.vertices.end());
    ::testing::internal::CaptureStderr();
    render(scene.list);
    EXPECT_LE(cache.bytes_held, cache.byte_budget);
    EXPECT_GE(cache.decoded, 2u);
    EXPECT_EQ(cache.decoded + cache.over_budget, 8u);
    const uint64_t held = cache.bytes_held;
    uint64_t own = 0;
    for (const auto& [key, entry] : cache.entries) own += entry.staging.capacity;
    EXPECT_GT(own, 0u);
    render(Scene{}.list);
    EXPECT_EQ(cache.bytes_held, held) << "the frame before may still be reading them";
    render(Scene{}.list);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(cache.bytes_held, held - own);
    for (const auto& [key, entry] : cache.entries) EXPECT_EQ(entry.staging.capacity, 0u);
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

class TexturePackTest : public RenderTest {
protected:
    // A red 16 x 16 texture at 0x1000 and the name its pack file has.
    void SetUp() override {
        RenderTest::SetUp();
        if (HasFatalFailure()) return;
        fill565(vram, 0x1000, 512, kRed565);
        ASSERT_TRUE(pvr::TextureInfo::from_words(tcw, kTspSize16, info));
        ASSERT_TRUE(texture_pack_hash(info, vram.data(), vram.size(), renderer.textures.palette.data(), hash));
        char name[64];
        std::snprintf(name, sizeof name, "red_%016llx.png", static_cast<unsigned long long>(hash));
        file_name = name;
        scene.quad(pvr::kListOpaque, 0, 0, 64, 64, 1, 0xFFFFFFFF, kPcwTexture, kIspGreaterEqual,
                   kTspDecal | kTspSize16, tcw);
    }

    void open_pack() {
        std::string error;
        ASSERT_TRUE(renderer.textures.pack.open(pack_folder.path(), error)) << error;
    }

    const uint32_t tcw = scan_order565(0x1000);
    pvr::TextureInfo info;
    uint64_t hash = 0;
    std::string file_name;
    Scene scene;
    korvo::test::TempFolder pack_folder;
    korvo::test::TempFolder dump_folder;
};

TEST_F(TexturePackTest, APackPictureReplacesTheTexture) {
    const std::vector<uint32_t> picture(32 * 32, rgba(0, 255, 255));
    ASSERT_TRUE(png::write_file(pack_folder / file_name, picture.data(), 32, 32));
    open_pack();
    const std::vector<uint32_t> pixels = render(scene.list);
    EXPECT_EQ(pixels[10 * kWidth + 10], rgba(0, 255, 255));
    EXPECT_EQ(renderer.textures.pack.replaced, 1u);
    EXPECT_EQ(renderer.textures.pack.hashed, 1u);
    EXPECT_EQ(renderer.textures.decoded, 1u);
}

TEST_F(TexturePackTest, APictureLargerThanTheDeviceAllowsIsRefused) {
    // A device whose largest image is 16 texels wide, as a small GPU's
    // limit stands to a large picture.
    context.max_image_dimension_2d = 16;
    const uint32_t width = 32;
    const std::vector<uint32_t> picture(width * width, rgba(0, 255, 255));
    ASSERT_TRUE(png::write_file(pack_folder / file_name, picture.data(), width, width));
    open_pack();
    ::testing::internal::CaptureStderr();
    const std::vector<uint32_t> pixels = render(scene.list);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "texture pack: 32x32 is larger than this GPU allows (16)\n");
    EXPECT_EQ(pixels[10 * kWidth + 10], rgba(255, 0, 0));
    EXPECT_EQ(renderer.textures.pack.replaced, 0u);
}

TEST_F(TexturePackTest, DecodedTexturesAreDumpedButNotThoseTheHostWroteBack) {
    std::string error;
    ASSERT_TRUE(renderer.textures.pack.start_dump(dump_folder.path(), error)) << error;
    render(scene.list);
    EXPECT_TRUE(std::filesystem::exists(dump_folder / dump_file_name(info, hash)));
    EXPECT_EQ(renderer.textures.pack.dumped, 1u);

    // The same memory written by the host's write-back: redrawn, but
    // neither hashed nor dumped.
    fill565(vram, 0x1000, 512, kBlue565);
    EXPECT_EQ(renderer.textures.invalidate(0x1000, 0x1200, true), 1u);
    EXPECT_EQ(renderer.textures.render_written.size(), 1u);
    EXPECT_EQ(render(scene.list)[10 * kWidth + 10], rgba(0, 0, 255));
    EXPECT_EQ(renderer.textures.pack.hashed, 1u);
    EXPECT_EQ(renderer.textures.pack.dumped, 1u);
}

}  // namespace
}  // namespace korvo::render::vk
