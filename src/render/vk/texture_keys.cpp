/*
 * Computes the keys and sampler settings of the texture cache and picks the entries it should
 * drop. The functions hold no state and make no Vulkan calls; the cache passes in its tables and
 * acts on the results. Texture and sampler keys must cover each bit that changes the result, or
 * two different textures or samplers would share one entry.
 */
#include "render/vk/texture_keys.h"

#include <algorithm>

namespace korvo::render::vk {

namespace {
constexpr uint64_t kFnvOffset = 0xCBF29CE484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001B3ull;
constexpr uint64_t kMixStart = 0x9E3779B97F4A7C15ull;

VkSamplerAddressMode address_mode(bool wrap, bool clamp, bool flip) {
    // Clamping wins over flipping, and without `wrap` both bits are ignored.
    if (!wrap || clamp) return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    return flip ? VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT : VK_SAMPLER_ADDRESS_MODE_REPEAT;
}
}  // namespace

// The tcw fills the upper half. Below it lie tsp bits 8 to 18 moved to 7 to 17, `wrap` at bit 6
// and tsp bits 0 to 5. Words that differ only in other tsp bits share an entry.
uint64_t texture_cache_key(uint32_t tcw, uint32_t tsp, bool wrap) {
    return uint64_t{tcw} << 32 | uint64_t{(tsp >> 1) & 0x3FF80u} | (wrap ? 0x40u : 0u) | (tsp & 0x3Fu);
}

uint64_t palette_bank_hash(const uint32_t* palette, uint32_t bank) {
    uint64_t h = kFnvOffset;
    // Mixes in a whole 32-bit colour per step, so the result differs from a bytewise FNV hash.
    for (uint32_t i = 0; i < 16; ++i) h = (h ^ palette[bank * 16 + i]) * kFnvPrime;
    return h;
}

// Base 32 with 16 entries mixes bank 2 alone; base 1008 with 256 entries stops at bank 63. The low
// 7 bits of the key are left as they were.
uint64_t mix_palette(uint64_t key, uint32_t palette_base, uint32_t entries, const uint64_t* bank_hashes) {
    uint64_t m = kMixStart;
    const uint32_t end = std::min<uint32_t>((palette_base + entries) / 16, 64);
    for (uint32_t b = palette_base / 16; b < end; ++b) m = (m ^ bank_hashes[b]) * kFnvPrime;
    return key ^ (m & ~uint64_t{0x7F});
}

// Holds exactly the bits sampler_info reads, so equal keys mean equal samplers: tsp 0x2100 with
// `wrap` gives 0xC1.
uint32_t sampler_key(uint32_t tsp, bool wrap) {
    return ((tsp >> 13) & 0x3F) | (wrap ? 0x40u : 0u) | ((tsp >> 8) & 0xF) << 7;
}

VkSamplerCreateInfo sampler_info(uint32_t tsp, bool wrap) {
    VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    const uint32_t filter = (tsp >> 13) & 3;
    info.magFilter = filter ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    info.minFilter = info.magFilter;
    info.mipmapMode = filter >= 2 ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = address_mode(wrap, tsp & (1u << 16), tsp & (1u << 18));
    info.addressModeV = address_mode(wrap, tsp & (1u << 15), tsp & (1u << 17));
    info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    switch ((tsp >> 8) & 0xF) {
        case 1: info.mipLodBias = -4.0f; break;
        case 2: info.mipLodBias = -2.0f; break;
        case 3: info.mipLodBias = -1.0f; break;
        default: info.mipLodBias = 0.0f; break;
    }
    info.minLod = 0.0f;
    // High enough that the view's own level count sets the limit.
    info.maxLod = 1000.0f;
    info.anisotropyEnable = VK_FALSE;
    info.compareEnable = VK_FALSE;
    info.unnormalizedCoordinates = VK_FALSE;
    info.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    return info;
}

std::vector<uint64_t> entries_to_trim(std::vector<std::pair<uint64_t, uint64_t>> used, uint64_t frame) {
    std::vector<uint64_t> out;
    if (used.size() < kTrimStart) return out;
    std::sort(used.begin(), used.end());
    size_t remaining = used.size();
    for (const auto& [last_used, key] : used) {
        // The list is sorted oldest first, so the first entry used in this frame or the last ends
        // the search.
        if (remaining <= kTrimTarget || last_used + 1 >= frame) break;
        out.push_back(key);
        --remaining;
    }
    return out;
}

// All or nothing: with budget 100, 90 held and 30 needed, entries of 15 and 10 bring the total to
// 65, under the limit of 70. If the old entries cannot free enough, the list is cleared and `fits`
// stays false.
Eviction entries_to_evict(std::vector<HeldBytes> held_by, uint64_t frame, uint64_t held, uint64_t needed,
                          uint64_t budget) {
    Eviction out;
    if (needed > budget) return out;
    if (held <= budget - needed) {
        out.fits = true;
        return out;
    }
    std::sort(held_by.begin(), held_by.end(), [](const HeldBytes& a, const HeldBytes& b) {
        return a.last_used != b.last_used ? a.last_used < b.last_used : a.key < b.key;
    });
    uint64_t remaining = held;
    for (const HeldBytes& entry : held_by) {
        if (entry.last_used + 1 >= frame) break;
        if (entry.bytes == 0) continue;  // a failed texture frees nothing
        out.keys.push_back(entry.key);
        remaining -= std::min(remaining, entry.bytes);
        if (remaining <= budget - needed) {
            out.fits = true;
            return out;
        }
    }
    out.keys.clear();
    return out;
}

}  // namespace korvo::render::vk
