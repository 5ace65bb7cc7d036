#pragma once
// The pipeline cache file: "KVPC", version 1, the polygon pipeline keys a run
// built, then the driver's own pipeline-cache blob. Reading never trusts the
// counts: a damaged file yields what lies wholly inside it, or nothing.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace korvo::render::vk {

struct PipelineCacheFile {
    std::vector<uint32_t> keys;
    std::vector<uint8_t> blob;
};

PipelineCacheFile parse_pipeline_cache(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> build_pipeline_cache(const std::vector<uint32_t>& keys, const std::vector<uint8_t>& blob);

// The whole file; empty when it cannot be read.
std::vector<uint8_t> read_file_bytes(const std::filesystem::path& path);

// Writes through "<path>.tmp", then replaces the file; a failed write leaves
// the old file and the ".tmp" one.
bool write_pipeline_cache(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

}  // namespace korvo::render::vk
