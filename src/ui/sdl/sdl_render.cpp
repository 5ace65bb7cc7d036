#include "ui/sdl/sdl_render.h"

#include <SDL3/SDL_iostream.h>
#include <SDL3/SDL_surface.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/sdl/img_load.h"
#include "ui/ui.h"

namespace vantrel::ui::sdl {
namespace {

// The largest texture side made here, whatever the renderer would take (a
// software renderer takes any size).
constexpr int max_texture_side = 16384;

// The record behind a compiled-geometry handle (the handle is its address):
// SDL's vertices without the translation, and whole triangles only.
struct Geometry {
  std::vector<SDL_Vertex> vertices;
  std::vector<int> indices;
  // An index out of range: SDL would read past the vertices, so the
  // geometry is never drawn.
  bool stray_index = false;
};

float channel(uint8_t value) { return static_cast<float>(value) / 255.0f; }

bool usable(float value) { return std::fabs(value) <= RenderInterface::max_coordinate; }  // false for NaN

// The type IMG_LoadTyped_IO takes: the text after the file name's last '.'.
std::string extension(const std::string& source) {
  const size_t name = source.find_last_of("/\\");
  const size_t dot = source.rfind('.');
  if (dot == std::string::npos || (name != std::string::npos && dot < name)) return {};
  return source.substr(dot + 1);
}

}  // namespace

RenderInterface::RenderInterface(SDL_Renderer* renderer) : renderer_(renderer) {}

void RenderInterface::begin_frame() {
  SDL_SetRenderViewport(renderer_, nullptr);
  SDL_SetRenderClipRect(renderer_, nullptr);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND_PREMULTIPLIED);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  // The layer's scissor outlives frames: it is not asked for again.
  apply_clip();
}

void RenderInterface::end_frame() { SDL_SetRenderClipRect(renderer_, nullptr); }

CompiledGeometryHandle RenderInterface::CompileGeometry(std::span<const Vertex> vertices,
                                                        std::span<const int> indices) {
  auto* geometry = new Geometry;
  geometry->vertices.reserve(vertices.size());
  for (const Vertex& vertex : vertices) {
    const PremultipliedColour& c = vertex.colour;
    geometry->vertices.push_back({{vertex.position.x, vertex.position.y},
                                  {channel(c.red), channel(c.green), channel(c.blue), channel(c.alpha)},
                                  {vertex.tex_coord.x, vertex.tex_coord.y}});
  }
  geometry->indices.assign(indices.begin(), indices.begin() + static_cast<ptrdiff_t>(indices.size() / 3 * 3));
  for (int index : geometry->indices) {
    if (index < 0 || static_cast<size_t>(index) >= vertices.size()) geometry->stray_index = true;
  }
  return reinterpret_cast<CompiledGeometryHandle>(geometry);
}

void RenderInterface::RenderGeometry(CompiledGeometryHandle handle, Vector2f translation, TextureHandle texture) {
  const auto* geometry = reinterpret_cast<const Geometry*>(handle);
  if (!geometry || geometry->stray_index || geometry->indices.empty() || clip_empty_) return;
  std::vector<SDL_Vertex> moved = geometry->vertices;
  for (SDL_Vertex& vertex : moved) {
    vertex.position.x += translation.x;
    vertex.position.y += translation.y;
    // SDL is never handed NaN or a position its rasteriser overflows on.
    if (!usable(vertex.position.x) || !usable(vertex.position.y)) return;
  }
  SDL_RenderGeometry(renderer_, reinterpret_cast<SDL_Texture*>(texture), moved.data(), static_cast<int>(moved.size()),
                     geometry->indices.data(), static_cast<int>(geometry->indices.size()));
}

void RenderInterface::ReleaseGeometry(CompiledGeometryHandle handle) { delete reinterpret_cast<Geometry*>(handle); }

TextureHandle RenderInterface::LoadTexture(Vector2i& dimensions, const std::string& source) {
  FileInterface* files = file_interface();
  std::string bytes;
  // load_file checks every step and the cap, so a folder or a failing file
  // never becomes a huge allocation.
  if (!files || !files->load_file(source, bytes, max_texture_file) || bytes.empty()) return 0;
  const std::string type = extension(source);
  SDL_Surface* surface = IMG_LoadTyped_IO(SDL_IOFromConstMem(bytes.data(), bytes.size()), true, type.c_str());
  if (!surface) return 0;
  SDL_Texture* texture = nullptr;
  if (SDL_PremultiplySurfaceAlpha(surface, false))
    texture = upload(surface->pixels, surface->pitch, surface->w, surface->h);
  if (texture) dimensions = {surface->w, surface->h};
  SDL_DestroySurface(surface);
  return reinterpret_cast<TextureHandle>(texture);
}

TextureHandle RenderInterface::GenerateTexture(std::span<const uint8_t> source, Vector2i dimensions) {
  if (dimensions.x <= 0 || dimensions.y <= 0 || dimensions.x > max_texture_side || dimensions.y > max_texture_side)
    return 0;
  const size_t count = size_t(dimensions.x) * size_t(dimensions.y);
  if (source.size() / 4 < count) return 0;  // never read past the bytes given
  return reinterpret_cast<TextureHandle>(upload(source.data(), dimensions.x * 4, dimensions.x, dimensions.y));
}

void RenderInterface::ReleaseTexture(TextureHandle texture) {
  SDL_DestroyTexture(reinterpret_cast<SDL_Texture*>(texture));
}

void RenderInterface::EnableScissorRegion(bool enable) {
  scissor_enabled_ = enable;
  apply_clip();
}

void RenderInterface::SetScissorRegion(Rectanglei region) {
  scissor_ = region;
  apply_clip();
}

void RenderInterface::apply_clip() {
  clip_empty_ = false;
  if (!scissor_enabled_) {
    SDL_SetRenderClipRect(renderer_, nullptr);
    return;
  }
  int width = 0, height = 0;
  SDL_GetCurrentRenderOutputSize(renderer_, &width, &height);
  // SDL reads a negative size as "no clip", so an inverted or empty region
  // must never reach it; 64-bit sums keep extreme corners exact.
  const auto clamp = [](int value, int limit) { return static_cast<int>(std::clamp<int64_t>(value, 0, limit)); };
  const int left = clamp(scissor_.left, width), right = clamp(scissor_.right, width);
  const int top = clamp(scissor_.top, height), bottom = clamp(scissor_.bottom, height);
  if (left >= right || top >= bottom) {
    clip_empty_ = true;
    return;
  }
  const SDL_Rect rect{left, top, right - left, bottom - top};
  SDL_SetRenderClipRect(renderer_, &rect);
}

SDL_Texture* RenderInterface::upload(const void* pixels, int pitch, int width, int height) {
  if (width <= 0 || height <= 0 || width > max_texture_side || height > max_texture_side) return nullptr;
  SDL_Texture* texture =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, width, height);
  if (!texture) return nullptr;
  // The texture's blend mode, not the renderer's, governs textured triangles;
  // nearest sampling draws pictures as the overlay's rasteriser does.
  if (!SDL_UpdateTexture(texture, nullptr, pixels, pitch) ||
      !SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND_PREMULTIPLIED) ||
      !SDL_SetTextureScaleMode(texture, SDL_SCALEMODE_NEAREST)) {
    SDL_DestroyTexture(texture);
    return nullptr;
  }
  return texture;
}

}  // namespace vantrel::ui::sdl
