#pragma once
// The texture cache's arithmetic, kept apart from Vulkan: cache keys, the
// palette-bank hashes that make paletted keys follow only the banks they
// read, sampler keys and states, and the choice of entries to trim or to
// evict for the byte budget.

#include <vulkan/vulkan.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace korvo::render::vk {

// tcw in bits 32-63, tsp bits 8-18 in bits 7-17, wrap in bit 6, tsp bits 0-5.
uint64_t texture_cache_key(uint32_t tcw, uint32_t tsp, bool wrap);

// FNV-1a over the 16 converted entries of bank `bank` (0..63).
uint64_t palette_bank_hash(const uint32_t* palette, uint32_t bank);

// The key of a paletted texture reading `entries` entries from
// `palette_base`, mixed with the hashes of the banks it reads. Bits 0-6 stay.
uint64_t mix_palette(uint64_t key, uint32_t palette_base, uint32_t entries, const uint64_t* bank_hashes);

// tsp bits 13-18 in bits 0-5, wrap in bit 6, tsp bits 8-11 in bits 7-10.
uint32_t sampler_key(uint32_t tsp, bool wrap);

// The sampler a texture's TSP word and wrap flag ask for.
VkSamplerCreateInfo sampler_info(uint32_t tsp, bool wrap);

// Keys of the entries to trim, in trimming order: `used` holds (last_used,
// key) of every entry; nothing below 1,536 entries, then the least recently
// used until 1,024 remain, never one used in the previous or this frame.
std::vector<uint64_t> entries_to_trim(std::vector<std::pair<uint64_t, uint64_t>> used, uint64_t frame);

constexpr size_t kTrimStart = 1536;
constexpr size_t kTrimTarget = 1024;

// What a cache entry holds, for the byte budget.
struct HeldBytes {
    uint64_t last_used = 0;
    uint64_t key = 0;
    uint64_t bytes = 0;
};

struct Eviction {
    bool fits = false;          // `needed` more bytes fit once `keys` are gone
    std::vector<uint64_t> keys;  // in eviction order; empty when it cannot fit
};

// Makes room for `needed` more bytes when `held` are held of `budget`: the
// least recently used entries first, never one used in the previous or this
// frame (the GPU may still read those), and nothing at all when even every
// other entry would not make room.
Eviction entries_to_evict(std::vector<HeldBytes> held_by, uint64_t frame, uint64_t held, uint64_t needed,
                          uint64_t budget);

// The bytes the cache's textures may hold at once.
constexpr uint64_t kTextureByteBudget = uint64_t{512} << 20;

}  // namespace korvo::render::vk
