// The picture loader the SDL render backend calls, under the name of the
// image library's entry point: PNG only, through the project's decoder, so
// that no image library is needed.
#pragma once

#include <SDL3/SDL_iostream.h>
#include <SDL3/SDL_surface.h>

#include <cstddef>

namespace vantrel::ui::sdl {

// The most bytes read from a stream; a stream claiming more is refused.
inline constexpr size_t max_picture_stream = size_t{64} << 20;

// An ABGR8888 surface (bytes R, G, B, A) of the PNG in `stream`, or null
// with SDL's error set. A null `type` reads as PNG; any other type must be
// "png" in any case. With `close_stream` the stream is closed on every path
// once it is known not to be null.
SDL_Surface* IMG_LoadTyped_IO(SDL_IOStream* stream, bool close_stream, const char* type);

}  // namespace vantrel::ui::sdl
