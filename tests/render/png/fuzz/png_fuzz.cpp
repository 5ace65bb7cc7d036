// libFuzzer target for the PNG reader: any bytes decode or fail cleanly, and
// a decoded picture encodes and decodes back to the same pixels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "render/png/png.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  korvo::png::Image image;
  std::string error;
  if (!korvo::png::decode(data, size, image, &error)) {
    if (error.empty() || image.width != 0 || !image.rgba.empty()) std::abort();
    return 0;
  }
  if (image.rgba.size() != size_t{image.width} * image.height) std::abort();
  if (image.rgba.size() > (1u << 16)) return 0;  // keep the round trip cheap
  std::vector<uint8_t> file = korvo::png::encode(image.rgba.data(), image.width, image.height);
  korvo::png::Image again;
  if (!korvo::png::decode(file.data(), file.size(), again, &error) || again.rgba != image.rgba) std::abort();
  return 0;
}
