// The texture cache's keys, palette-bank mixing, samplers and trimming
// choice, without a GPU.

#include <gtest/gtest.h>

#include <vector>

#include "engine/pvr/texture.h"
#include "render/vk/texture_keys.h"

namespace korvo::render::vk {
namespace {

// The 64-bit key is built from shifted fields: the first word fills bits 32-63, the low six bits
// of the second word stay at 0-5, wrap is bit 6, and second-word bits 8-18 move down by one to sit
// just above it. So 0x0007FF00 becomes 0x3FF80, and all ones with wrap fills bits 0-17.
TEST(TextureCacheKey, PlacesTheWordsFields) {
    struct Case {
        uint32_t tcw, tsp;
        bool wrap;
        uint64_t key;
    };
    // Most rows set one field and leave the rest zero, so a misplaced shift or mask shows up in
    // that row; the last sets everything, to catch overlaps and stray high bits.
    const Case cases[] = {
        {0x12345678, 0x0000003F, false, 0x123456780000003Full},
        {0, 0x0007FF00, false, 0x000000000003FF80ull},  // bits 8-18 to 7-17
        {0, 0x000000C0, false, 0},                      // shading instruction: not part of it
        {0, 0xFFF80000, false, 0},                      // bits 19-31: not part of it
        {0, 0, true, 0x40},
        {0xFFFFFFFF, 0xFFFFFFFF, true, 0xFFFFFFFF0003FFFFull},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(texture_cache_key(c.tcw, c.tsp, c.wrap), c.key) << std::hex << c.tcw << " " << c.tsp;
    }
}

// Palette memory with its per-bank hashes: 1,024 entries in 64 banks of 16. The hashes are a
// snapshot, so hash() has to run again after an entry changes or a key would still reflect the old
// colours.
struct Palette {
    std::vector<uint32_t> entries = std::vector<uint32_t>(1024, 0);
    uint64_t banks[64] = {};
    void hash() {
        for (uint32_t b = 0; b < 64; ++b) banks[b] = palette_bank_hash(entries.data(), b);
    }
};

// Builds a paletted texture's key in two steps, the plain word key first and the hashes of the
// banks it reads mixed in afterwards. The bank hashes are refreshed here, so callers may edit
// entries between calls.
uint64_t paletted_key(uint32_t tcw, Palette& palette) {
    pvr::TextureInfo info;
    EXPECT_TRUE(pvr::TextureInfo::from_words(tcw, 0, info));
    // A 4-bit texel can index 16 entries, which is one bank; an 8-bit one 256, which is 16 banks.
    // Other formats would also fall into the 256 case, so pass paletted words here.
    const uint32_t entries = info.format == pvr::kTexPal4 ? 16 : 256;
    palette.hash();
    return mix_palette(texture_cache_key(tcw, 0, false), info.palette_base, entries, palette.banks);
}

TEST(PaletteMix, FollowsOnlyTheBanksATextureReads) {
    struct Case {
        const char* name;
        uint32_t tcw;
        uint32_t changed_entry;
        bool key_changes;
    };
    // Both selectors are 3 but count in different units: 4-bit starts at entry 3 * 16 = 48 and
    // reads bank 3, while 8-bit starts at 3 * 256 = 768 and reads banks 48-63. The cases below
    // change entries at and just outside these edges.
    const uint32_t pal4_selector3 = pvr::kTexPal4 << 27 | 3u << 21;
    const uint32_t pal8_selector3 = pvr::kTexPal8 << 27 | 3u << 25;
    const Case cases[] = {
        {"4-bit, selector 3, entry 50 (bank 3)", pal4_selector3, 50, true},
        {"4-bit, selector 3, entry 100 (bank 6)", pal4_selector3, 100, false},
        {"4-bit, selector 3, entry 47 (bank 2)", pal4_selector3, 47, false},
        {"8-bit, selector 3, entry 768 (bank 48)", pal8_selector3, 768, true},
        {"8-bit, selector 3, entry 1023 (bank 63)", pal8_selector3, 1023, true},
        {"8-bit, selector 3, entry 767 (bank 47)", pal8_selector3, 767, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Palette palette;
        // Distinct values per entry keep the banks from having equal contents, so reading a wrong
        // bank can't pass by coincidence.
        for (uint32_t i = 0; i < 1024; ++i) palette.entries[i] = i * 0x01010101u;
        const uint64_t before = paletted_key(c.tcw, palette);
        // XOR with a nonzero mask is sure to change the entry, whatever value it held.
        palette.entries[c.changed_entry] ^= 0x00FF0000;
        const uint64_t after = paletted_key(c.tcw, palette);
        EXPECT_EQ(before != after, c.key_changes);
        // The size and wrap bits are never touched by the mix.
        EXPECT_EQ(before & 0x7F, texture_cache_key(c.tcw, 0, false) & 0x7F);
    }
}

// Checks the sampler state and the smaller key that samplers are shared by. In the second word,
// bits 13-14 choose the filter, 15 and 16 clamp v and u, 17 and 18 flip v and u, and 8-11 set the
// mip bias. Without wrap both axes clamp, whatever the flip bits say.
TEST(Sampler, KeyAndStateFollowTheTspWord) {
    struct Case {
        const char* name;
        uint32_t tsp;
        bool wrap;
        VkFilter filter;
        VkSamplerMipmapMode mip;
        VkSamplerAddressMode u, v;
        float bias;
    };
    constexpr auto kClamp = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    constexpr auto kRepeat = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    constexpr auto kMirror = VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    const Case cases[] = {
        {"point, no wrap", 0, false, VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST, kClamp, kClamp, 0.0f},
        {"point, wrap", 0, true, VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST, kRepeat, kRepeat, 0.0f},
        {"bilinear", 1u << 13, true, VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_NEAREST, kRepeat, kRepeat, 0.0f},
        {"trilinear", 2u << 13, true, VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_LINEAR, kRepeat, kRepeat, 0.0f},
        {"clamp u", 1u << 16, true, VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST, kClamp, kRepeat, 0.0f},
        {"clamp v wins over flip v", 1u << 15 | 1u << 17, true, VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST,
         kRepeat, kClamp, 0.0f},
        {"flip u", 1u << 18, true, VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST, kMirror, kRepeat, 0.0f},
        {"flip without wrap clamps", 3u << 17, false, VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST, kClamp, kClamp,
         0.0f},
        {"D adjust 1", 1u << 8, false, VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST, kClamp, kClamp, -4.0f},
        {"D adjust 2", 2u << 8, false, VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST, kClamp, kClamp, -2.0f},
        {"D adjust 3", 3u << 8, false, VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST, kClamp, kClamp, -1.0f},
        {"D adjust 4", 4u << 8, false, VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST, kClamp, kClamp, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VkSamplerCreateInfo info = sampler_info(c.tsp, c.wrap);
        EXPECT_EQ(info.magFilter, c.filter);
        EXPECT_EQ(info.minFilter, c.filter);
        EXPECT_EQ(info.mipmapMode, c.mip);
        EXPECT_EQ(info.addressModeU, c.u);
        EXPECT_EQ(info.addressModeV, c.v);
        EXPECT_EQ(info.addressModeW, kClamp);
        // Exact float comparison works here because the expected biases, 0, -1, -2 and -4, are
        // represented exactly.
        EXPECT_EQ(info.mipLodBias, c.bias);
        // 1000 is the value of VK_LOD_CLAMP_NONE, so the sampler itself doesn't limit the mip
        // level.
        EXPECT_EQ(info.maxLod, 1000.0f);
        EXPECT_EQ(info.borderColor, VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK);
    }
    // Bits 13-18 land in 0-5, wrap in bit 6 and bits 8-11 in 7-10: 0xF00 shifted down by one is
    // 0x780.
    EXPECT_EQ(sampler_key(0x0007E000, false), 0x3Fu);
    EXPECT_EQ(sampler_key(0, true), 0x40u);
    EXPECT_EQ(sampler_key(0x00000F00, false), 0x780u);
    EXPECT_EQ(sampler_key(0xFFF800FF, false), 0u);  // only bits 8-11 and 13-18 count
}

// Makes pairs of last-used frame and key, the older group first. Keys start at 10000 and 20000, so
// the two groups stay distinct for up to 10,000 old entries.
std::vector<std::pair<uint64_t, uint64_t>> entries(size_t old_count, uint64_t old_frame, size_t recent_count,
                                                   uint64_t recent_frame) {
    std::vector<std::pair<uint64_t, uint64_t>> used;
    for (size_t i = 0; i < old_count; ++i) used.emplace_back(old_frame, 10000 + i);
    for (size_t i = 0; i < recent_count; ++i) used.emplace_back(recent_frame, 20000 + i);
    return used;
}

// Trimming begins at 1,536 entries and aims for 1,024, but stops early at an entry used in the
// current or previous frame. The gap between the two numbers means a trim frees at least 512
// entries unless recent use prevents it.
TEST(Trimming, StartsAt1536AndSparesRecentEntries) {
    struct Case {
        const char* name;
        size_t old_count;
        size_t recent_count;
        uint64_t recent_frame;
        size_t trimmed;
    };
    const uint64_t frame = 100;
    // Old entries carry frame 5. With 436 old and 1,100 recent, 512 should go but just the 436 old
    // ones may, leaving 1,100, above the target. With 1,600 entries two frames back, none are
    // spared and 1,600 - 1,024 = 576 go.
    const Case cases[] = {
        {"1,535 entries: nothing", 1535, 0, 0, 0},
        {"1,536 old entries: down to 1,024", 1536, 0, 0, 512},
        {"600 used last frame: stops at 1,024", 936, 600, frame - 1, 512},
        {"1,100 used last frame: stops at the first recent one", 436, 1100, frame - 1, 436},
        {"all used this frame: nothing", 0, 1600, frame, 0},
        {"used two frames back: trimmed", 0, 1600, frame - 2, 576},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint64_t> keys = entries_to_trim(entries(c.old_count, 5, c.recent_count, c.recent_frame), frame);
        EXPECT_EQ(keys.size(), c.trimmed);
    }
}

TEST(Trimming, OldestFirstThenByKey) {
    std::vector<std::pair<uint64_t, uint64_t>> used;
    // Descending keys mean that returning ties in input order would fail the last check.
    for (uint64_t i = 0; i < 1536; ++i) used.emplace_back(50, 5000 - i);  // keys descending
    // The oldest entry gets the largest key, so it comes first only if the frame is compared
    // before the key.
    used[7] = {10, 99999};                                                 // the oldest
    const std::vector<uint64_t> keys = entries_to_trim(used, 100);
    ASSERT_EQ(keys.size(), 512u);
    EXPECT_EQ(keys[0], 99999u);
    // Among the entries of frame 50 the lower key goes first, which makes the choice independent
    // of input order.
    EXPECT_LT(keys[1], keys[2]);
}

// The byte budget at frame 10: entries of frame 9 and 10 stay whatever they
// hold; the least recently used of the rest go until the new bytes fit.
TEST(ByteBudget, LeastRecentlyUsedGoFirstAndOnlyWhenThatMakesRoom) {
    // Each item is last-used frame, key and bytes. At frame 10, keys 3 to 7 may go and together
    // hold 500 bytes; keys 1 and 2 are protected and hold 800.
    const std::vector<HeldBytes> held_by = {
        {10, 1, 400}, {9, 2, 400}, {3, 3, 100}, {1, 4, 100}, {5, 5, 0}, {5, 6, 200}, {8, 7, 100},
    };  // 1,300 bytes held
    struct Case {
        const char* name;
        uint64_t held, needed, budget;
        bool fits;
        std::vector<uint64_t> keys;
    };
    // The bytes to free are held + needed - budget. For 400 needed that is 1300 + 400 - 1300 =
    // 400: key 4 gives 100, key 3 another 100, key 5 nothing and so is left out, key 6 the last
    // 200. Needing 600 exceeds the 500 evictable bytes, so the plan names no keys at all instead
    // of evicting for no gain.
    const Case cases[] = {
        {"room already", 1300, 200, 2000, true, {}},
        {"exactly full", 1300, 200, 1500, true, {}},
        {"the oldest makes room", 1300, 100, 1300, true, {4}},
        {"oldest first, the empty entry skipped", 1300, 400, 1300, true, {4, 3, 6}},
        {"every old entry", 1300, 500, 1300, true, {4, 3, 6, 7}},
        {"the last two frames' entries would have to go", 1300, 600, 1300, false, {}},
        {"larger than the whole budget", 0, 2000, 1300, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Eviction plan = entries_to_evict(held_by, 10, c.held, c.needed, c.budget);
        EXPECT_EQ(plan.fits, c.fits);
        // Order matters in this comparison: by frame, then by key where frames tie, as with keys 5
        // and 6.
        EXPECT_EQ(plan.keys, c.keys);
    }
}

}  // namespace
}  // namespace korvo::render::vk
