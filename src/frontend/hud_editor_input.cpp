// How the player works the HUD editor: keys, the pointer (hovering list
// rows, dragging the panel, the wheel), clicks on outlines, the panel's
// buttons and the list's anchor selects. Every change of the overrides
// leaves as a task holding its own copies, and the next update polls at
// once to show its outcome.
#include <SDL3/SDL_keycode.h>
#include <SDL3/SDL_mouse.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "frontend/hud_editor.h"
#include "frontend/hud_overrides.h"
#include "ui/dom/element.h"
#include "ui/sdl/sdl_input.h"

namespace vantrel::frontend {

namespace {

// Pointer positions beyond this are clamped before they become integers.
constexpr float pointer_limit = 1e6f;

// The layer's button index: right is 1; every other button acts as the left.
int layer_button(uint8_t sdl_button) { return sdl_button == SDL_BUTTON_RIGHT ? 1 : 0; }

const char* edit_name(hud::Edit kind) {
  switch (kind) {
    case hud::Edit::cycle:
      return "cycle";
    case hud::Edit::reset:
      return "reset";
    case hud::Edit::add:
      return "add";
  }
  return "?";
}

}  // namespace

void HudEditor::post_save() {
  // The task captures a copy of the hook rather than `this`, so it does not touch the editor when
  // it runs later on another thread.
  if (config.save_overrides && post) post([save = config.save_overrides] { save(); });
  last_poll_ms = 0;
}

// While open, the editor consumes key presses and the pointer events it handles, even those that
// have no effect, so they do not reach the game. Other events, key releases among them, are passed
// on.
bool HudEditor::handle(const SDL_Event& event, const ToContext& to_context) {
  if (!is_open) return false;
  switch (event.type) {
    case SDL_EVENT_KEY_DOWN: {
      // Repeats are swallowed, so holding Space toggles the pause once instead of flickering.
      if (event.key.repeat) return true;
      switch (event.key.key) {
        case SDLK_ESCAPE:
        case SDLK_F1:
        case SDLK_F2:
          if (close_callback) close_callback();
          break;
        case SDLK_SPACE:
          set_paused(!paused);
          break;
        case SDLK_P:
          // Choosing a corner gives up a dragged position. From the initial corner 2 the key steps
          // through 3, 0, 1 and back to 2.
          panel_moved = false;
          panel_corner = (panel_corner + 1) % 4;
          place_panel();
          break;
        case SDLK_S:
          post_save();
          break;
        default:
          break;
      }
      return true;
    }
    case SDL_EVENT_MOUSE_MOTION: {
      float cx = 0, cy = 0;
      // A point with no place in the context leaves the stored pointer position and the hover as
      // they were.
      if (!to_context || !to_context(event.motion.x, event.motion.y, cx, cy) || std::isnan(cx) || std::isnan(cy)) {
        changed = true;
        return true;
      }
      // The clamp must follow the NaN test, since it would let NaN through, and converting NaN or
      // a value too large for int is undefined.
      mouse_x = std::clamp(cx, -pointer_limit, pointer_limit);
      mouse_y = std::clamp(cy, -pointer_limit, pointer_limit);
      if (dragging) {
        // Keeps the grabbed spot under the pointer: gripped at 110 with the panel at 100, the
        // offset is 10, so moving to 150 puts the panel at 140.
        panel_x = mouse_x - drag_dx;
        panel_y = mouse_y - drag_dy;
        place_panel();
      } else if (context != nullptr) {
        context->process_mouse_move(static_cast<int>(mouse_x), static_cast<int>(mouse_y), 0);
        if (list_mode) {
          // The pointer is often over something inside a row, so the search climbs to the nearest
          // "row" element. Outside the rows nothing matches and the last highlighted row stays.
          for (ui::Element* element = context->hover_element(); element != nullptr; element = element->parent_node()) {
            if (!element->is_class_set("row")) continue;
            const int row = element->attribute_int("data-li");
            if (row >= 0 && row != hover_row) {
              hover_row = row;
              place_highlight();
            }
            break;
          }
        }
      }
      changed = true;
      return true;
    }
    case SDL_EVENT_MOUSE_BUTTON_DOWN: {
      if (context == nullptr) {
        changed = true;
        return true;
      }
      ui::Element* panel = document != nullptr ? document->element_by_id("panel") : nullptr;
      bool in_panel = false, on_control = false;
      // The whole chain is climbed because the control lies deeper than the panel: a press on a
      // button in the panel sets both flags and so starts no drag.
      for (ui::Element* element = context->hover_element(); element != nullptr; element = element->parent_node()) {
        if (panel != nullptr && element == panel) in_panel = true;
        const std::string& tag = element->tag_name();
        if (tag == "button" || tag == "select" || element->id() == "list") on_control = true;
      }
      if (in_panel && !on_control && event.button.button == SDL_BUTTON_LEFT) {
        // The panel may still hang on a corner, so its real position is measured. Taking it over
        // as `panel_x` and `panel_y` keeps the panel from jumping on the first move.
        const ui::Vector2f at = panel->absolute_offset();
        panel_x = at.x;
        panel_y = at.y;
        drag_dx = mouse_x - at.x;
        drag_dy = mouse_y - at.y;
        dragging = true;
        panel_moved = true;
        return true;
      }
      context->process_mouse_button_down(layer_button(event.button.button), 0);
      changed = true;
      return true;
    }
    case SDL_EVENT_MOUSE_BUTTON_UP: {
      // The press that began the drag was not passed to the context, so its release is kept back
      // too.
      if (event.button.button == SDL_BUTTON_LEFT && dragging) {
        dragging = false;
        return true;
      }
      if (context != nullptr) context->process_mouse_button_up(layer_button(event.button.button), 0);
      changed = true;
      return true;
    }
    case SDL_EVENT_MOUSE_WHEEL: {
      // A flipped wheel reports its turn the other way round.
      if (context != nullptr)
        context->process_mouse_wheel(ui::sdl::wheel_delta(event.wheel.y, event.wheel.direction), 0);
      changed = true;
      return true;
    }
    // The outlines and buttons under a pointer that left lose their hover;
    // the host may want the event too.
    case SDL_EVENT_WINDOW_MOUSE_LEAVE: {
      if (context != nullptr) context->process_mouse_leave(0);
      changed = true;
      return false;
    }
    default:
      return false;
  }
}

// The listeners sit on the document, so `target` is whatever element inside the page was hit;
// clicks and presses therefore search upwards from it.
void HudEditor::ProcessEvent(ui::Event& event) {
  ui::Element* target = event.target_element();
  if (target == nullptr) return;
  const std::string& type = event.type();

  if (type == "change") {
    if (!target->has_attribute("data-li") || target->tag_name() != "select") return;
    const int row = target->attribute_int("data-li");
    // The row number comes from the page as an attribute, so it is checked before it indexes
    // `rows`.
    if (row < 0 || static_cast<size_t>(row) >= rows.size() || !config.set_anchor) return;
    const std::string value = event.parameter("value", std::string());
    std::string& shown = row_anchors[static_cast<size_t>(row)];
    if (value.empty() || value == shown) return;
    // Recorded before the outcome comes back in a snapshot, so that the same value reported again
    // posts no second task.
    shown = value;
    // The box travels by value, because `rows` can be rebuilt before the game thread runs the
    // task.
    if (post)
      post([set_anchor = config.set_anchor, box = rows[static_cast<size_t>(row)], value] { set_anchor(box, value); });
    last_poll_ms = 0;
    return;
  }

  if (type == "click") {
    for (ui::Element* element = target; element != nullptr; element = element->parent_node()) {
      const std::string& id = element->id();
      if (id == "save") {
        post_save();
      } else if (id == "close") {
        if (close_callback) close_callback();
      } else if (id == "pause") {
        paused = !paused;
        pause_changed();
      } else if (id == "centerall") {
        center_all();
      } else {
        // An element without a known id passes the search to its parent. A known one falls through
        // to the return, so one click runs one action.
        continue;
      }
      return;
    }
    return;
  }

  // "mousedown": a click on an outline.
  const int button = event.parameter("button", 0);
  // Finds the closest element that carries a box number, so a press on an outline's inner parts
  // counts for the outline.
  ui::Element* outline = target;
  while (outline != nullptr && !outline->has_attribute("data-box")) outline = outline->parent_node();
  if (outline == nullptr) return;
  const int index = outline->attribute_int("data-box");
  if (index < 0 || static_cast<size_t>(index) >= snapshot.boxes.size() || !config.edit_box) return;
  // Copied out, since a later snapshot replaces `boxes` and the same index may then mean another
  // element.
  const hud::Box box = snapshot.boxes[static_cast<size_t>(index)];
  hud::Edit kind;
  // For a HUD element the right button (1) resets and any other button cycles the anchor. A piece
  // outside the HUD can only be added, with the left button (0); a right press on it does nothing.
  if (box.in_hud == 1)
    kind = button == 1 ? hud::Edit::reset : hud::Edit::cycle;
  else if (button == 0)
    kind = hud::Edit::add;
  else
    return;
  std::printf("hud editor: %s %s element at %.0f,%.0f-%.0f,%.0f\n", edit_name(kind),
              hud::anchor_name(static_cast<hud::Anchor>(box.anchor)), box.orig_x0, box.orig_y0, box.orig_x1,
              box.orig_y1);
  if (post) post([edit_box = config.edit_box, box, kind] { edit_box(box, kind); });
  last_poll_ms = 0;
}

// Collects the rows that belong to the HUD and are not centred yet. With two HUD rows showing
// "left" and "center" and one row outside the HUD, only the first is sent.
void HudEditor::center_all() {
  if (!list_mode || !config.set_anchor) return;
  std::vector<hud::Box> boxes;
  for (size_t i = 0; i < rows.size() && i < row_anchors.size(); ++i) {
    if (rows[i].in_hud != 1 || row_anchors[i] == "center") continue;
    boxes.push_back(rows[i]);
    // Marked at once, so a second press finds nothing left to centre.
    row_anchors[i] = "center";
  }
  std::printf("hud editor: centre all: %zu pieces\n", boxes.size());
  if (boxes.empty()) return;
  if (post)
    post([set_anchor = config.set_anchor, boxes = std::move(boxes)] {
      // One task carries all the boxes, so the game thread makes the changes in a single run
      // rather than spread over several tasks.
      for (const hud::Box& box : boxes) set_anchor(box, "center");
    });
  last_poll_ms = 0;
}

}  // namespace vantrel::frontend
