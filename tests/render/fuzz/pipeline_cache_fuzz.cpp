// libFuzzer target of the pipeline cache file: any bytes are read without
// trusting their counts, what is read lies inside the input, and writing it
// again gives a file that reads back the same (and, when the input was one
// whole file, the input itself).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/check.h"
#include "render/vk/pipeline_cache_file.h"

namespace {

using korvo::fuzz::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korvo::render::vk;
    const std::vector<uint8_t> bytes(data, data + size);
    const PipelineCacheFile file = parse_pipeline_cache(bytes);
    check(16 + 4 * file.keys.size() + file.blob.size() <= size || (file.keys.empty() && file.blob.empty()));

    const std::vector<uint8_t> built = build_pipeline_cache(file.keys, file.blob);
    const PipelineCacheFile again = parse_pipeline_cache(built);
    check(again.keys == file.keys && again.blob == file.blob);
    // A file read whole (its blob ending where the input ends) is rebuilt as it was.
    if (!file.blob.empty() && built.size() == size) check(built == bytes);
    return 0;
}
