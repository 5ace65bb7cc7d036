// Corrections of the widescreen HUD fix: for a rectangle of the console's
// 640x480 screen (and optionally given textures), how the 2D pieces found
// there are anchored when the picture is widened. Kept in "hud_overrides.ini"
// files: the port's beside the game configuration, the player's beside the
// settings file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::hud {

enum class Anchor : uint8_t { automatic = 0, left = 1, center = 2, right = 3, stretch = 4 };

struct Override {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // before correction, 640x480 coordinates
  std::vector<uint32_t> tcw;             // texture keys; empty matches any texture
  Anchor anchor = Anchor::automatic;
  bool full = false;                     // also matches pieces wider than the port's limit
};

const char* anchor_name(Anchor anchor);
bool parse_anchor(const std::string& text, Anchor& out);

// Appends the file's overrides. True when the file is missing or was read
// to its end; false at the first faulty line, whose message goes to error
// (entries before that line stay), and false, adding nothing, for a file
// that is there but cannot be read (a folder, a pipe, a device, one far too
// large), with a message naming it and the problem.
bool hud_overrides_load(std::vector<Override>& list, const std::filesystem::path& path,
                        std::string* error);
// Writes the whole list through a temporary file; on failure the old file
// stays as it was.
bool hud_overrides_save(const std::vector<Override>& list, const std::filesystem::path& path,
                        std::string* error);

}  // namespace vantrel::hud
