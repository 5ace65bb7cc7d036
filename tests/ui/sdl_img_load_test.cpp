// The PNG loader: types, errors, the surface it makes, and the stream it is
// given closed on every path when asked (a stream of our own counts closes).
#include <gtest/gtest.h>

#include <SDL3/SDL_error.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/png/png.h"
#include "ui/sdl/img_load.h"

namespace vantrel::ui::sdl {
namespace {

// A 3 x 2 picture with translucent pixels; words are R | G << 8 | B << 16 | A << 24.
const std::vector<uint32_t> picture = {0xFF0000FF, 0x8000FF00, 0x00FF0000, 0x40102030, 0xFFFFFFFF, 0x7F7F7F7F};

// The encoder gets a bare pointer, so the 3 and 2 must match the six words of the picture.
std::vector<uint8_t> picture_png() { return korvo::png::encode(picture.data(), 3, 2); }

// The first bytes of a JPEG file (start of image, JFIF application segment).
const std::vector<uint8_t> jpeg_bytes = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01,
                                         0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0xFF, 0xD9};

// A stream over bytes that may claim another size than it has, or fail
// after some bytes, and counts how often it is closed.
struct TestStream {
  // The tests fill these fields by position (bytes, claimed size, failure point), so their order
  // must stay as it is.
  std::vector<uint8_t> bytes;
  // Only the size callback reports this; reads and seeks from the end go by the real bytes. Any
  // value but -2 is passed on unchanged, so -1 reaches the loader as a negative size.
  int64_t claimed_size = -2;  // -2: the true size
  // Counted from the start of the stream. At SIZE_MAX the end of the bytes comes first and no read
  // fails.
  size_t fail_after = SIZE_MAX;
  size_t position = 0;
  int closes = 0;

