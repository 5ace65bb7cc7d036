/*
 * Answers the layer's requests for time, cursors, clipboard and text input by passing them on to
 * SDL. A cursor name is first turned into an SDL id through a fixed table, and that id then keys a
 * map of cursors, filled on first use and emptied of its resources by the destructor. Text input
 * needs the window given at construction and does nothing when that is null.
 */
#include "ui/sdl/sdl_system.h"

#include <SDL3/SDL_clipboard.h>
#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_stdinc.h>
#include <SDL3/SDL_timer.h>

#include <string_view>

namespace vantrel::ui::sdl {

SDL_SystemCursor system_cursor(const std::string& cursor_name) {
  struct Name {
    std::string_view name;
    SDL_SystemCursor cursor;
  };
  static constexpr Name names[] = {
      {"pointer", SDL_SYSTEM_CURSOR_POINTER},     {"text", SDL_SYSTEM_CURSOR_TEXT},
      {"wait", SDL_SYSTEM_CURSOR_WAIT},           {"progress", SDL_SYSTEM_CURSOR_PROGRESS},
      {"crosshair", SDL_SYSTEM_CURSOR_CROSSHAIR}, {"move", SDL_SYSTEM_CURSOR_MOVE},
      {"not-allowed", SDL_SYSTEM_CURSOR_NOT_ALLOWED},
      {"ew-resize", SDL_SYSTEM_CURSOR_EW_RESIZE}, {"ns-resize", SDL_SYSTEM_CURSOR_NS_RESIZE},
      {"nwse-resize", SDL_SYSTEM_CURSOR_NWSE_RESIZE}, {"nesw-resize", SDL_SYSTEM_CURSOR_NESW_RESIZE},
  };
  // The comparison is exact and case-sensitive, so "Text" falls through to the default arrow.
  for (const Name& entry : names) {
    if (entry.name == cursor_name) return entry.cursor;
  }
  return SDL_SYSTEM_CURSOR_DEFAULT;
}

SystemInterface::SystemInterface(SDL_Window* window) : window_(window) {}

SystemInterface::~SystemInterface() {
  for (auto& [id, cursor] : cursors_) SDL_DestroyCursor(cursor);
}

double SystemInterface::elapsed_time() { return static_cast<double>(SDL_GetTicksNS()) * 1e-9; }

bool SystemInterface::LogMessage(LogType, const std::string&) { return true; }

void SystemInterface::set_mouse_cursor(const std::string& cursor_name) {
  const SDL_SystemCursor id = system_cursor(cursor_name);
  // Keyed by id, not by name, so all unknown names share the one default cursor.
  auto found = cursors_.find(id);
  if (found == cursors_.end()) {
    SDL_Cursor* cursor = SDL_CreateSystemCursor(id);
    // A video driver without cursors: nothing to show, and nothing kept, so
    // a later call may try again.
    if (!cursor) return;
    found = cursors_.emplace(id, cursor).first;
  }
  SDL_SetCursor(found->second);
}

// Passed as a C string, so text after an embedded NUL is dropped.
void SystemInterface::set_clipboard_text(const std::string& text) { SDL_SetClipboardText(text.c_str()); }

void SystemInterface::get_clipboard_text(std::string& text) {
  char* clipboard = SDL_GetClipboardText();
  // A std::string must not be assigned from null, and the copy has to be made before SDL's buffer,
  // which the caller owns, is freed.
  text = clipboard ? clipboard : "";
  SDL_free(clipboard);
}

void SystemInterface::activate_keyboard() {
  if (window_) SDL_StartTextInput(window_);
}

void SystemInterface::deactivate_keyboard() {
  if (window_) SDL_StopTextInput(window_);
}

}  // namespace vantrel::ui::sdl
