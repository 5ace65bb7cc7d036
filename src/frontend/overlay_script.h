// The overlay's script runner (VANTREL_OVERLAY_KEYS): one step at a time,
// at most every 150 ms, acting on the documents through what a user would
// do: input steps become SDL events that take the same road as real input.
#pragma once

#include <SDL3/SDL_events.h>

#include <cstdint>
#include <string>

#include "frontend/overlay.h"
#include "frontend/overlay_layout.h"

namespace vantrel::frontend {

// A border box in context pixels.
struct ElementBox {
  float x = 0, y = 0, width = 0, height = 0;
};

// What the steps act on; called on the overlay thread only.
class ScriptTarget {
 public:
  virtual ~ScriptTarget() = default;
  virtual bool overlay_open() const = 0;
  virtual bool screenshot_pending() const = 0;
  // The menu's screen and focus; false when there is no menu.
  virtual bool menu_state(std::string& screen, std::string& focus) const = 0;
  virtual bool editor_shown() const = 0;
  // Chooses VALUE in the HUD editor's select ID.
  virtual void select(const std::string& id, const std::string& value) = 0;
  // The element in the shown document; false when there is none.
  virtual bool element_box(const std::string& id, ElementBox& box) const = 0;
  virtual const OverlayLayout& layout() const = 0;
  // The window the events go to and its pixels per point, as the game
  // thread last described them (SDL answers these on the main thread only).
  virtual uint32_t window_id() const = 0;
  virtual float pixel_density() const = 0;
  virtual void request_screenshot(const std::string& utf8_path) = 0;
  virtual void push(const SDL_Event& event) = 0;
  virtual void close() = 0;
};

// Takes the script's next step when it is due; once the last step is
// behind it, closes an overlay the script left open 5 s later.
void run_script_step(OverlayScript& script, uint64_t now_ms, ScriptTarget& target);

}  // namespace vantrel::frontend
