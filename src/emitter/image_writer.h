#pragma once
// Writes a translated image as C++ sources: one header of declarations, the
// function bodies spread over a fixed number of parts so that they compile
// in parallel, and the registration tables.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "emitter/code_image.h"
#include "emitter/image_model.h"

namespace korvo::emitter {

struct WriteOptions {
    std::filesystem::path out_dir;
    int parts = 8;
    std::string source_name;                 // named in each file's first line
    std::map<uint32_t, std::string> patches; // function start -> host patch run after its body
};

// Files that already hold the same text are left alone, so a rebuild only
// recompiles what changed. Returns false with error set when a file cannot
// be written.
bool write_image(const ImageModel& model, const CodeImage& image, const WriteOptions& options,
                 std::string& error);

}  // namespace korvo::emitter
