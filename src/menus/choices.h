// The fixed choice lists of the graphics tab and the cycle through them, the
// internal-resolution labels, and the meaning of the texture-pack setting.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::frontend {

struct Choice {
  std::string value;  // what the settings file stores
  std::string label;  // what the page shows; may be empty
};

// "2×  —  1280×960": the scale (clamped to 1..8) and the picture it renders.
std::string resolution_label(int scale, float aspect, bool widened);
std::vector<Choice> aspect_choices(bool widescreen, float max_aspect);
std::vector<Choice> frame_rate_choices();
std::vector<Choice> fit_choices();
// The value `step` entries after `current`, wrapping either way; a value
// not in the list counts as the first entry.
std::string cycle_choice(const std::vector<Choice>& list, const std::string& current, int step);

// False only for "off", "none" and "false".
bool is_on_value(const std::string& value);
// The base folder's "textures" when the pack is off or unset, else the
// value itself as a path.
std::filesystem::path textures_folder(const std::string& value, const std::filesystem::path& base);

}  // namespace vantrel::frontend
