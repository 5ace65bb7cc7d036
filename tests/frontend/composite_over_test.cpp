// Blending the overlay's premultiplied picture over the game's frame.

#include "frontend/composite_over.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace vantrel::frontend {
namespace {

uint32_t pixel(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return a << 24 | b << 16 | g << 8 | r; }

// The blend written out: an opaque source is copied, otherwise
// min(255, (frame x (255 - alpha) + 127) / 255 + source) per colour channel.
uint32_t expected_channel(uint32_t frame, uint32_t source, uint32_t alpha) {
  return std::min<uint32_t>(255, (frame * (255 - alpha) + 127) / 255 + source);
}

TEST(CompositeOver, EveryFrameSourceAndAlphaValue) {
  // One 256x256 frame per alpha: in red the frame value runs along x and the
  // source value along y, in green the other way round, so every pair of
  // values meets under every alpha.
  std::vector<uint32_t> frame(256 * 256), image(256 * 256);
  for (uint32_t alpha = 0; alpha < 256; ++alpha) {
    for (uint32_t y = 0; y < 256; ++y) {
      for (uint32_t x = 0; x < 256; ++x) {
        frame[y * 256 + x] = pixel(x, y, 255 - x, 0);
        image[y * 256 + x] = pixel(y, x, (x * y) & 0xFF, alpha);
      }
    }
    composite_over(frame.data(), 256, 256, image.data(), 256, 256, 0, 0);
    for (uint32_t y = 0; y < 256; ++y) {
      for (uint32_t x = 0; x < 256; ++x) {
        const uint32_t want = alpha == 255 ? image[y * 256 + x]
                                           : pixel(expected_channel(x, y, alpha), expected_channel(y, x, alpha),
                                                   expected_channel(255 - x, (x * y) & 0xFF, alpha), 255);
        ASSERT_EQ(frame[y * 256 + x], want) << "x " << x << " y " << y << " alpha " << alpha;
      }
    }
  }
}

TEST(CompositeOver, WorkedValues) {
  const struct {
    uint32_t frame, image, want;
  } cases[] = {
      {pixel(200, 0, 255, 255), pixel(50, 0, 10, 128), pixel(150, 0, 137, 255)},  // 25527/255 = 100; 32512/255 = 127
      {pixel(255, 255, 255, 0), pixel(10, 0, 0, 0), pixel(255, 255, 255, 255)},      // clamped, made opaque
      {pixel(1, 2, 3, 4), pixel(9, 8, 7, 255), pixel(9, 8, 7, 255)},                 // copied
      {pixel(0, 0, 0, 0), pixel(0, 0, 0, 0), pixel(0, 0, 0, 255)},
  };
  for (const auto& c : cases) {
    uint32_t frame = c.frame;
    composite_over(&frame, 1, 1, &c.image, 1, 1, 0, 0);
    EXPECT_EQ(frame, c.want) << std::hex << c.frame << " " << c.image;
  }
}

TEST(CompositeOver, RowsOfEveryLength) {
  // Rows are blended in groups of pixels with the rest one by one: every
  // length from 1 to 13, with values from a fixed pseudo-random sequence.
  uint32_t seed = 12345;
  const auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (uint32_t width = 1; width <= 13; ++width) {
    std::vector<uint32_t> frame(width), image(width), want(width);
    for (uint32_t x = 0; x < width; ++x) {
      frame[x] = next();
      image[x] = next();
      if (x % 5 == 0) image[x] |= 0xFF00'0000;
      if (x % 7 == 0) image[x] &= 0x00FF'FFFF;
      const uint32_t a = image[x] >> 24;
      const auto channel = [&](int shift) {
        return expected_channel((frame[x] >> shift) & 0xFF, (image[x] >> shift) & 0xFF, a);
      };
      want[x] = a == 255 ? image[x] : pixel(channel(0), channel(8), channel(16), 255);
    }
    composite_over(frame.data(), width, 1, image.data(), width, 1, 0, 0);
    EXPECT_EQ(frame, want) << "width " << width;
  }
}

TEST(CompositeOver, ClippedToTheFrame) {
  const uint32_t kOpaque = pixel(1, 1, 1, 255);
  const struct {
    uint32_t image_width, image_height, x, y;
    const char* want;  // the 4x3 frame afterwards, '#' where the image landed
  } cases[] = {
      {2, 2, 0, 0, "##..##......"},
      {2, 2, 3, 2, "...........#"},
      {9, 9, 1, 1, ".....###.###"},
      {2, 2, 4, 0, "............"},
      {2, 2, 0, 3, "............"},
      {2, 2, 0xFFFFFFFF, 0xFFFFFFFF, "............"},
      {0, 0, 0, 0, "............"},
  };
  for (const auto& c : cases) {
    std::vector<uint32_t> frame(12, 0);
    const std::vector<uint32_t> image(size_t{c.image_width} * c.image_height, kOpaque);
    composite_over(frame.data(), 4, 3, image.data(), c.image_width, c.image_height, c.x, c.y);
    std::string seen;
    for (uint32_t p : frame) seen += p == kOpaque ? '#' : '.';
    EXPECT_EQ(seen, c.want) << c.image_width << "x" << c.image_height << " at " << c.x << "," << c.y;
  }
}

}  // namespace
}  // namespace vantrel::frontend
