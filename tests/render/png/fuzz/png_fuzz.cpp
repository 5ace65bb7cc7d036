// libFuzzer target for the PNG reader: any bytes decode or fail cleanly, and
// a decoded picture encodes and decodes back to the same pixels. Inputs
// whose first byte is odd get every chunk's CRC made right first (the byte
// itself is dropped), so mutations reach past the CRC check into the
// chunks and the image data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/png/png.h"

namespace {

void fix_crcs(std::vector<uint8_t>& file) {
  size_t at = 8;
  while (at + 12 <= file.size()) {
    uint32_t length = (uint32_t{file[at]} << 24) | (uint32_t{file[at + 1]} << 16) |
                      (uint32_t{file[at + 2]} << 8) | file[at + 3];
    if (length > file.size() - at - 12) return;
    uint32_t crc = korvo::png::crc32(file.data() + at + 4, size_t{length} + 4);
    uint8_t* out = file.data() + at + 8 + length;
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    at += size_t{length} + 12;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<uint8_t> file(data + 1, data + size);
  if (data[0] & 1) fix_crcs(file);
  korvo::png::Image image;
  std::string error;
  if (!korvo::png::decode(file.data(), file.size(), image, &error)) {
    if (error.empty() || image.width != 0 || !image.rgba.empty()) std::abort();
    return 0;
  }
  if (image.rgba.size() != size_t{image.width} * image.height) std::abort();
  if (image.rgba.size() > (1u << 16)) return 0;  // keep the round trip cheap
  std::vector<uint8_t> again_file = korvo::png::encode(image.rgba.data(), image.width, image.height);
  korvo::png::Image again;
  if (!korvo::png::decode(again_file.data(), again_file.size(), again, &error) || again.rgba != image.rgba)
    std::abort();
  return 0;
}
