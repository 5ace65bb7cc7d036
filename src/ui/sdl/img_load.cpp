#include "ui/sdl/img_load.h"

#include <SDL3/SDL_error.h>
#include <SDL3/SDL_stdinc.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/png/png.h"

namespace vantrel::ui::sdl {
namespace {

// The whole stream, or false with SDL's error set. The size is checked
// before anything is allocated, and a stream that ends early or fails
// mid-read is refused rather than decoded from a part.
bool read_stream(SDL_IOStream* stream, std::vector<uint8_t>& bytes) {
  const Sint64 size = SDL_GetIOSize(stream);
  if (size <= 0) return true;  // an unknown or empty size: no data, the decoder says why
  if (static_cast<uint64_t>(size) > max_picture_stream) {
    SDL_SetError("IMG_LoadTyped_IO: stream too large (%lld bytes)", static_cast<long long>(size));
    return false;
  }
  bytes.resize(static_cast<size_t>(size));
  size_t done = 0;
  while (done < bytes.size()) {
    const size_t got = SDL_ReadIO(stream, bytes.data() + done, bytes.size() - done);
    if (got == 0) break;
    done += got;
  }
  if (done != bytes.size()) {
    SDL_SetError("IMG_LoadTyped_IO: stream ended after %zu of %zu bytes", done, bytes.size());
    return false;
  }
  return true;
}

SDL_Surface* decode_png(const std::vector<uint8_t>& bytes) {
  korvo::png::Image image;
  std::string error;
  if (!korvo::png::decode(bytes.data(), bytes.size(), image, &error)) {
    SDL_SetError("PNG: %s", error.c_str());
    return nullptr;
  }
  SDL_Surface* surface =
      SDL_CreateSurface(static_cast<int>(image.width), static_cast<int>(image.height), SDL_PIXELFORMAT_ABGR8888);
  if (!surface) return nullptr;
  const size_t row_bytes = size_t{image.width} * 4;
  for (uint32_t row = 0; row < image.height; ++row) {
    std::memcpy(static_cast<uint8_t*>(surface->pixels) + size_t(row) * size_t(surface->pitch),
                image.rgba.data() + size_t(row) * image.width, row_bytes);
  }
  return surface;
}

}  // namespace

SDL_Surface* IMG_LoadTyped_IO(SDL_IOStream* stream, bool close_stream, const char* type) {
  if (!stream) {
    SDL_SetError("IMG_LoadTyped_IO: no stream");
    return nullptr;
  }
  std::vector<uint8_t> bytes;
  const bool read = read_stream(stream, bytes);
  // Closing may set an error of its own; the reading error is the one kept.
  std::string read_error = read ? std::string() : std::string(SDL_GetError());
  if (close_stream) SDL_CloseIO(stream);
  if (!read) {
    SDL_SetError("%s", read_error.c_str());
    return nullptr;
  }
  if (type && SDL_strcasecmp(type, "png") != 0) {
    SDL_SetError("IMG_LoadTyped_IO: only PNG is supported (got %s)", type);
    return nullptr;
  }
  return decode_png(bytes);
}

}  // namespace vantrel::ui::sdl
