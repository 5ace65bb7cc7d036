#include "menus/choices.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace vantrel::frontend {
namespace {

constexpr float kOriginalAspect = 1.3333334f;
constexpr float kWidestAspect = 4.0f;
// Aspects up to 0.01 above 4:3 render at 4:3's width.
constexpr float kWidenedAbove = 1.3433334f;
// A port's maximum may fall this much short of a choice and still offer it.
constexpr float kAspectSlack = 0.01f;

// W / H of a "W:H" value, within the aspects a picture can take.
float choice_aspect(const std::string& value) {
  const size_t colon = value.find(':');
  if (colon == std::string::npos) return kOriginalAspect;
  const std::string height_text = value.substr(colon + 1);
  const float width = std::strtof(value.c_str(), nullptr);
  const float height = std::strtof(height_text.c_str(), nullptr);
  if (!(width > 0.0f) || !(height > 0.0f)) return kOriginalAspect;
  return std::clamp(width / height, kOriginalAspect, kWidestAspect);
}

bool is_off_value(const std::string& value) { return value == "off" || value == "none" || value == "false"; }

}  // namespace

std::string resolution_label(int scale, float aspect, bool widened) {
  scale = std::clamp(scale, 1, 8);
  const int height = 480 * scale;
  const float factor = widened && aspect > kWidenedAbove ? aspect / kOriginalAspect : 1.0f;
  // An absurd aspect from a port must not make the conversion undefined.
  const float width = std::min(640.0f * static_cast<float>(scale) * factor + 0.5f, 2147483520.0f);
  char text[64];
  std::snprintf(text, sizeof text, "%d\u00d7  \u2014  %d\u00d7%d", scale, static_cast<int>(width), height);
  return text;
}

std::vector<Choice> aspect_choices(bool widescreen, float max_aspect) {
  std::vector<Choice> choices{{"4:3", "4:3  (original)"}};
  if (!widescreen) return choices;
  for (const char* value : {"16:9", "21:9", "32:9"}) {
    if (max_aspect + kAspectSlack >= choice_aspect(value)) choices.push_back({value, value});
  }
  return choices;
}

std::vector<Choice> frame_rate_choices() { return {{"auto", "Auto"}, {"120", "120"}, {"60", "60  (original)"}}; }

std::vector<Choice> fit_choices() {
  return {{"crop", "Crop  (no bars)"}, {"letterbox", "Letterbox"}, {"stretch", "Stretch"}};
}

std::string cycle_choice(const std::vector<Choice>& list, const std::string& current, int step) {
  if (list.empty()) return current;
  const auto found =
      std::find_if(list.begin(), list.end(), [&](const Choice& choice) { return choice.value == current; });
  const int64_t index = found == list.end() ? 0 : found - list.begin();
  const int64_t count = static_cast<int64_t>(list.size());
  // In 64 bits, so that a step near the int limits cannot overflow.
  const int64_t next = ((index + step) % count + count) % count;
  return list[static_cast<size_t>(next)].value;
}

bool is_on_value(const std::string& value) { return !is_off_value(value); }

std::filesystem::path textures_folder(const std::string& value, const std::filesystem::path& base) {
  if (value.empty() || is_off_value(value)) return base / "textures";
  return std::filesystem::path(value);
}

}  // namespace vantrel::frontend
