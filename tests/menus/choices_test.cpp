/*
 * Checks the menu's option lists and value helpers against fixed tables: each test walks rows of
 * literal inputs and compares the returned label, value or path with the expected one. The tests
 * share no state and can run in any order; the frame-rate list from one helper is also the input
 * for the cycling tests. Edge rows cover out-of-range scales, NaN, infinity, extreme steps and
 * empty values.
 */
#include "menus/choices.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace vantrel::frontend {
namespace {

// Keeps the list order, so comparing the result with a vector checks order and length as well as
// content.
std::vector<std::string> values_of(const std::vector<Choice>& list) {
  std::vector<std::string> values;
  for (const Choice& choice : list) values.push_back(choice.value);
  return values;
}

TEST(ResolutionLabel, ScalesClampAndOnlyAWideAspectWidens) {
  struct Case {
    int scale;
    float aspect;
    bool widened;
    const char* expected;
  };
  // Height is 480 times the scale, which is held to 1 through 8, and width follows the aspect,
  // rounded to the nearest pixel: 960 × 16/9 = 1706.7 gives 1707, and 480 × 16/9 = 853.3 gives
  // 853. NaN and negative aspects fall back to 4:3. 2147483520 is the largest float below 2^31, so
  // it still fits an int.
  const Case cases[] = {
      {2, 4.0f / 3.0f, false, "2×  —  1280×960"},
      {2, 16.0f / 9.0f, true, "2×  —  1707×960"},
      {1, 16.0f / 9.0f, true, "1×  —  853×480"},
      {2, 16.0f / 9.0f, false, "2×  —  1280×960"},
      {1, 32.0f / 9.0f, true, "1×  —  1707×480"},
      {0, 4.0f / 3.0f, false, "1×  —  640×480"},
      {-5, 4.0f / 3.0f, true, "1×  —  640×480"},
      {9, 4.0f / 3.0f, false, "8×  —  5120×3840"},
      {INT_MAX, 4.0f / 3.0f, true, "8×  —  5120×3840"},
      // Within 0.01 of 4:3 the picture keeps 4:3's width.
      {2, 1.34f, true, "2×  —  1280×960"},
      {2, NAN, true, "2×  —  1280×960"},
      {2, -2.0f, true, "2×  —  1280×960"},
      // An absurd aspect saturates instead of overflowing the width.
      {8, INFINITY, true, "8×  —  2147483520×3840"},
      {8, 1e30f, true, "8×  —  2147483520×3840"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolution_label(c.scale, c.aspect, c.widened), c.expected)
        << c.scale << " " << c.aspect << " " << c.widened;
  }
}

TEST(AspectChoices, OfferWhatThePortsMaximumReaches) {
  struct Case {
    bool widescreen;
    float max_aspect;
    std::vector<std::string> expected;
  };
  // A ratio is offered when the maximum comes within 0.01 of it: 16/9 - 0.01 still yields 16:9,
  // while 16/9 - 0.011 does not. Without widescreen even a maximum of 10 leaves 4:3 alone, and so
  // does NaN.
  const Case cases[] = {
      {false, 10.0f, {"4:3"}},
      {true, 1.5f, {"4:3"}},
      {true, 16.0f / 9.0f - 0.01f, {"4:3", "16:9"}},
      {true, 16.0f / 9.0f - 0.011f, {"4:3"}},
      {true, 21.0f / 9.0f, {"4:3", "16:9", "21:9"}},
      {true, 32.0f / 9.0f, {"4:3", "16:9", "21:9", "32:9"}},
      {true, NAN, {"4:3"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(values_of(aspect_choices(c.widescreen, c.max_aspect)), c.expected)
        << c.widescreen << " " << c.max_aspect;
  }
  const std::vector<Choice> all = aspect_choices(true, 32.0f / 9.0f);
  EXPECT_EQ(all[0].label, "4:3  (original)");
  for (size_t i = 1; i < all.size(); ++i) EXPECT_EQ(all[i].label, all[i].value);
}

TEST(ChoiceLists, FrameRateAndFitInDisplayOrder) {
  const std::vector<Choice> rates = frame_rate_choices();
  const std::vector<Choice> fits = fit_choices();
  // The sizes are asserted fatally because the loop below indexes both lists up to 2.
  ASSERT_EQ(rates.size(), 3u);
  ASSERT_EQ(fits.size(), 3u);
  const std::pair<const char*, const char*> expected_rates[] = {{"auto", "Auto"}, {"120", "120"},
                                                                 {"60", "60  (original)"}};
  const std::pair<const char*, const char*> expected_fits[] = {
      {"crop", "Crop  (no bars)"}, {"letterbox", "Letterbox"}, {"stretch", "Stretch"}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(rates[i].value, expected_rates[i].first);
    EXPECT_EQ(rates[i].label, expected_rates[i].second);
    EXPECT_EQ(fits[i].value, expected_fits[i].first);
    EXPECT_EQ(fits[i].label, expected_fits[i].second);
  }
}

TEST(CycleChoice, WrapsEitherWayFromTheCurrentValue) {
  struct Case {
    const char* current;
    int step;
    const char* expected;
  };
  // With the order auto, 120, 60, a step moves modulo 3: from 120, index 1 - 7 = -6 wraps to 0,
  // auto. An unlisted value such as 90 steps as if it stood on the first entry. INT_MAX leaves
  // remainder 1 and INT_MIN -2, so both take auto to 120; adding INT_MAX to index 2 in plain int
  // would overflow.
  const Case cases[] = {
      {"60", 1, "auto"},   {"auto", -1, "60"},   {"90", 1, "120"},       {"90", -1, "60"},
      {"auto", 4, "120"},  {"120", 0, "120"},    {"120", -7, "auto"},    {"", 1, "120"},
      {"auto", INT_MAX, "120"}, {"60", INT_MAX, "auto"}, {"auto", INT_MIN, "120"},
  };
  const std::vector<Choice> rates = frame_rate_choices();
  for (const Case& c : cases) {
    EXPECT_EQ(cycle_choice(rates, c.current, c.step), c.expected) << '"' << c.current << "\" " << c.step;
  }
  // With nothing to cycle through, the current value comes back unchanged.
  EXPECT_EQ(cycle_choice({}, "90", 1), "90");
  // An empty current value matches an entry with an empty value.
  EXPECT_EQ(cycle_choice({{"a", ""}, {"", ""}, {"b", ""}}, "", 1), "b");
}

TEST(TexturePackValue, OnlyThreeExactWordsMeanOff) {
  struct Case {
    const char* value;
    bool on;
  };
  // The match is case-sensitive, and the empty string and "0" count as on.
  const Case cases[] = {
      {"", true},       {"Off", true},  {"NONE", true},  {"False", true}, {"0", true},
      {"packs/hd", true}, {"off", false}, {"none", false}, {"false", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_on_value(c.value), c.on) << '"' << c.value << '"';
}

TEST(TexturePackValue, NamesTheDefaultFolderOrItsOwnPath) {
  const std::filesystem::path base = "/home/player/.config/skimrace";
  struct Case {
    const char* value;
    std::filesystem::path expected;
  };
  // The empty string and the three off words give the default folder; other text is taken as the
  // path itself, not joined to the base.
  const Case cases[] = {
      {"", base / "textures"},
      {"off", base / "textures"},
      {"none", base / "textures"},
      {"false", base / "textures"},
      {"Off", "Off"},
      {"packs/hd", "packs/hd"},
      {"/srv/packs/hd", "/srv/packs/hd"},
  };
  for (const Case& c : cases) EXPECT_EQ(textures_folder(c.value, base), c.expected) << '"' << c.value << '"';
  EXPECT_TRUE(textures_folder("packs/hd", base).is_relative());
}

}  // namespace
}  // namespace vantrel::frontend
