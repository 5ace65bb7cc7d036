#pragma once
// The console's textures as sampled Vulkan images with ready descriptor
// sets, kept while the guest leaves their video memory alone, within a count
// and a byte budget. Lookups record their uploads into the frame's command
// buffer before the render pass.

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/pvr/texture.h"
#include "render/texture_pack.h"
#include "render/vk/context.h"
#include "render/vk/resources.h"
#include "render/vk/texture_keys.h"

namespace korvo::render::vk {

class TextureCache {
public:
    struct Entry {
        VkImage image = VK_NULL_HANDLE;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        VkImageView view = VK_NULL_HANDLE;
        VkSampler sampler = VK_NULL_HANDLE;
        VkDescriptorSet set = VK_NULL_HANDLE;  // null for a negative entry
        HostBuffer staging;                     // only when the frame's buffer was full
        pvr::TextureInfo info;
        uint64_t last_used = 0;
        uint64_t bytes = 0;        // its image's memory and its own staging buffer
        uint64_t staged_in = 0;    // the frame whose upload read `staging`
    };

    struct WordFacts {
        bool valid = false;
        bool paletted = false;
        uint32_t palette_base = 0;
        uint32_t palette_entries = 0;
    };

    static constexpr uint32_t kMaxSets = 2048;
    static constexpr VkDeviceSize kStagingSize = 0x800000;
    static constexpr uint32_t kSlots = 4;

    // `byte_budget`: what the textures may hold at once (images and the
    // staging buffers of their own).
    explicit TextureCache(uint64_t byte_budget = kTextureByteBudget);
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;
    ~TextureCache();

    bool create(const Context& context, VkDescriptorSetLayout layout);
    void attach_vram(const uint8_t* memory, size_t size, const uint32_t* palette_ram, uint32_t palette_format);
    bool update_palette(const uint32_t* palette_ram, uint32_t palette_format);
    void begin_frame();
    uint32_t invalidate(uint32_t begin, uint32_t end, bool written_by_render);
    VkDescriptorSet lookup(VkCommandBuffer cmd, uint32_t tcw, uint32_t tsp, bool wrap);
    VkDescriptorSet default_set(VkCommandBuffer cmd);
    void clear();
    void destroy();

    // The key a lookup of these words uses now (palette mixed in).
    uint64_t key_of(uint32_t tcw, uint32_t tsp, bool wrap);

    uint32_t trimmed = 0;
    uint32_t decoded = 0;
    uint32_t failed = 0;
    uint32_t hits = 0;
    uint64_t decode_ns = 0;
    uint64_t upload_ns = 0;
    uint32_t invalidated = 0;
    uint32_t evicted = 0;       // entries dropped for the byte budget
    uint32_t over_budget = 0;   // uploads skipped: the frame's own textures filled the budget
    uint64_t byte_budget;
    uint64_t bytes_held = 0;    // entries, retired entries and the white texture
    std::unordered_map<uint64_t, WordFacts> word_facts;
    uint64_t bank_hashes[64] = {};
    uint64_t frame = 1;
    std::array<HostBuffer, kSlots> staging;
    std::vector<std::pair<uint64_t, Entry>> retired;
    uint32_t slot = 0;
    uint64_t staging_used = 0;
    const Context* context = nullptr;
    VkDescriptorSetLayout set_layout = VK_NULL_HANDLE;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    std::unordered_map<uint64_t, Entry> entries;
    std::unordered_map<uint32_t, VkSampler> samplers;
    Entry white;
    const uint8_t* vram = nullptr;
    size_t vram_size = 0;
    std::vector<uint32_t> palette;
    std::string error;
    TexturePack pack;
    std::vector<std::pair<uint32_t, uint32_t>> render_written;

private:
    struct Level {
        const uint32_t* texels;
        uint32_t width;
        uint32_t height;
    };
    bool upload(VkCommandBuffer cmd, const std::vector<Level>& levels, Entry& entry);
    VkSampler sampler_for(uint32_t tsp, bool wrap);
    bool make_set(Entry& entry);
    void destroy_entry(Entry& entry);
    void refresh_bank_hashes();
    VkDescriptorSet negative(uint64_t key, Entry&& entry);
    bool written_by_render(const pvr::TextureInfo& info) const;
    bool make_room(uint64_t needed);
    void release_staging();
    void report_over_budget();

    // Sets taken from the pool: some drivers hand out more than the pool
    // was made for, so the limit is kept here.
    uint32_t sets_in_use = 0;
    bool no_mipmaps = false;
    std::string dump_mips_folder;
    std::vector<uint32_t> pixels;
    std::vector<std::pair<uint64_t, uint64_t>> own_staging;  // (frame, key) of entries with their own
    uint32_t skipped_this_frame = 0;
    bool over_budget_reported = false;
};

}  // namespace korvo::render::vk
