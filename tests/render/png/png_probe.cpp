// A command-line face of the PNG codec for the interoperability script:
//   png_probe decode FILE RAW   writes "W H" and the RGBA bytes to RAW,
//                               or prints the reader's message and exits 1
//   png_probe encode RAW W H FILE
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "render/png/png.h"

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "decode") == 0) {
    korvo::png::Image image;
    std::string error;
    if (!korvo::png::read_file(argv[2], image, &error)) {
      std::printf("%s\n", error.c_str());
      return 1;
    }
    std::ofstream raw(argv[3], std::ios::binary);
    raw.write(reinterpret_cast<const char*>(image.rgba.data()),
              static_cast<std::streamsize>(image.rgba.size() * 4));
    std::printf("%u %u\n", image.width, image.height);
    return raw ? 0 : 2;
  }
  if (argc == 6 && std::strcmp(argv[1], "encode") == 0) {
    std::ifstream raw(argv[2], std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
    uint32_t w = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
    uint32_t h = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10));
    if (bytes.size() != size_t{w} * h * 4) return 2;
    std::vector<uint32_t> pixels(size_t{w} * h);
    std::memcpy(pixels.data(), bytes.data(), bytes.size());
    return korvo::png::write_file(argv[5], pixels.data(), w, h) ? 0 : 1;
  }
  std::fprintf(stderr, "usage: png_probe decode FILE RAW | encode RAW W H FILE\n");
  return 2;
}
