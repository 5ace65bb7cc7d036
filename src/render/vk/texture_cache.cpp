/*
 * Turns the guest's texture words into sampled Vulkan images with descriptor sets. A lookup builds
 * a key from the words and the palette colours they use, returns the stored set on a hit, and
 * otherwise decodes guest memory or takes a picture from the texture pack, uploads it and stores
 * the entry. Failures are stored too, with a null set, so they are not tried again at every draw.
 * The frame counter moved on by begin_frame decides when staging buffers, retired entries and old
 * textures may be destroyed. Call create and attach_vram before lookups, and begin_frame once
 * before each frame's lookups.
 */
#include "render/vk/texture_cache.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "render/png/png.h"
#include "render/vk/texture_keys.h"

namespace korvo::render::vk {

namespace {

using Clock = std::chrono::steady_clock;

uint64_t elapsed_ns(Clock::time_point start) {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
}

// Milliseconds past which a decode is reported; -1 when unset.
double slow_decode_ms() {
    // The environment is read once, on the first call. Text that does not start with a number
    // gives -1, while "12abc" gives 12. The caller tests for >= 0, so a negative number also turns
    // the report off.
    static const double value = [] {
        const char* text = std::getenv("KORVO_TEX_SLOW");
        if (!text || !*text) return -1.0;
        char* end = nullptr;
        const double v = std::strtod(text, &end);
        return end == text ? -1.0 : v;
    }();
    return value;
}

// Textures written by KORVO_DUMP_MIPS in this process; the dump stops at 64.
uint32_t mip_dumps_written = 0;

// Rounds up to a multiple of 16: 16 stays 16, 17 becomes 32.
uint64_t align16(uint64_t v) {
    return (v + 15) & ~uint64_t{15};
}

}  // namespace

// 1024 colours are the 64 banks of 16 that palette_bank_hash walks through.
TextureCache::TextureCache(uint64_t budget) : byte_budget(budget), palette(1024, 0) {}

TextureCache::~TextureCache() {
    destroy();
}

// Keeps a pointer to the context, not a copy, so the context must outlive this cache or at least
// its destroy call. The pointer is set before the pool is made and stays set when the pool fails.
bool TextureCache::create(const Context& ctx, VkDescriptorSetLayout layout) {
    context = &ctx;
    set_layout = layout;
    // The variable only has to exist: an empty value turns mipmaps off as well.
    no_mipmaps = std::getenv("KORVO_NO_MIPMAPS") != nullptr;
    const char* dump = std::getenv("KORVO_DUMP_MIPS");
    dump_mips_folder = dump ? dump : "";

    VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, kMaxSets};
    VkDescriptorPoolCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    // Without this flag Vulkan does not allow destroy_entry to give back single sets.
    info.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
    info.maxSets = kMaxSets;
    info.poolSizeCount = 1;
    info.pPoolSizes = &size;
    if (vkCreateDescriptorPool(ctx.device, &info, nullptr, &pool) != VK_SUCCESS) {
        pool = VK_NULL_HANDLE;
        error = "vkCreateDescriptorPool failed";
        return false;
    }
    return true;
}

// Must follow each change to `palette`: key_of mixes these hashes into the keys, and stale ones
// would return textures decoded with the old colours.
void TextureCache::refresh_bank_hashes() {
    for (uint32_t b = 0; b < 64; ++b) bank_hashes[b] = palette_bank_hash(palette.data(), b);
}

// Keeps the pointer to guest memory, which must stay valid while lookups decode from it. A null
// palette leaves the present colours in place. The cache is emptied because its entries were
// decoded from the memory attached before.
void TextureCache::attach_vram(const uint8_t* memory, size_t size, const uint32_t* palette_ram,
                               uint32_t palette_format) {
    vram = memory;
    vram_size = size;
    if (palette_ram) pvr::convert_palette(palette_ram, palette_format, palette.data());
    refresh_bank_hashes();
    clear();
}

