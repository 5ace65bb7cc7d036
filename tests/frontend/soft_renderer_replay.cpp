// Draws the cases soft_renderer_oracle.py writes through SoftRenderer and
// writes every target back, for the script to compare with its own drawing.
//   soft_renderer_replay CASES TARGETS [--sse2]
// --sse2 keeps to the four-pixel rows, which CPUs without AVX2 draw with.

#include <cstdio>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontend/soft_renderer.h"

namespace {

// Reads a whole case file into memory, then replays it case by case through one SoftRenderer and
// appends each finished target to the output as raw pixels. Reader hands out the values in file
// order by moving a single offset, so the order of the next() calls in main is the file format.
// The output has no sizes or separators, so whoever reads it must know each case's width and
// height.
class Reader {
 public:
  explicit Reader(std::vector<char> bytes) : bytes_(std::move(bytes)) {}
  template <typename T>
  T next() {
    T value;
    // Checked before the copy, so a short file throws instead of reading past the buffer. main
    // does not catch it, so the program ends abnormally and not with one of its own exit codes.
    if (at_ + sizeof(T) > bytes_.size()) throw std::runtime_error("the case file ends early");
    // Copied bytewise because at_ need not be aligned for T; the bytes are taken in the machine's
    // own order.
    std::memcpy(&value, bytes_.data() + at_, sizeof(T));
    at_ += sizeof(T);
    return value;
  }

 private:
  std::vector<char> bytes_;
  size_t at_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace vantrel;
  const bool sse2 = argc == 4 && std::string(argv[3]) == "--sse2";
  if (argc != 3 && !sse2) {
    std::fprintf(stderr, "usage: soft_renderer_replay CASES TARGETS [--sse2]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  // The {} is a default iterator, which marks the end of the stream. A file that did not open
  // gives an empty buffer, and the first next() throws.
  Reader cases(std::vector<char>(std::istreambuf_iterator<char>(in), {}));
  std::ofstream out(argv[2], std::ios::binary);
  frontend::SoftRenderer renderer(sse2 ? frontend::SoftRenderer::Rows::sse2 : frontend::SoftRenderer::Rows::widest);
  const uint32_t count = cases.next<uint32_t>();
  for (uint32_t n = 0; n < count; ++n) {
    // Declarators in one statement are initialised left to right, so width is read before height.
    // Two next() calls as function arguments would have no such fixed order.
    const uint32_t width = cases.next<uint32_t>(), height = cases.next<uint32_t>();
    renderer.begin_frame(width, height);
    const int32_t scissor_on = cases.next<int32_t>();
    ui::Rectanglei scissor;
    scissor.left = cases.next<int32_t>();
    scissor.top = cases.next<int32_t>();
    scissor.right = cases.next<int32_t>();
    scissor.bottom = cases.next<int32_t>();
    // The renderer is shared by all cases, so the scissor is set in each one, even when off, or
    // the last case's would carry over.
    renderer.EnableScissorRegion(scissor_on != 0);
    renderer.SetScissorRegion(scissor);
    ui::TextureHandle texture = 0;
    const int32_t has_texture = cases.next<int32_t>();
    // The two sizes are in the file even when has_texture is 0; only the texels are left out then.
    const int32_t texture_width = cases.next<int32_t>(), texture_height = cases.next<int32_t>();
    if (has_texture) {
      std::vector<uint8_t> pixels(size_t(texture_width) * size_t(texture_height) * 4);
      for (size_t i = 0; i < pixels.size(); i += 4) {
        const uint32_t word = cases.next<uint32_t>();
        std::memcpy(pixels.data() + i, &word, 4);
      }
      texture = renderer.GenerateTexture(pixels, {texture_width, texture_height});
    }
    const uint32_t geometries = cases.next<uint32_t>();
    for (uint32_t g = 0; g < geometries; ++g) {
      ui::Vector2f translation;
      translation.x = cases.next<float>();
      translation.y = cases.next<float>();
      const int32_t textured = cases.next<int32_t>();
      std::vector<ui::Vertex> vertices(cases.next<uint32_t>());
      for (ui::Vertex& vertex : vertices) {
        vertex.position.x = cases.next<float>();
        vertex.position.y = cases.next<float>();
        const uint32_t colour = cases.next<uint32_t>();
        // Red is the lowest byte: 0x80402010 gives red 0x10, green 0x20, blue 0x40 and alpha 0x80.
        vertex.colour = {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16), uint8_t(colour >> 24)};
        vertex.tex_coord.x = cases.next<float>();
        vertex.tex_coord.y = cases.next<float>();
      }
      std::vector<int> indices(cases.next<uint32_t>());
      for (int& index : indices) index = cases.next<int32_t>();
      const ui::CompiledGeometryHandle geometry = renderer.CompileGeometry(vertices, indices);
      // A geometry marked textured in a case without a texture passes handle 0 and is drawn with
      // its vertex colours.
      renderer.RenderGeometry(geometry, translation, textured ? texture : 0);
      renderer.ReleaseGeometry(geometry);
    }
    // Released only after the last geometry, since they all share it.
    renderer.ReleaseTexture(texture);
    out.write(reinterpret_cast<const char*>(renderer.target.data()),
              static_cast<std::streamsize>(renderer.target.size() * 4));
  }
  return out ? 0 : 1;
}
