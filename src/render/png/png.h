// PNG reading and writing on top of our zlib streams. The writer makes 8-bit
// RGBA files; the reader takes the common non-interlaced 8-bit files and
// always returns RGBA. Anything else is refused with a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace korvo::png {

// Pixels are R in bits 0-7, G 8-15, B 16-23, A 24-31 (bytes R, G, B, A in
// memory), rows top to bottom, tightly packed.
struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> rgba;
};

bool decode(const uint8_t* data, size_t size, Image& out, std::string* error);
// Only a regular file is read, and only when it starts with the PNG
// signature and is no larger than the largest picture the decoder takes
// could make it (about 1 GiB).
bool read_file(const std::filesystem::path& file, Image& out, std::string* error);
std::vector<uint8_t> encode(const uint32_t* rgba, uint32_t width, uint32_t height);
// Writes "<file>.tmp" and renames it to the file once it is whole. False
// when any step fails: the temporary file is removed, and whatever stood
// under the file's name stays as it was (nothing, or an older picture).
bool write_file(const std::filesystem::path& file, const uint32_t* rgba, uint32_t width,
                uint32_t height);

uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0);

}  // namespace korvo::png
