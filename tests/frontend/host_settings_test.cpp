// The settings applied in game reach the host through whichever of its
// hooks are set.

#include "frontend/host_settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "frontend/settings.h"

namespace vantrel::frontend {
namespace {

// Checks what apply_settings_to_host passes on by giving it hooks that write into a HostCalls
// instead of a real host. Each test fills a Settings, applies it once through the hooks from
// recording, then compares what arrived. A field still empty afterwards means its hook was not
// called, which is how a skipped fullscreen switch is told from a switch to false.
struct HostCalls {
  std::optional<float> rumble, volume;
  std::optional<bool> soft_clip, fullscreen;
  std::optional<uint32_t> scale;
};

// The setters hold a reference to calls, so it must outlive the returned hooks. is_fullscreen
// keeps answering fullscreen_now, even after set_fullscreen has run.
korvo::host::HostHooks recording(HostCalls& calls, bool fullscreen_now) {
  korvo::host::HostHooks hooks;
  hooks.set_rumble = [&calls](float v) { calls.rumble = v; };
  hooks.set_volume = [&calls](float v) { calls.volume = v; };
  hooks.set_soft_clip = [&calls](bool on) { calls.soft_clip = on; };
  hooks.set_scale = [&calls](uint32_t n) { calls.scale = n; };
  hooks.set_fullscreen = [&calls](bool on) { calls.fullscreen = on; };
  hooks.is_fullscreen = [fullscreen_now] { return fullscreen_now; };
  return hooks;
}

// Percentages arrive as fractions: rumble 40 becomes 0.4, while 150 is held to 1.0 and -5 to 0.
// Scale stays within 1 to 8, and text that is no number gives the default, 2. Fullscreen is sent
// only when the setting differs from the current state.
TEST(HostSettings, EachHookGetsItsSettingClamped) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> values;
    bool fullscreen_now;
    float rumble, volume;
    bool soft_clip;
    uint32_t scale;
    std::optional<bool> fullscreen;  // empty: left alone
  } cases[] = {
      {"defaults", {}, false, 1.0f, 1.0f, false, 2, std::nullopt},
      {"defaults, leaving fullscreen", {}, true, 1.0f, 1.0f, false, 2, false},
      {"in range",
       {{"rumble", "40"}, {"volume", "25"}, {"clip", "soft"}, {"scale", "3"}, {"fullscreen", "true"}},
       false, 0.4f, 0.25f, true, 3, true},
      {"already fullscreen", {{"fullscreen", "on"}}, true, 1.0f, 1.0f, false, 2, std::nullopt},
      {"above the limits", {{"rumble", "150"}, {"volume", "999"}, {"scale", "12"}}, false, 1.0f, 1.0f, false, 8,
       std::nullopt},
      {"below the limits", {{"rumble", "-5"}, {"volume", "-1"}, {"scale", "0"}}, false, 0.0f, 0.0f, false, 1,
       std::nullopt},
      {"not numbers, other clip words", {{"rumble", "abc"}, {"volume", ""}, {"clip", "Soft"}, {"scale", "x"}},
       false, 1.0f, 1.0f, false, 2, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings settings;
    for (const auto& [key, value] : c.values) ASSERT_TRUE(settings.set(key, value));
    HostCalls calls;
    apply_settings_to_host(settings, recording(calls, c.fullscreen_now));
    // Stops the case here if either is empty, since both are dereferenced next.
    ASSERT_TRUE(calls.rumble && calls.volume);
    EXPECT_FLOAT_EQ(*calls.rumble, c.rumble);
    EXPECT_FLOAT_EQ(*calls.volume, c.volume);
    EXPECT_EQ(calls.soft_clip, c.soft_clip);
    EXPECT_EQ(calls.scale, c.scale);
    EXPECT_EQ(calls.fullscreen, c.fullscreen);
  }
}

TEST(HostSettings, EmptyHooksAreSkipped) {
  Settings settings;
  ASSERT_TRUE(settings.set("fullscreen", "true"));
  apply_settings_to_host(settings, korvo::host::HostHooks{});  // headless: nothing to call

  // Fullscreen is switched only when its state can be asked.
  HostCalls calls;
  korvo::host::HostHooks hooks = recording(calls, false);
  hooks.is_fullscreen = nullptr;
  apply_settings_to_host(settings, hooks);
  EXPECT_EQ(calls.fullscreen, std::nullopt);
  // The default scale still arrives, so the missing is_fullscreen holds back only the fullscreen
  // switch, not the other hooks.
  EXPECT_EQ(calls.scale, 2u);
}

}  // namespace
}  // namespace vantrel::frontend
