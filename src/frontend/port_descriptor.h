// What the frontend knows of the one game it serves: a static record that the
// port's unit registers before main, the port's version and the about line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "frontend/hud_fix.h"

namespace korvo {
class System;
}

namespace vantrel::frontend {

class Settings;

struct PortDescriptor {
  const char* id;     // names the settings folder and the game configuration "<id>.toml"
  const char* title;  // the game's title, for the start and about lines
  uint32_t players;   // player cards on the controls page (0 counts as 1, at most 4)
  // Adapts the game's 3D view to the picture aspect every frame; null: the
  // port cannot widen the picture.
  float (*set_aspect)(korvo::System& system, float aspect);
  uint8_t render_aspect;  // 1: the render target follows the picture aspect
  float max_aspect;       // the widest picture allowed
  // False while the game's state needs 4:3; null: always allowed.
  bool (*widescreen_allowed)(korvo::System& system);
  HudFixParams hud_fix;
  uint8_t interpolation;         // 1: the fps setting maps to frame interpolation
  const char* default_bindings;  // the player's first bindings file, or null
  void (*apply_settings)(korvo::System& system, Settings* settings);  // end of every frame
  void (*start)(korvo::System& system, Settings* settings);           // once, at start
};

// The descriptor the port's unit registered; null until then.
extern const PortDescriptor* registered_port;

// Stores the port's version; null stores the empty string.
void set_port_version(const char* version);
const std::string& port_version();

// A PNG image in memory to use as the window icon; the bytes must outlive
// the program's run.
void register_window_icon(const uint8_t* png, size_t size);
// True, with both outputs set, only when an icon with bytes was registered.
bool window_icon(const uint8_t** png, size_t* size);

// "vantrel 0.1.0", then the registered port's title and version.
std::string about_text();

}  // namespace vantrel::frontend
