// The overlay's pages drawn on the CPU: the UI layer's render interface
// rasterising coloured and textured triangles, with one scissor rectangle,
// into a premultiplied RGBA target that the overlay hands to the game
// thread after each render. Pixel words hold red in bits 0-7, green 8-15,
// blue 16-23 and alpha 24-31; rows are packed, top row first.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/interfaces.h"

namespace vantrel::frontend {

class SoftRenderer : public ui::RenderInterface {
 public:
  // Read by the overlay after each render.
  std::vector<uint32_t> target;
  int32_t width = 0, height = 0;
  bool scissor_enabled = false;
  ui::Rectanglei scissor;  // right and bottom exclusive

  // The record behind a compiled-geometry handle (the handle is its address).
  struct Geometry {
    std::vector<ui::Vertex> vertices;
    std::vector<int> indices;
  };
  // The record behind a texture handle: premultiplied pixels. A size of 0
  // (read as signed, 0 or below) means no pixels.
  struct Texture {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
  };

  // The largest target side; a frame beyond it is drawn as 0 x 0.
  static constexpr uint32_t max_side = 16384;
  // The largest picture file LoadTexture reads.
  static constexpr size_t max_texture_file = size_t{64} << 20;

  // Which row forms the renderer may use: the widest this CPU runs, or the
  // four-pixel SSE2 one every x86-64 CPU has (the same bytes either way).
  enum class Rows { widest, sse2 };
  explicit SoftRenderer(Rows rows = Rows::widest);
  ~SoftRenderer() override = default;

  // Sizes the target and clears every pixel to transparent black.
  void begin_frame(uint32_t frame_width, uint32_t frame_height);

  ui::CompiledGeometryHandle CompileGeometry(std::span<const ui::Vertex> vertices,
                                             std::span<const int> indices) override;
  void RenderGeometry(ui::CompiledGeometryHandle geometry, ui::Vector2f translation,
                      ui::TextureHandle texture) override;
  void ReleaseGeometry(ui::CompiledGeometryHandle geometry) override;
  // A PNG file read through the layer's file interface, premultiplied here.
  ui::TextureHandle LoadTexture(ui::Vector2i& dimensions, const std::string& source) override;
  ui::TextureHandle GenerateTexture(std::span<const uint8_t> source, ui::Vector2i dimensions) override;
  void ReleaseTexture(ui::TextureHandle texture) override;
  void EnableScissorRegion(bool enable) override;
  void SetScissorRegion(ui::Rectanglei region) override;

 private:
  void rasterize_triangle(const ui::Vertex& v0, const ui::Vertex& v1, const ui::Vertex& v2,
                          ui::Vector2f translation, const Texture* texture);
  // Two triangles over the same pixel box in one pass, with the bytes of
  // drawing one after the other: a quad's halves that go pixel by pixel
  // (glyphs, pictures), or a flat box's by spans. False, having drawn
  // nothing, for any other pair.
  bool rasterize_quad(const ui::Vertex* const (&corners)[6], ui::Vector2f translation, const Texture* texture);
  // The pixels draws keep within: the target, cut by the scissor when on.
  ui::Rectanglei limits() const;

  // Rows of the per-pixel path and translucent spans go eight pixels at a
  // time (AVX2) rather than four.
  bool wide_rows_ = false;
};

}  // namespace vantrel::frontend
