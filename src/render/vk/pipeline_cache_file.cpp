#include "render/vk/pipeline_cache_file.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

namespace korvo::render::vk {

namespace {

constexpr uint32_t kVersion = 1;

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
    if (size <= 12) return file;
    if (std::memcmp(bytes.data(), "KVPC", 4) != 0 || load32(&bytes[4]) != kVersion) return file;
    // 64-bit arithmetic: a count near 2^32 must not wrap past the check.
    const uint64_t count = load32(&bytes[8]);
    const uint64_t keys_end = 12 + 4 * count;
    if (keys_end + 4 > size) return file;
    file.keys.resize(count);
    for (uint64_t i = 0; i < count; ++i) file.keys[i] = load32(&bytes[12 + 4 * i]);
    const uint64_t blob_size = load32(&bytes[keys_end]);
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

std::vector<uint8_t> read_file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool write_pipeline_cache(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::path temp = path;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) return false;
    }
    std::error_code ec;
    std::filesystem::remove(path, ec);
    std::filesystem::rename(temp, path, ec);
    return !ec;
}

}  // namespace korvo::render::vk
