// Where the presenter puts a picture: scale, ratio and flags per fit mode.
#include <gtest/gtest.h>

#include <cmath>

#include "render/vk/presenter.h"

namespace korvo::render::vk {
namespace {

// One row of the table: a picture of w by h pixels, the window area it goes into, and what
// place_picture must answer. The ratio fields are picture pixels per output pixel: 640 across 1280
// x 0.75 = 960 gives 0.6666667.
struct Case {
    const char* what;
    uint32_t w, h;
    VkExtent2D target;
    uint8_t fit;
    float aspect;
    bool opaque;
    float scale_x, scale_y, ratio_x, ratio_y;
};

TEST(PresenterPlace, ScaleAndRatioByFit) {
    const Case cases[] = {
        {"4:3 inside 16:9", 640, 480, {1280, 720}, inside, 0, true, 0.75f, 1, 0.6666667f, 0.6666667f},
        {"shrunk 1280x960 into 640x360", 1280, 960, {640, 360}, inside, 0, true, 0.75f, 1, 2.6666667f, 2.6666667f},
        {"equal aspect", 640, 480, {800, 600}, inside, 0, true, 1, 1, 0.8f, 0.8f},
        {"16:9 inside 4:3", 1280, 720, {640, 480}, inside, 0, true, 1, 0.75f, 2, 2},
        {"fill crops top and bottom", 640, 480, {1280, 720}, fill, 0, true, 1, 1.3333334f, 0.5f, 0.5f},
        {"stretch", 640, 480, {1280, 720}, stretch, 0, true, 1, 1, 0.5f, 0.6666667f},
        {"unknown fit stretches", 640, 480, {1280, 720}, 7, 0, true, 1, 1, 0.5f, 0.6666667f},
        {"aspect given", 640, 480, {1280, 720}, inside, 16.0f / 9.0f, true, 1, 1, 0.5f, 0.6666667f},
        {"NaN aspect uses the picture's", 640, 480, {1280, 720}, inside, NAN, true, 0.75f, 1, 0.6666667f, 0.6666667f},
        {"blending always stretches", 640, 480, {1280, 720}, inside, 2.0f, false, 1, 1, 0.5f, 0.6666667f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // place_picture takes neither the fit nor the aspect as an argument, so both globals must
        // be set before each call.
        present_fit = c.fit;
        present_aspect = c.aspect;
        const PresentConstants pc = place_picture(c.w, c.h, c.target, c.opaque);
        // The table's fractions are rounded to seven decimals, hence the tolerance.
        EXPECT_NEAR(pc.scale[0], c.scale_x, 1e-5);
        EXPECT_NEAR(pc.scale[1], c.scale_y, 1e-5);
        EXPECT_NEAR(pc.ratio[0], c.ratio_x, 1e-5);
        EXPECT_NEAR(pc.ratio[1], c.ratio_y, 1e-5);
        EXPECT_EQ(pc.offset[0], 0.0f);
        EXPECT_EQ(pc.offset[1], 0.0f);
        EXPECT_FLOAT_EQ(pc.texel[0], 1.0f / float(c.w));
        // The first flag is 1 for a picture that is blended and 0 for an opaque one.
        EXPECT_EQ(pc.flags[0], c.opaque ? 0.0f : 1.0f);
    }
    // These globals outlive the test, so they are put back for whatever runs next. The checks
    // above are EXPECTs, so a mismatch still gets here.
    present_fit = inside;
    present_aspect = 0.0f;
}

}  // namespace
}  // namespace korvo::render::vk
