#include "frontend/window_icon.h"

#include <SDL3/SDL_error.h>
#include <SDL3/SDL_surface.h>
#include <SDL3/SDL_video.h>

#include <cstdio>
#include <string>

#include "frontend/port_descriptor.h"
#include "render/png/png.h"

namespace vantrel::frontend {
namespace {

// Standard output, with the program's other start-up lines: a missing icon
// is no error of the run.
void say_failed(const std::string& why) { std::printf("vantrel: window icon: %s\n", why.c_str()); }

}  // namespace

void set_window_icon(SDL_Window* window) {
  const uint8_t* png = nullptr;
  size_t size = 0;
  if (!window_icon(&png, &size)) return;
  korvo::png::Image image;
  std::string error;
  if (!korvo::png::decode(png, size, image, &error)) {
    say_failed(error);
    return;
  }
  // The decoded words hold the bytes R, G, B, A in memory order.
  SDL_Surface* surface = SDL_CreateSurfaceFrom(static_cast<int>(image.width), static_cast<int>(image.height),
                                               SDL_PIXELFORMAT_RGBA32, image.rgba.data(),
                                               static_cast<int>(image.width * 4));
  if (!surface) {
    say_failed(SDL_GetError());
    return;
  }
  if (!SDL_SetWindowIcon(window, surface)) say_failed(SDL_GetError());
  SDL_DestroySurface(surface);
}

}  // namespace vantrel::frontend