// Returns true only when a colour really changed. No entry is dropped: paletted textures get new
// keys through the bank hashes, the old ones age out, and a palette that comes back finds its
// earlier entries again while they last.
bool TextureCache::update_palette(const uint32_t* palette_ram, uint32_t palette_format) {
    if (!palette_ram) return false;
    std::vector<uint32_t> converted(palette);
    pvr::convert_palette(palette_ram, palette_format, converted.data());
    if (converted == palette) return false;
    palette.swap(converted);
    refresh_bank_hashes();
    return true;
}

// Frees at once, so the caller must know that the GPU no longer uses the entry. The handles are
// nulled and the bytes zeroed, which makes a second call on the same entry harmless.
void TextureCache::destroy_entry(Entry& entry) {
    if (context && context->device) {
        VkDevice device = context->device;
        if (entry.set && pool) {
            vkFreeDescriptorSets(device, pool, 1, &entry.set);
            --sets_in_use;
        }
        if (entry.view) vkDestroyImageView(device, entry.view, nullptr);
        if (entry.image) vkDestroyImage(device, entry.image, nullptr);
        if (entry.memory) vkFreeMemory(device, entry.memory, nullptr);
    }
    entry.staging.destroy();
    // Clamped so that the unsigned total cannot wrap below zero.
    bytes_held -= std::min(bytes_held, entry.bytes);
    entry.bytes = 0;
    entry.set = VK_NULL_HANDLE;
    entry.view = VK_NULL_HANDLE;
    entry.image = VK_NULL_HANDLE;
    entry.memory = VK_NULL_HANDLE;
    entry.sampler = VK_NULL_HANDLE;  // samplers belong to `samplers`
}

// Runs at each frame start and once in destroy, so the last frame is reported too. The message is
// printed once per cache, but the frame's counter is reset each time.
void TextureCache::report_over_budget() {
    if (skipped_this_frame != 0 && !over_budget_reported) {
        std::fprintf(stderr,
                     "texture cache: a frame needed more than the %.1f MiB its textures may hold: %u drawn "
                     "without their image (later frames are only counted)\n",
                     static_cast<double>(byte_budget) / (1 << 20), skipped_this_frame);
        over_budget_reported = true;
    }
    skipped_this_frame = 0;
}

// An upload's own staging buffer is read by that frame's copy alone: two
// frame starts later the GPU is done with it.
void TextureCache::release_staging() {
    size_t kept = 0;
    for (size_t i = 0; i < own_staging.size(); ++i) {
        // With `frame` already moved on, a buffer staged in frame 10 is kept at the start of frame
        // 11 and released at the start of frame 12.
        const auto [staged, key] = own_staging[i];
        if (staged + 1 >= frame) {
            own_staging[kept++] = own_staging[i];
            continue;
        }
        auto it = entries.find(key);
        // The entry may have been retired or evicted since, or made anew under the same key in
        // another frame. Its old buffer then goes with the old entry, and the new one has its own
        // record in the list.
        if (it == entries.end() || it->second.staged_in != staged) continue;
        Entry& entry = it->second;
        const uint64_t bytes = std::min(entry.bytes, uint64_t{entry.staging.capacity});
        entry.staging.destroy();
        entry.bytes -= bytes;
        bytes_held -= std::min(bytes_held, bytes);
    }
    own_staging.resize(kept);
}

// Returns true when `needed` more bytes fit, evicting old entries if it must. When even that is
// not enough nothing is evicted. Retired entries and the white texture count in bytes_held but are
// not offered for eviction, since only `entries` is listed.
bool TextureCache::make_room(uint64_t needed) {
    // The first test keeps the subtraction in the second from wrapping.
    if (needed <= byte_budget && bytes_held <= byte_budget - needed) return true;
    std::vector<HeldBytes> held_by;
    held_by.reserve(entries.size());
    for (const auto& [key, entry] : entries) held_by.push_back({entry.last_used, key, entry.bytes});
    const Eviction plan = entries_to_evict(std::move(held_by), frame, bytes_held, needed, byte_budget);
    if (!plan.fits) return false;
    for (uint64_t key : plan.keys) {
        auto it = entries.find(key);
        // Destroyed directly instead of retired: the plan holds no entry used in this frame or the
        // one before.
        destroy_entry(it->second);
        entries.erase(it);
        ++evicted;
    }
    return true;
}

