// The layer's system services from SDL for a host with a window: SDL's
// clock, its system cursors, the clipboard and text input. Messages are
// dropped unless a host overrides LogMessage.
#pragma once

#include <SDL3/SDL_mouse.h>
#include <SDL3/SDL_video.h>

#include <map>
#include <string>

#include "ui/interfaces.h"

namespace vantrel::ui::sdl {

class SystemInterface : public ui::SystemInterface {
 public:
  // The window text input is started for; not owned.
  explicit SystemInterface(SDL_Window* window);
  // Frees the cursors made here; SDL goes back to its default cursor when
  // the one shown is among them. Runs before SDL's video subsystem quits,
  // which frees every cursor itself.
  ~SystemInterface() override;
  SystemInterface(const SystemInterface&) = delete;
  SystemInterface& operator=(const SystemInterface&) = delete;

  // Seconds since SDL started.
  double elapsed_time() override;
  bool LogMessage(LogType type, const std::string& message) override;
  // A style sheet's cursor name ("pointer", "text", "move", ...); names SDL
  // has no cursor for, "auto" and "" show the default arrow. Each cursor is
  // made once and kept.
  void set_mouse_cursor(const std::string& cursor_name) override;
  void set_clipboard_text(const std::string& text) override;
  // "" when the clipboard is empty or cannot be read.
  void get_clipboard_text(std::string& text) override;
  void activate_keyboard() override;
  void deactivate_keyboard() override;

 private:
  SDL_Window* window_;
  std::map<SDL_SystemCursor, SDL_Cursor*> cursors_;
};

// The system cursor shown for a style sheet's cursor name.
SDL_SystemCursor system_cursor(const std::string& cursor_name);

}  // namespace vantrel::ui::sdl
