// The layer's render interface on SDL's 2D renderer, for the launcher's
// window and for render-target textures (its screenshots): premultiplied
// triangles, ABGR8888 textures (bytes R, G, B, A), one clip rectangle.
#pragma once

#include <SDL3/SDL_render.h>

#include <cstddef>

#include "ui/interfaces.h"

namespace vantrel::ui::sdl {

class RenderInterface : public ui::RenderInterface {
 public:
  // The largest picture file LoadTexture reads.
  static constexpr size_t max_texture_file = size_t{64} << 20;
  // Positions further out than this, after the translation, are taken as
  // broken: SDL's software renderer keeps positions as ints with one bit of
  // fraction, and floats lose whole pixels beyond 2^24 anyway.
  static constexpr float max_coordinate = 16777216.0f;

  // Not owned; it must outlive every texture made here.
  explicit RenderInterface(SDL_Renderer* renderer);
  ~RenderInterface() override = default;
  RenderInterface(const RenderInterface&) = delete;
  RenderInterface& operator=(const RenderInterface&) = delete;

  // On the renderer's current target (the window or a target texture):
  // clears it to opaque black, so areas the page leaves bare are never
  // stale, and sets the whole target as viewport, premultiplied blending
  // and no clip.
  void begin_frame();
  // Clears the clip, so that the host's own drawing is not cut.
  void end_frame();

  CompiledGeometryHandle CompileGeometry(std::span<const Vertex> vertices, std::span<const int> indices) override;
  // Geometry with an index out of range, a position that is not finite or
  // beyond max_coordinate, or inside an empty scissor is not drawn.
  void RenderGeometry(CompiledGeometryHandle geometry, Vector2f translation, TextureHandle texture) override;
  void ReleaseGeometry(CompiledGeometryHandle geometry) override;
  // A PNG read through the layer's file interface, premultiplied here; 0
  // when it cannot be read, decoded or uploaded.
  TextureHandle LoadTexture(Vector2i& dimensions, const std::string& source) override;
  // 0 for an empty size, fewer bytes than the size needs, or a size the
  // renderer cannot hold.
  TextureHandle GenerateTexture(std::span<const uint8_t> source, Vector2i dimensions) override;
  void ReleaseTexture(TextureHandle texture) override;
  void EnableScissorRegion(bool enable) override;
  void SetScissorRegion(Rectanglei region) override;

 private:
  // Hands the scissor state to SDL, clamped to the current target.
  void apply_clip();
  SDL_Texture* upload(const void* pixels, int pitch, int width, int height);

  SDL_Renderer* renderer_;
  bool scissor_enabled_ = false;
  Rectanglei scissor_;
  // The clip left no pixel of the target.
  bool clip_empty_ = false;
};

}  // namespace vantrel::ui::sdl