// The order matters. The report needs the skip count of the frame that just ended, and the ages
// below are measured against the new frame number.
void TextureCache::begin_frame() {
    report_over_budget();
    frame += 1;
    slot = (slot + 1) % kSlots;
    // The slot is overwritten from its start, so the GPU must be done with the frame that last
    // used it, kSlots frames ago.
    staging_used = 0;
    release_staging();

    size_t kept = 0;
    for (size_t i = 0; i < retired.size(); ++i) {
        // An entry retired in frame 10 is destroyed at the start of frame 15.
        if (retired[i].first + 4 < frame) {
            destroy_entry(retired[i].second);
        } else {
            // Survivors move to the front in place; the test avoids moving an element onto itself.
            if (kept != i) retired[kept] = std::move(retired[i]);
            ++kept;
        }
    }
    retired.resize(kept);

    if (entries.size() >= kTrimStart && context && context->device) {
        std::vector<std::pair<uint64_t, uint64_t>> used;
        used.reserve(entries.size());
        for (const auto& [key, entry] : entries) used.emplace_back(entry.last_used, key);
        for (uint64_t key : entries_to_trim(std::move(used), frame)) {
            auto it = entries.find(key);
            destroy_entry(it->second);
            entries.erase(it);
            ++trimmed;
        }
    }
}

// Drops the entries whose guest memory overlaps [begin, end) and returns how many. They are
// retired, not destroyed, because command buffers already recorded may still use them. Failed
// entries go as well, which gives their textures another try once the memory has changed.
uint32_t TextureCache::invalidate(uint32_t begin, uint32_t end, bool by_render) {
    if (!context || !context->device || begin >= end) return 0;
    // Pictures the host wrote back are not the game's textures: never
    // hashed, replaced or dumped.
    if (by_render && (pack.has_files() || pack.dumping()) && render_written.size() < 64) {
        const std::pair<uint32_t, uint32_t> range{begin, end};
        if (std::find(render_written.begin(), render_written.end(), range) == render_written.end()) {
            render_written.push_back(range);
        }
    }
    uint32_t dropped = 0;
    for (auto it = entries.begin(); it != entries.end();) {
        const uint64_t start = it->second.info.address;
        const uint64_t stop = start + it->second.info.size_bytes();
        // Both ranges exclude their end: a texture of 0x800 bytes at 0x1000 is hit by a write to
        // 0x17FF but not by one starting at 0x1800. The sums are 64-bit so they cannot wrap, and
        // an entry of size zero is never matched.
        if (stop > start && start < end && stop > begin) {
            // The raw Vulkan handles move into `retired`, and erasing the map element does not
            // free them.
            retired.emplace_back(frame, std::move(it->second));
            it = entries.erase(it);
            ++dropped;
        } else {
            ++it;
        }
    }
    invalidated += dropped;
    return dropped;
}

// One shared byte with a noted range is enough to keep the whole texture away from the pack.
bool TextureCache::written_by_render(const pvr::TextureInfo& info) const {
    const uint64_t start = info.address;
    const uint64_t stop = start + info.size_bytes();
    for (const auto& [begin, end] : render_written) {
        if (start < end && stop > begin) return true;
    }
    return false;
}

