// SDL's software renderer drawing into a render-target texture (as the
// launcher's screenshot does), with the picture read back as RGBA words.
#pragma once

#include <SDL3/SDL_render.h>
#include <SDL3/SDL_surface.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "ui/types.h"

namespace vantrel::ui::sdl::test {

// Words hold R in bits 0-7, G 8-15, B 16-23, A 24-31.
inline uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }
inline int channel_of(uint32_t word, int c) { return static_cast<int>(word >> (8 * c) & 0xFF); }

class SoftwareTarget {
 public:
  SoftwareTarget(int width, int height) : width_(width), height_(height) {
    window_surface_ = SDL_CreateSurface(width, height, SDL_PIXELFORMAT_ABGR8888);
    if (window_surface_) renderer_ = SDL_CreateSoftwareRenderer(window_surface_);
    if (renderer_)
      target_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_TARGET, width, height);
    if (target_) ready_ = SDL_SetRenderTarget(renderer_, target_);
  }
  ~SoftwareTarget() {
    SDL_DestroyTexture(target_);
    SDL_DestroyRenderer(renderer_);
    SDL_DestroySurface(window_surface_);
  }
  SoftwareTarget(const SoftwareTarget&) = delete;
  SoftwareTarget& operator=(const SoftwareTarget&) = delete;

  bool ready() const { return ready_; }
  SDL_Renderer* renderer() const { return renderer_; }

  // The target's pixels, top row first; empty when they cannot be read.
  std::vector<uint32_t> read() const {
    std::vector<uint32_t> pixels;
    SDL_Surface* read = SDL_RenderReadPixels(renderer_, nullptr);
    if (!read) return pixels;
    SDL_Surface* converted = SDL_ConvertSurface(read, SDL_PIXELFORMAT_ABGR8888);
    SDL_DestroySurface(read);
    if (!converted) return pixels;
    if (converted->w == width_ && converted->h == height_) {
      pixels.resize(size_t(width_) * size_t(height_));
      for (int row = 0; row < height_; ++row) {
        std::memcpy(pixels.data() + size_t(row) * size_t(width_),
                    static_cast<const uint8_t*>(converted->pixels) + size_t(row) * size_t(converted->pitch),
                    size_t(width_) * 4);
      }
    }
    SDL_DestroySurface(converted);
    return pixels;
  }

 private:
  int width_, height_;
  SDL_Surface* window_surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* target_ = nullptr;
  bool ready_ = false;
};

// A quad of two triangles from (left, top) to (right, bottom), texture
// coordinates 0 to 1, all corners one premultiplied colour.
struct Quad {
  Vertex vertices[4];
  int indices[6] = {0, 1, 2, 0, 2, 3};
  Quad(float left, float top, float right, float bottom, PremultipliedColour colour) {
    vertices[0] = {{left, top}, colour, {0, 0}};
    vertices[1] = {{right, top}, colour, {1, 0}};
    vertices[2] = {{right, bottom}, colour, {1, 1}};
    vertices[3] = {{left, bottom}, colour, {0, 1}};
  }
};

}  // namespace vantrel::ui::sdl::test
