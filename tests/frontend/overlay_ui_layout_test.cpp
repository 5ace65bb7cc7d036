// The overlay's layout over the visible picture and the mapping of window
// points into its context, as pure functions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "frontend/overlay_layout.h"

namespace vantrel::frontend {
namespace {

// Builds a DrawMode whose fifth field is true, where the own-image test passes false. In the cases
// below fit 0 shows the whole picture, 1 fills the window and cuts the excess, and 2 stretches.
// The default aspect of 0 leaves the shape to the frame's own width and height.
DrawMode composite(uint32_t w, uint32_t h, uint32_t ww, uint32_t wh, uint8_t fit, float aspect = 0) {
  DrawMode mode{w, h, ww, wh, true};
  mode.fit = fit;
  mode.aspect = aspect;
  return mode;
}

// One draw mode and the layout it must give. The picture rectangle is in window pixels and may
// start at a negative offset; the context size and the crop are in the frame's pixels.
struct LayoutCase {
  const char* name;
  DrawMode mode;
  float picture_x, picture_y, picture_width, picture_height;
  uint32_t context_width, context_height, crop_x, crop_y;
  float dp_ratio;
};

TEST(OverlayLayout, CompositeLayoutFitsCropsAndStretches) {
  // The 640x480 frame in a 1920x1080 window shows the arithmetic. Fit takes the smaller scale,
  // 1080 / 480 = 2.25, so the picture is 1440 wide and starts at (1920 - 1440) / 2 = 240. Crop
  // takes the larger, 3, so the picture is 1440 high and starts at -180; 180 / 3 = 60 frame rows
  // go at the top and as many at the bottom, which leaves 360. The dp ratio is the context height
  // over 720.
  const LayoutCase cases[] = {
      {"fit, picture narrower than the window", composite(640, 480, 1920, 1080, 0), 240, 0, 1440, 1080, 640, 480, 0, 0,
       480 / 720.0f},
      {"fit, window taller than the picture", composite(640, 480, 800, 800, 0), 0, 100, 800, 600, 640, 480, 0, 0,
       480 / 720.0f},
      {"fit at the presenter's aspect", composite(640, 480, 1920, 1080, 0, 16.0f / 9.0f), 0, 0, 1920, 1080, 640, 480, 0,
       0, 480 / 720.0f},
      {"crop, window wider: rows cut", composite(640, 480, 1920, 1080, 1), 0, -180, 1920, 1440, 640, 360, 0, 60, 0.5f},
      {"crop, window narrower: columns cut", composite(1280, 720, 1000, 1000, 1), -1000 * 16 / 9.0f / 2 + 500, 0,
       1000 * 16 / 9.0f, 1000, 720, 720, 280, 0, 1.0f},
      {"stretch over the whole window", composite(640, 480, 1920, 1080, 2), 0, 0, 1920, 1080, 640, 480, 0, 0,
       480 / 720.0f},
      {"a context side never drops to 0", composite(1, 1, 10000, 1, 1), 0, -4999.5f, 10000, 10000, 1, 1, 0, 0,
       1 / 720.0f},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    OverlayLayout layout;
    ASSERT_TRUE(composite_layout(c.mode, layout));
    EXPECT_NEAR(layout.picture_x, c.picture_x, 0.01f);
    EXPECT_NEAR(layout.picture_y, c.picture_y, 0.01f);
    EXPECT_NEAR(layout.picture_width, c.picture_width, 0.01f);
    EXPECT_NEAR(layout.picture_height, c.picture_height, 0.01f);
    EXPECT_EQ(layout.context_width, c.context_width);
    EXPECT_EQ(layout.context_height, c.context_height);
    EXPECT_EQ(layout.crop_x, c.crop_x);
    EXPECT_EQ(layout.crop_y, c.crop_y);
    // The image size stays that of the full frame even when the crop makes the context smaller, as
    // with 640x480 against a context of 640x360.
    EXPECT_EQ(layout.image_width, c.mode.width);
    EXPECT_EQ(layout.image_height, c.mode.height);
    EXPECT_FLOAT_EQ(layout.dp_ratio, c.dp_ratio);
  }
}

TEST(OverlayLayout, AWindowSideOf0KeepsTheLastLayout) {
  OverlayLayout layout;
  ASSERT_TRUE(composite_layout(composite(640, 480, 1920, 1080, 0), layout));
  const OverlayLayout before = layout;
  // Three modes lack a window side and the last lacks the frame's width. Each must be refused with
  // the earlier layout left as it was, so a caller can go on using it.
  for (const DrawMode& mode : {composite(640, 480, 0, 1080, 0), composite(640, 480, 1920, 0, 0),
                               composite(640, 480, 0, 0, 1), composite(0, 480, 1920, 1080, 0)}) {
    EXPECT_FALSE(composite_layout(mode, layout));
    EXPECT_EQ(layout.context_width, before.context_width);
    EXPECT_EQ(layout.picture_width, before.picture_width);
    EXPECT_EQ(layout.picture_x, before.picture_x);
  }
}

TEST(OverlayLayout, APresenterAspectThatIsNotANumberFallsBackToTheFrames) {
  OverlayLayout layout;
  // None of these can serve as a ratio, so the frame's 640 / 480 counts instead: 1080 * 4 / 3 =
  // 1440.
  for (float aspect : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -2.0f}) {
    ASSERT_TRUE(composite_layout(composite(640, 480, 1920, 1080, 0, aspect), layout));
    EXPECT_FLOAT_EQ(layout.picture_width, 1440);
    EXPECT_EQ(layout.context_width, 640u);
  }
}

TEST(OverlayLayout, AnImageOfItsOwnCoversTheWindowOneToOne) {
  // With the fifth field false the context has the window's size and nothing is cropped. The dp
  // ratio is 1080 / 720 = 1.5.
  const OverlayLayout layout = own_image_layout(DrawMode{1920, 1080, 1920, 1080, false});
  EXPECT_EQ(layout.context_width, 1920u);
  EXPECT_EQ(layout.context_height, 1080u);
  EXPECT_EQ(layout.crop_x, 0u);
  EXPECT_EQ(layout.crop_y, 0u);
  EXPECT_EQ(layout.picture_x, 0);
  EXPECT_EQ(layout.picture_width, 1920);
  EXPECT_EQ(layout.picture_height, 1080);
  EXPECT_FLOAT_EQ(layout.dp_ratio, 1.5f);
}

TEST(OverlayLayout, WindowPointsMapIntoTheContext) {
  OverlayLayout fit, crop;
  ASSERT_TRUE(composite_layout(composite(640, 480, 1920, 1080, 0), fit));
  ASSERT_TRUE(composite_layout(composite(640, 480, 1920, 1080, 1), crop));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The expected point is the window point times the density, less the picture's origin, scaled
  // from picture to frame pixels, less the crop. At density 2, 480 becomes 960 and (960 - 240) *
  // 640 / 1440 = 320. For the cropped far corner, (1080 + 180) * 480 / 1440 = 420, less 60 gives
  // 360.
  struct Case {
    const char* name;
    const OverlayLayout& layout;
    float density, x, y;
    bool mapped;
    float cx, cy;
  } cases[] = {
      {"the picture's corner", fit, 1, 240, 0, true, 0, 0},
      {"the window's middle", fit, 1, 960, 540, true, 320, 240},
      {"points of a window at density 2", fit, 2, 480, 270, true, 320, 240},
      {"left of the picture: outside the context", fit, 1, 0, 0, true, -640 * 240 / 1440.0f, 0},
      {"a density that is not a number counts as 1", fit, nan, 960, 540, true, 320, 240},
      {"crop: the window's top edge is the context's", crop, 1, 0, 0, true, 0, 0},
      {"crop: the window's far corner", crop, 1, 1920, 1080, true, 640, 360},
      {"a point that is not a number", fit, 1, nan, 10, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No case expects -7, so a call that returns true without writing its results fails the
    // comparisons.
    float cx = -7, cy = -7;
    EXPECT_EQ(window_to_context(c.layout, c.density, c.x, c.y, cx, cy), c.mapped);
    if (!c.mapped) continue;
    EXPECT_NEAR(cx, c.cx, 0.01f);
    EXPECT_NEAR(cy, c.cy, 0.01f);
  }
}

TEST(OverlayLayout, MappingNeedsAPictureAndClampsFarPoints) {
  float cx = 0, cy = 0;
  // A default layout has no picture to divide by, so the mapping must refuse.
  EXPECT_FALSE(window_to_context(OverlayLayout{}, 1, 10, 10, cx, cy));
  OverlayLayout tiny;
  tiny.image_width = 640;
  tiny.image_height = 480;
  // So small a picture magnifies enormously: 1e6 * 640 / 1e-4 is 6.4e12, which must be held at
  // 1e6. Infinity is clamped the same way, unlike a NaN, which is refused.
  tiny.picture_width = 1e-4f;
  tiny.picture_height = 1e-4f;
  ASSERT_TRUE(window_to_context(tiny, 1, 1e6f, -1e6f, cx, cy));
  EXPECT_EQ(cx, 1e6f);
  EXPECT_EQ(cy, -1e6f);
  ASSERT_TRUE(window_to_context(tiny, 1, std::numeric_limits<float>::infinity(), 0, cx, cy));
  EXPECT_EQ(cx, 1e6f);
}

}  // namespace
}  // namespace vantrel::frontend