// The words are parsed once per distinct base key and the result is kept in word_facts. The
// palette part is mixed in at each call, because the colours can change while the words stay the
// same.
uint64_t TextureCache::key_of(uint32_t tcw, uint32_t tsp, bool wrap) {
    const uint64_t key = texture_cache_key(tcw, tsp, wrap);
    auto [it, inserted] = word_facts.try_emplace(key);
    WordFacts& facts = it->second;
    if (inserted) {
        pvr::TextureInfo info;
        facts.valid = pvr::TextureInfo::from_words(tcw, tsp, info);
        facts.paletted = facts.valid && (info.format == pvr::kTexPal4 || info.format == pvr::kTexPal8);
        facts.palette_base = info.palette_base;
        facts.palette_entries = info.format == pvr::kTexPal4 ? 16 : 256;
    }
    if (!facts.paletted) return key;
    return mix_palette(key, facts.palette_base, facts.palette_entries, bank_hashes);
}

// Stores a failed entry so that later lookups of the key return null at once. The entry keeps the
// Vulkan objects it already had, since upload may have recorded commands that use its image; they
// are freed later along with the entry.
VkDescriptorSet TextureCache::negative(uint64_t key, Entry&& entry) {
    failed += 1;
    entry.set = VK_NULL_HANDLE;
    entry.last_used = frame;
    auto [it, inserted] = entries.try_emplace(key);
    if (!inserted) destroy_entry(it->second);
    if (entry.staging.capacity != 0) own_staging.emplace_back(entry.staged_in, key);
    bytes_held += entry.bytes;
    it->second = std::move(entry);
    return VK_NULL_HANDLE;
}

// Samplers are shared by all entries with the same sampler key and live until destroy. A failed
// creation is not stored, so the next call tries again.
VkSampler TextureCache::sampler_for(uint32_t tsp, bool wrap) {
    const uint32_t key = sampler_key(tsp, wrap);
    auto it = samplers.find(key);
    if (it != samplers.end()) return it->second;
    const VkSamplerCreateInfo info = sampler_info(tsp, wrap);
    VkSampler sampler = VK_NULL_HANDLE;
    if (vkCreateSampler(context->device, &info, nullptr, &sampler) != VK_SUCCESS) return VK_NULL_HANDLE;
    samplers.emplace(key, sampler);
    return sampler;
}

