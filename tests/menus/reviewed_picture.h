// Comparing a drawn picture with its reviewed one, exactly.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "render/png/png.h"

namespace vantrel::frontend::test {

// Fails unless `pixels` (width x height, RGBA) are the reviewed picture at
// `reference`; a differing run's picture is kept in the test's temporary
// folder for looking at. KORVO_WRITE_REFERENCE=1 writes them there instead.
// A reference that does not read is a fatal failure: callers wrap the call
// in ASSERT_NO_FATAL_FAILURE.
inline void match_reviewed_picture(const std::filesystem::path& reference, const std::vector<uint32_t>& pixels,
                                   uint32_t width, uint32_t height) {
  if (std::getenv("KORVO_WRITE_REFERENCE") != nullptr) {
    EXPECT_TRUE(korvo::png::write_file(reference, pixels.data(), width, height)) << reference;
    return;
  }
  korvo::png::Image want;
  std::string error;
  ASSERT_TRUE(korvo::png::read_file(reference, want, &error)) << error;
  if (want.width != width || want.height != height || want.rgba != pixels) {
    const std::filesystem::path actual = std::filesystem::path(::testing::TempDir()) / reference.filename();
    korvo::png::write_file(actual, pixels.data(), width, height);
    ADD_FAILURE() << "the picture differs from " << reference << "; this run's is " << actual;
  }
}

}  // namespace vantrel::frontend::test
