// A window's picture against its reviewed copy in the tests' data folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "render/png/png.h"
#include "x_client.h"

namespace vantrel::frontend::test {

// The picture as PNG words (0xAABBGGRR), opaque.
inline std::vector<uint32_t> words_of(const Picture& p) {
  std::vector<uint32_t> words(p.rgb.size());
  for (size_t i = 0; i < words.size(); ++i) {
    const uint32_t rgb = p.rgb[i];
    words[i] = 0xFF00'0000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
  }
  return words;
}

// `words` (PNG words, `width` x `height`) against the picture at
// `reference`, every channel within 2 steps: the presenter's filtering may
// round one a step either way. With KORVO_WRITE_REFERENCE set the picture
// is written there instead.
inline void expect_like_reviewed(const std::vector<uint32_t>& words, uint32_t width, uint32_t height,
                                 const std::filesystem::path& reference) {
  if (std::getenv("KORVO_WRITE_REFERENCE") != nullptr) {
    EXPECT_TRUE(korvo::png::write_file(reference, words.data(), width, height));
    return;
  }
  korvo::png::Image reviewed;
  ASSERT_TRUE(korvo::png::read_file(reference, reviewed, nullptr)) << reference;
  ASSERT_EQ(reviewed.width, width);
  ASSERT_EQ(reviewed.height, height);
  size_t off = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    for (int shift = 0; shift < 32; shift += 8) {
      if (std::abs(int(words[i] >> shift & 0xFF) - int(reviewed.rgba[i] >> shift & 0xFF)) > 2) {
        ++off;
        break;
      }
    }
  }
  EXPECT_EQ(off, 0u) << "pixels unlike the reviewed picture " << reference;
}

inline void expect_like_reviewed(const Picture& shown, const std::filesystem::path& reference) {
  expect_like_reviewed(words_of(shown), shown.width, shown.height, reference);
}

}  // namespace vantrel::frontend::test