// Needs the view and sampler to be in `entry` already. The layout written here is the one upload's
// last barrier leaves the image in.
bool TextureCache::make_set(Entry& entry) {
    VkDescriptorSetAllocateInfo alloc{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    alloc.descriptorPool = pool;
    alloc.descriptorSetCount = 1;
    alloc.pSetLayouts = &set_layout;
    VkDescriptorSet set = VK_NULL_HANDLE;
    if (!pool || sets_in_use >= kMaxSets || vkAllocateDescriptorSets(context->device, &alloc, &set) != VK_SUCCESS) {
        error = "the descriptor pool is exhausted";
        return false;
    }
    // Counted only after a successful allocation, to pair with the decrement in destroy_entry.
    ++sets_in_use;
    VkDescriptorImageInfo image{entry.sampler, entry.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    write.dstSet = set;
    write.dstBinding = 0;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    write.pImageInfo = &image;
    vkUpdateDescriptorSets(context->device, 1, &write, 0, nullptr);
    entry.set = set;
    return true;
}

// Packs the levels into one staging range, creates the image and records the copy between two
// layout changes. On failure it returns false and leaves what it made in `entry` for the caller to
// keep or destroy. It sets entry.bytes, but adding them to bytes_held is the caller's job.
bool TextureCache::upload(VkCommandBuffer cmd, const std::vector<Level>& levels, Entry& entry) {
    const uint32_t n = static_cast<uint32_t>(levels.size());
    std::vector<uint64_t> offsets(n);
    uint64_t total = 0;
    for (uint32_t i = 0; i < n; ++i) {
        offsets[i] = total;
        // Levels of 16x16 and 8x8 take 1024 and 256 bytes, giving offsets 0 and 1024 and a total
        // of 1280.
        total += align16(uint64_t{levels[i].width} * levels[i].height * 4);
    }

    HostBuffer* target = nullptr;
    uint64_t base = 0;
    const uint64_t start = align16(staging_used);
    // The frame's shared buffer is tried first; if it is full or cannot be made, the entry gets a
    // buffer of its own, with offsets from zero.
    if (start + total <= kStagingSize &&
        staging[slot].create(*context, kStagingSize, VK_BUFFER_USAGE_TRANSFER_SRC_BIT)) {
        target = &staging[slot];
        base = start;
        staging_used = start + total;
    } else if (entry.staging.create(*context, total, VK_BUFFER_USAGE_TRANSFER_SRC_BIT)) {
        target = &entry.staging;
    } else {
        return false;
    }
    for (uint32_t i = 0; i < n; ++i) {
        target->write(levels[i].texels, size_t{levels[i].width} * levels[i].height * 4, base + offsets[i]);
    }

    VkDevice device = context->device;
    VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = VK_FORMAT_R8G8B8A8_UNORM;
    info.extent = {levels[0].width, levels[0].height, 1};
    info.mipLevels = n;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (vkCreateImage(device, &info, nullptr, &entry.image) != VK_SUCCESS) {
        entry.image = VK_NULL_HANDLE;
        return false;
    }
    VkMemoryRequirements needs{};
    vkGetImageMemoryRequirements(device, entry.image, &needs);
    const uint32_t type =
        find_memory_type(context->physical_device, needs.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    alloc.allocationSize = needs.size;
    alloc.memoryTypeIndex = type;
    if (type == kNoMemoryType || vkAllocateMemory(device, &alloc, nullptr, &entry.memory) != VK_SUCCESS) {
        entry.memory = VK_NULL_HANDLE;
        return false;
    }
    // Uses the size the driver asked for, which can exceed the texel bytes. The staging capacity
    // is added for entries with their own buffer.
    entry.bytes = needs.size + entry.staging.capacity;
    entry.staged_in = frame;
    if (vkBindImageMemory(device, entry.image, entry.memory, 0) != VK_SUCCESS) return false;

    VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    // A new image has no contents to keep, so there is nothing to wait for and the old layout is
    // undefined.
    barrier.srcAccessMask = 0;
    barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = entry.image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, n, 0, 1};
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                         nullptr, 1, &barrier);

    std::vector<VkBufferImageCopy> regions(n);
    for (uint32_t i = 0; i < n; ++i) {
        VkBufferImageCopy& r = regions[i];
        r.bufferOffset = base + offsets[i];
        // Zero means tightly packed rows, which is how the levels were written.
        r.bufferRowLength = 0;
        r.bufferImageHeight = 0;
        r.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, i, 0, 1};
        r.imageOffset = {0, 0, 0};
        r.imageExtent = {levels[i].width, levels[i].height, 1};
    }
    vkCmdCopyBufferToImage(cmd, target->buffer, entry.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, n, regions.data());

    // Makes the copied texels visible to fragment shaders before they sample the image.
    barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
    barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    barrier.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0, nullptr, 0,
                         nullptr, 1, &barrier);

    VkImageViewCreateInfo view{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    view.image = entry.image;
    view.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view.format = VK_FORMAT_R8G8B8A8_UNORM;
    view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, n, 0, 1};
    if (vkCreateImageView(device, &view, nullptr, &entry.view) != VK_SUCCESS) {
        entry.view = VK_NULL_HANDLE;
        return false;
    }
    return true;
}