  // SDL keeps this object's address as the callbacks' data, so the TestStream must stay where it
  // is until the stream is closed. It also outlives the close, which is why the count can still be
  // read afterwards.
  SDL_IOStream* open() {
    SDL_IOStreamInterface iface;
    // Clears the table and sets the version that SDL_OpenIO checks. The write and flush callbacks
    // stay null, as the stream is only read.
    SDL_INIT_INTERFACE(&iface);
    iface.size = [](void* data) -> Sint64 {
      auto* self = static_cast<TestStream*>(data);
      return self->claimed_size == -2 ? static_cast<Sint64>(self->bytes.size()) : self->claimed_size;
    };
    iface.seek = [](void* data, Sint64 offset, SDL_IOWhence whence) -> Sint64 {
      auto* self = static_cast<TestStream*>(data);
      const Sint64 base = whence == SDL_IO_SEEK_SET ? 0
                          : whence == SDL_IO_SEEK_CUR ? static_cast<Sint64>(self->position)
                                                      : static_cast<Sint64>(self->bytes.size());
      if (base + offset < 0) return SDL_SetError("seek before start");
      self->position = static_cast<size_t>(base + offset);
      return base + offset;
    };
    iface.read = [](void* data, void* out, size_t size, SDL_IOStatus* status) -> size_t {
      auto* self = static_cast<TestStream*>(data);
      // The failure comes only once the position has reached the limit; a read that crosses it
      // first returns the bytes before it. With fail_after 20, a read of 100 from the start gives
      // 20 bytes and the next read gives the error.
      if (self->position >= self->fail_after) {
        *status = SDL_IO_STATUS_ERROR;
        SDL_SetError("test stream failed");
        return 0;
      }
      // The nearest of three limits ends the read: what was asked for, the real bytes, and the
      // failure point.
      const size_t end = std::min({self->position + size, self->bytes.size(), self->fail_after});
      // A seek may have put the position past the end; the subtraction would then wrap around, so
      // the count is 0 instead.
      const size_t count = end > self->position ? end - self->position : 0;
      if (count == 0) *status = SDL_IO_STATUS_EOF;
      std::memcpy(out, self->bytes.data() + self->position, count);
      self->position += count;
      return count;
    };
    iface.close = [](void* data) -> bool {
      // Counts calls rather than setting a flag, so that a second close would show as 2.
      ++static_cast<TestStream*>(data)->closes;
      return true;
    };
    // SDL copies the table, so the local one may go out of scope here.
    return SDL_OpenIO(&iface, this);
  }
};

// The error stays empty when a surface was made. The surface belongs to the caller, who destroys
// it.
struct Result {
  SDL_Surface* surface = nullptr;
  std::string error;
};

Result load(TestStream& stream, bool close_stream, const char* type) {
  // Clears what an earlier case left, so that the message read below comes from this load.
  SDL_ClearError();
  SDL_IOStream* io = stream.open();
  Result result;
  result.surface = IMG_LoadTyped_IO(io, close_stream, type);
  // Copied before the stream is closed, as SDL's error text is shared by later calls on the
  // thread.
  if (!result.surface) result.error = SDL_GetError();
  // With close_stream true the loader has closed the stream already, and the pointer must not be
  // used again.
  if (!close_stream) SDL_CloseIO(io);
  return result;
}

TEST(ImgLoad, TypesAndErrors) {
  const std::vector<uint8_t> png = picture_png();
  std::vector<uint8_t> truncated(png.begin(), png.begin() + static_cast<ptrdiff_t>(png.size() / 2));
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* type;
    bool decodes;
    std::string error;  // for a failure: the whole message, or its start ending in ": "
  };
  // The type is judged before the bytes: PNG data typed jpg is refused by name, while JPEG data
  // typed png gets as far as the decoder and fails with its "PNG: " message. A null type skips the
  // name check.
  const Case cases[] = {
      {"upper-case type", png, "PNG", true, ""},
      {"lower-case type", png, "png", true, ""},
      {"mixed-case type", png, "pNg", true, ""},
      {"null type", png, nullptr, true, ""},
      {"JPEG", jpeg_bytes, "jpg", false, "IMG_LoadTyped_IO: only PNG is supported (got jpg)"},
      {"PNG bytes typed jpg", png, "jpg", false, "IMG_LoadTyped_IO: only PNG is supported (got jpg)"},
      {"empty type", png, "", false, "IMG_LoadTyped_IO: only PNG is supported (got )"},
      {"type with a dot", png, ".png", false, "IMG_LoadTyped_IO: only PNG is supported (got .png)"},
      {"JPEG typed png", jpeg_bytes, "png", false, "PNG: "},
      {"truncated PNG", truncated, "png", false, "PNG: "},
      {"empty stream", {}, "png", false, "PNG: "},
  };
  for (const Case& c : cases) {
    TestStream stream{c.bytes};
    Result result = load(stream, true, c.type);
    EXPECT_EQ(result.surface != nullptr, c.decodes) << c.name << ": " << result.error;
    // The decoder's own wording is not pinned down: its message need only start with "PNG: " and
    // have something after it. The loader's own messages are compared whole.
    if (!c.decodes && c.error.ends_with(": ")) {
      EXPECT_TRUE(result.error.starts_with(c.error)) << c.name << ": " << result.error;
      EXPECT_GT(result.error.size(), c.error.size()) << c.name << ": the decoder's reason is missing";
    } else if (!c.decodes) {
      EXPECT_EQ(result.error, c.error) << c.name;
    }
    // Null after a failed load, which SDL accepts and ignores.
    SDL_DestroySurface(result.surface);
  }
}

// Without a stream there is nothing to close, so the same message is expected for either flag, and
// with a null type as well.
TEST(ImgLoad, NullStream) {
  SDL_ClearError();
  EXPECT_EQ(IMG_LoadTyped_IO(nullptr, true, "png"), nullptr);
  EXPECT_STREQ(SDL_GetError(), "IMG_LoadTyped_IO: no stream");
  EXPECT_EQ(IMG_LoadTyped_IO(nullptr, false, nullptr), nullptr);
  EXPECT_STREQ(SDL_GetError(), "IMG_LoadTyped_IO: no stream");
}

