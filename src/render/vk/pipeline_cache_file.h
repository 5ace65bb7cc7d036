#pragma once
// The pipeline cache file: "KVPC", version 1, the polygon pipeline keys a run
// built, then the driver's own pipeline-cache blob. Reading never trusts the
// counts: a damaged file yields what lies wholly inside it, or nothing.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace korvo::render::vk {

struct PipelineCacheFile {
    std::vector<uint32_t> keys;
    std::vector<uint8_t> blob;
};

PipelineCacheFile parse_pipeline_cache(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> build_pipeline_cache(const std::vector<uint32_t>& keys, const std::vector<uint8_t>& blob);

// Far above a real file: 16,384 keys take 64 KiB, a driver's blob for a few
// hundred pipelines a few MiB.
constexpr uint64_t kMaxPipelineCacheBytes = uint64_t{128} << 20;
// Far above the pipelines a game uses; a file listing more (all 16,384 keys
// would take a minute to build) has only these built at start.
constexpr size_t kMaxPrebuiltPipelines = 1024;

// The whole file; empty when it is missing or cannot be read (not a regular
// file, larger than kMaxPipelineCacheBytes), `problem` then naming the file
// and what is wrong with it (left empty for a missing file).
std::vector<uint8_t> read_file_bytes(const std::filesystem::path& path, std::string* problem = nullptr);

// The polygon pipelines to build at start: the file's keys cut to 14 bits,
// each once, in file order, at most `limit` of them; `skipped` counts the
// further distinct keys left out.
std::vector<uint32_t> keys_to_prebuild(const PipelineCacheFile& file, size_t limit, size_t* skipped);

// Writes through "<path>.tmp", flushed and closed before it replaces the
// file; a failed save leaves the old file as it was.
bool write_pipeline_cache(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

}  // namespace korvo::render::vk