VkDescriptorSet TextureCache::lookup(VkCommandBuffer cmd, uint32_t tcw, uint32_t tsp, bool wrap) {
    if (!vram || !context || !context->device) return VK_NULL_HANDLE;
    const uint64_t key = key_of(tcw, tsp, wrap);
    if (auto it = entries.find(key); it != entries.end()) {
        hits += 1;
        // Refreshed for failed entries too, so one that is asked for in each frame is not trimmed.
        it->second.last_used = frame;
        return it->second.set;
    }

    Entry entry;
    if (!pvr::TextureInfo::from_words(tcw, tsp, entry.info)) return negative(key, std::move(entry));
    const pvr::TextureInfo& info = entry.info;

    bool to_dump = false;
    uint64_t hash = 0;
    const png::Image* replacement = nullptr;
    if ((pack.has_files() || pack.dumping()) && !written_by_render(info)) {
        const auto hash_start = Clock::now();
        const bool hashed = texture_pack_hash(info, vram, vram_size, palette.data(), hash);
        pack.hash_ms += static_cast<double>(elapsed_ns(hash_start)) / 1e6;
        if (hashed) {
            pack.hashed += 1;
            to_dump = true;
            if (pack.has_files()) replacement = pack.find(info, hash);
            const uint32_t limit = context->max_image_dimension_2d;
            // A limit of zero skips this test. A picture that is turned down here or below falls
            // back to the guest's own texture.
            if (replacement && limit != 0 && (replacement->width > limit || replacement->height > limit)) {
                std::fprintf(stderr, "texture pack: %ux%u is larger than this GPU allows (%u)\n", replacement->width,
                             replacement->height, limit);
                replacement = nullptr;
            }
            // A picture with fewer pixels than its size claims would make the staging write read
            // past its end.
            if (replacement && (replacement->width == 0 || replacement->height == 0 ||
                                replacement->rgba.size() < size_t{replacement->width} * replacement->height)) {
                replacement = nullptr;
            }
        }
    }

    // What the upload will hold: its levels, and a staging buffer of its
    // own when the frame's is full.
    const bool mipmaps = !replacement && info.mipmapped && !no_mipmaps;
    uint64_t texel_bytes = replacement ? align16(uint64_t{replacement->width} * replacement->height * 4)
                                       : align16(uint64_t{info.width} * info.height * 4);
    if (mipmaps) {
        // Counts the same levels the decode loop below makes: a 64x64 texture adds 32, 16 and 8,
        // for 16384 + 4096 + 1024 + 256 = 21760 bytes.
        for (uint64_t size = info.width / 2; size >= 8; size /= 2) texel_bytes += align16(size * size * 4);
    }
    // The same test upload makes. An own buffer holds a second copy of the texels next to the
    // image, so twice the bytes are asked for: 43520 in the example above.
    const bool own_buffer = align16(staging_used) + texel_bytes > kStagingSize;
    if (!make_room(own_buffer ? 2 * texel_bytes : texel_bytes)) {
        // Not remembered as failed: a later frame may have room for it.
        ++over_budget;
        ++skipped_this_frame;
        return VK_NULL_HANDLE;
    }

    // A replaced texture is still decoded while dumping, because the dump takes the guest's pixels
    // and not the replacement's.
    if (!replacement || pack.dumping()) {
        const auto decode_start = Clock::now();
        const bool ok = info.decode(vram, vram_size, palette.data(), pixels);
        const uint64_t ns = elapsed_ns(decode_start);
        decode_ns += ns;
        const double ms = static_cast<double>(ns) / 1e6;
        if (slow_decode_ms() >= 0 && ms > slow_decode_ms()) {
            std::fprintf(stderr, "texture decode %.2f ms: %s\n", ms, info.describe().c_str());
        }
        if (!ok) return negative(key, std::move(entry));
        if (to_dump) pack.dump(info, hash, pixels.data(), pixels.size());
    }

    std::vector<std::vector<uint32_t>> mips;
    if (mipmaps) {
        for (uint32_t size = info.width; size >= 16;) {
            size /= 2;
            pvr::TextureInfo level = info;
            level.width = size;
            level.height = size;
            std::vector<uint32_t> texels;
            // A level that fails ends the chain; the image is then made with the levels decoded so
            // far.
            if (!level.decode(vram, vram_size, palette.data(), texels)) break;
            mips.push_back(std::move(texels));
        }
        if (!dump_mips_folder.empty() && mip_dumps_written < 64) {
            ++mip_dumps_written;
            const std::filesystem::path folder(dump_mips_folder);
            char name[64];
            // Address 0x12340 and width 64 give "012340_l0_64.png", and its next level
            // "012340_l1_32.png".
            std::snprintf(name, sizeof name, "%06x_l0_%u.png", info.address, info.width);
            png::write_file(folder / name, pixels.data(), info.width, info.height);
            for (size_t i = 0; i < mips.size(); ++i) {
                const uint32_t size = info.width >> (i + 1);
                std::snprintf(name, sizeof name, "%06x_l%zu_%u.png", info.address, i + 1, size);
                png::write_file(folder / name, mips[i].data(), size, size);
            }
        }
    }

    // Levels only point at texels, so `pixels`, `mips` and the pack's picture must stay untouched
    // until upload has copied them.
    std::vector<Level> levels;
    if (replacement) {
        levels.push_back({replacement->rgba.data(), replacement->width, replacement->height});
    } else {
        levels.push_back({pixels.data(), info.width, info.height});
    }
    for (size_t i = 0; i < mips.size(); ++i) {
        const uint32_t size = info.width >> (i + 1);
        levels.push_back({mips[i].data(), size, size});
    }
    const auto upload_start = Clock::now();
    const bool uploaded = upload(cmd, levels, entry);
    upload_ns += elapsed_ns(upload_start);
    if (!uploaded) return negative(key, std::move(entry));
    if (replacement) pack.replaced += 1;

    entry.sampler = sampler_for(tsp, wrap);
    if (!entry.sampler || !make_set(entry)) return negative(key, std::move(entry));
    decoded += 1;
    entry.last_used = frame;
    VkDescriptorSet set = entry.set;
    if (entry.staging.capacity != 0) own_staging.emplace_back(entry.staged_in, key);
    bytes_held += entry.bytes;
    // The key is still free here: the search at the top missed and nothing has inserted it since.
    entries.emplace(key, std::move(entry));
    return set;
}