TEST(ImgLoad, SurfaceHoldsThePixelsAsRgbaBytes) {
  TestStream stream{picture_png()};
  Result result = load(stream, true, "png");
  ASSERT_NE(result.surface, nullptr) << result.error;
  SDL_Surface* surface = result.surface;
  // ABGR8888 names the channels from the highest bits down, so on a little-endian machine the
  // bytes in memory run R, G, B, A.
  EXPECT_EQ(surface->format, SDL_PIXELFORMAT_ABGR8888);
  ASSERT_EQ(surface->w, 3);
  ASSERT_EQ(surface->h, 2);
  // The colours are straight, not premultiplied: the second pixel keeps green 0xFF at alpha 0x80,
  // and the third keeps blue 0xFF at alpha 0.
  const uint8_t expected[2][12] = {
      {0xFF, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x80, 0x00, 0x00, 0xFF, 0x00},
      {0x30, 0x20, 0x10, 0x40, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x7F, 0x7F, 0x7F},
  };
  for (int row = 0; row < 2; ++row) {
    // Rows are stepped by the pitch, since SDL may pad them beyond the 12 bytes that three pixels
    // take.
    const auto* bytes = static_cast<const uint8_t*>(surface->pixels) + row * surface->pitch;
    for (int i = 0; i < 12; ++i) EXPECT_EQ(bytes[i], expected[row][i]) << "row " << row << " byte " << i;
  }
  SDL_DestroySurface(surface);
}

// Every path after the null check, with close_stream true and false; the
// reading failures give null with an error, never a read of the claimed size.
TEST(ImgLoad, StreamClosedOnEveryPath) {
  const std::vector<uint8_t> png = picture_png();
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int64_t claimed_size;
    size_t fail_after;
    const char* type;
    bool decodes;
    std::string error_start;
  };
  // The cap is 64 MiB, 67108864 bytes, and the case past it claims 67108865. A claim under the cap
  // but 100 bytes beyond the data is found out only when the reads run dry. The failure at byte 20
  // falls inside the PNG's header, before any picture data.
  const Case cases[] = {
      {"decodes", png, -2, SIZE_MAX, "png", true, ""},
      {"wrong type", png, -2, SIZE_MAX, "gif", false, "IMG_LoadTyped_IO: only PNG"},
      {"bad PNG", jpeg_bytes, -2, SIZE_MAX, "png", false, "PNG: "},
      {"unknown size", png, -1, SIZE_MAX, "png", false, "PNG: "},
      {"claims 1 TiB", png, int64_t{1} << 40, SIZE_MAX, "png", false, "IMG_LoadTyped_IO: stream too large"},
      {"claims one byte past the cap", png, (int64_t{64} << 20) + 1, SIZE_MAX, "png", false,
       "IMG_LoadTyped_IO: stream too large"},
      {"claims more than it has", png, static_cast<int64_t>(png.size()) + 100, SIZE_MAX, "png", false,
       "IMG_LoadTyped_IO: stream ended"},
      {"fails mid-read", png, -2, 20, "png", false, "IMG_LoadTyped_IO: stream ended"},
  };
  for (const Case& c : cases) {
    for (bool close_stream : {true, false}) {
      // A new stream for each flag value, so the count starts from 0 and the position from the
      // first byte.
      TestStream stream{c.bytes, c.claimed_size, c.fail_after};
      SDL_ClearError();
      SDL_IOStream* io = stream.open();
      ASSERT_NE(io, nullptr);
      SDL_Surface* surface = IMG_LoadTyped_IO(io, close_stream, c.type);
      const std::string error = surface ? "" : SDL_GetError();
      EXPECT_EQ(surface != nullptr, c.decodes) << c.name << ": " << error;
      if (!c.decodes) {
        EXPECT_TRUE(error.starts_with(c.error_start)) << c.name << ": " << error;
      }
      // Checked before the test closes anything itself, so the count is the loader's doing alone.
      EXPECT_EQ(stream.closes, close_stream ? 1 : 0) << c.name << (close_stream ? " (close)" : " (keep open)");
      if (!close_stream) {
        SDL_CloseIO(io);
        // The one close counted here is the test's own.
        EXPECT_EQ(stream.closes, 1) << c.name << ": the stream was closed behind the caller's back";
      }
      SDL_DestroySurface(surface);
    }
  }
}

}  // namespace
}  // namespace vantrel::ui::sdl
