/*
 * Converts a run's pipeline keys and the driver's blob to one byte string and back, and moves such
 * strings to and from disk. Loading goes from read_file_bytes through parse_pipeline_cache to
 * keys_to_prebuild; saving goes from build_pipeline_cache to write_pipeline_cache. The layout is
 * little-endian: magic, version, key count, keys, blob length, blob. The functions share no
 * mutable state.
 */
#include "render/vk/pipeline_cache_file.h"

#include <cstring>
#include <string_view>

#include "platform/player_file.h"
#include "platform/safe_save.h"

namespace korvo::render::vk {

namespace {

constexpr uint32_t kVersion = 1;
constexpr uint32_t kKeyCount = 1u << 14;  // polygon pipeline keys have 14 bits

// Built byte by byte, so the result is the same on any host and `p` needs no alignment.
uint32_t load32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void store32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

PipelineCacheFile parse_pipeline_cache(const std::vector<uint8_t>& bytes) {
    PipelineCacheFile file;
    const uint64_t size = bytes.size();
    // Keeps the reads at offsets 4 and 8 in range; a bare 12-byte header has no blob length and
    // counts as empty.
    if (size <= 12) return file;
    if (std::memcmp(bytes.data(), "KVPC", 4) != 0 || load32(&bytes[4]) != kVersion) return file;
    // 64-bit arithmetic: a count near 2^32 must not wrap past the check.
    const uint64_t count = load32(&bytes[8]);
    const uint64_t keys_end = 12 + 4 * count;
    // The blob length must fit too: 3 keys give keys_end 24, so 28 bytes are needed. Passing this
    // also bounds the resize by the file's own size.
    if (keys_end + 4 > size) return file;
    file.keys.resize(count);
    for (uint64_t i = 0; i < count; ++i) file.keys[i] = load32(&bytes[12 + 4 * i]);
    const uint64_t blob_size = load32(&bytes[keys_end]);
    // A blob running past the end is dropped whole, while the keys already read are kept.
    if (keys_end + 4 + blob_size <= size) {
        file.blob.assign(bytes.begin() + static_cast<std::ptrdiff_t>(keys_end + 4),
                         bytes.begin() + static_cast<std::ptrdiff_t>(keys_end + 4 + blob_size));
    }
    return file;
}

std::vector<uint8_t> build_pipeline_cache(const std::vector<uint32_t>& keys, const std::vector<uint8_t>& blob) {
    std::vector<uint8_t> out;
    out.reserve(16 + 4 * keys.size() + blob.size());
    for (char c : {'K', 'V', 'P', 'C'}) out.push_back(static_cast<uint8_t>(c));
    store32(out, kVersion);
    store32(out, static_cast<uint32_t>(keys.size()));
    for (uint32_t key : keys) store32(out, key);
    store32(out, static_cast<uint32_t>(blob.size()));
    for (uint8_t b : blob) out.push_back(b);
    return out;
}

std::vector<uint8_t> read_file_bytes(const std::filesystem::path& path, std::string* problem) {
    platform::PlayerFile file = platform::read_player_file(path, kMaxPipelineCacheBytes);
    if (problem) *problem = file.unreadable() ? file.message : std::string();
    if (!file) return {};
    return std::vector<uint8_t>(file.bytes.begin(), file.bytes.end());
}

std::vector<uint32_t> keys_to_prebuild(const PipelineCacheFile& file, size_t limit, size_t* skipped) {
    std::vector<uint32_t> keys;
    std::vector<bool> seen(kKeyCount, false);
    size_t left_out = 0;
    for (uint32_t key : file.keys) {
        // Masked before the lookup, which keeps the index in range and makes 0x4001 and 0x0001 the
        // same key.
        key &= kKeyCount - 1;
        if (seen[key]) continue;
        seen[key] = true;
        // Keys over the limit are marked seen as well, so repeats of them are not counted twice.
        if (keys.size() < limit) keys.push_back(key);
        else ++left_out;
    }
    if (skipped) *skipped = left_out;
    return keys;
}

bool write_pipeline_cache(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    return static_cast<bool>(platform::save_file_safely(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
}

}  // namespace korvo::render::vk