// A 1x1 white texture, made on first use. That first call records an upload, so it must come
// before the render pass like a lookup. The entry lives outside `entries`, so trimming, eviction,
// invalidate and clear leave it alone.
VkDescriptorSet TextureCache::default_set(VkCommandBuffer cmd) {
    if (white.set) return white.set;
    if (!context || !context->device) return VK_NULL_HANDLE;
    // Drops what an earlier failed attempt left behind before `white` is filled again.
    destroy_entry(white);
    const uint32_t texel = 0xFFFFFFFF;
    const auto upload_start = Clock::now();
    const bool uploaded = upload(cmd, {{&texel, 1, 1}}, white);
    // Added before the result is checked, because a failed upload can still hold memory that
    // destroy_entry will subtract.
    bytes_held += white.bytes;
    upload_ns += elapsed_ns(upload_start);
    if (!uploaded) return VK_NULL_HANDLE;
    white.sampler = sampler_for(0, false);
    if (!white.sampler || !make_set(white)) return VK_NULL_HANDLE;
    return white.set;
}

// Waits for the GPU, since everything below is destroyed without the usual delay. Sets returned
// earlier become invalid. The samplers, the pool and the white texture stay.
void TextureCache::clear() {
    if (context && context->device) vkDeviceWaitIdle(context->device);
    for (auto& [key, entry] : entries) destroy_entry(entry);
    entries.clear();
    for (auto& [when, entry] : retired) destroy_entry(entry);
    retired.clear();
    own_staging.clear();
}

// May be called more than once, and the destructor calls it again: the null context set at the end
// makes later calls return early. Entries go before the pool because their sets are freed back
// into it.
void TextureCache::destroy() {
    if (!context || !context->device) {
        context = nullptr;
        return;
    }
    report_over_budget();
    clear();
    destroy_entry(white);
    for (HostBuffer& buffer : staging) buffer.destroy();
    for (auto& [key, sampler] : samplers) vkDestroySampler(context->device, sampler, nullptr);
    samplers.clear();
    if (pool) vkDestroyDescriptorPool(context->device, pool, nullptr);
    pool = VK_NULL_HANDLE;
    sets_in_use = 0;
    context = nullptr;
}

}  // namespace korvo::render::vk
