// The HUD editor: outlines over every 2D element of the last frame,
// coloured by the anchor the widescreen HUD correction gives it, a list with
// an anchor choice per piece, pausing, and saving the player's overrides.
// It lives on the overlay thread and reads the HUD only as copies (the
// core's snapshots); every change of the overrides leaves as a task for the
// game thread through `post`, and its outcome comes back in a later
// snapshot.
//
// The state is public: the page and life cycle, the view and list, and the
// input each live in their own file and read it, and tests set it directly.
#pragma once

#include <SDL3/SDL_events.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "frontend/hud_fix.h"
#include "frontend/overlay.h"
#include "ui/context.h"
#include "ui/dom/document.h"
#include "ui/input/event.h"

namespace vantrel::frontend {

class HudEditor : public ui::EventListener {
 public:
  using Task = std::function<void()>;
  using Post = std::function<void(Task)>;
  // Milliseconds from any fixed start; SDL's ticks in the overlay, a
  // hand-moved value in tests.
  using Clock = std::function<uint64_t()>;
  // Window point to context point; false while the overlay knows no
  // picture area.
  using ToContext = std::function<bool(float x, float y, float& cx, float& cy)>;

  // An empty clock reads the steady clock.
  HudEditor(Overlay::Config config, Post post, std::function<void()> close, Clock clock = {});
  // Removes the listeners; the document stays in its context, which must
  // still exist (the overlay drops the editor before the UI layer).
  ~HudEditor() override;
  HudEditor(const HudEditor&) = delete;
  HudEditor& operator=(const HudEditor&) = delete;

  // Loads the built-in page, hidden, and listens to it. False with
  // "cannot build the HUD editor page" when it cannot be formed.
  bool load_page(ui::Context* context, std::string* error);

  void open(bool list);
  void close();
  void set_paused(bool paused);
  void place_panel();
  void show_pause();
  // The picture fills this area at the context's origin.
  void set_picture_size(float width, float height);
  // The picture lies at this rectangle of the context (maybe beyond it).
  void set_viewport(float x, float y, float width, float height);
  // Chooses `value` in the select with that id (the overlay script's
  // "select:"); nothing when there is no such select.
  void select(const std::string& id, const std::string& value);
  // Takes a new snapshot when one is due.
  void update();

  // The view (hud_editor_view.cpp, hud_editor_list.cpp).
  void rebuild();
  void build_list(const std::vector<hud::Box>& list_rows);
  void place_highlight();

  // The input (hud_editor_input.cpp): true when the editor consumed the event.
  bool handle(const SDL_Event& event, const ToContext& to_context);
  void ProcessEvent(ui::Event& event) override;
  void center_all();

  // Where the console's 640x480 units lie, in context pixels.
  struct PictureRect {
    float x = 0, y = 0, width = 0, height = 0;
  };
  PictureRect picture_rect() const;

  Overlay::Config config;
  Post post;
  std::function<void()> close_callback;
  Clock clock;
  ui::Context* context = nullptr;
  ui::Document* document = nullptr;
  bool is_open = false;
  bool changed = false;  // read and cleared by the overlay after each update
  hud::Snapshot snapshot;
  bool have_snapshot = false;  // since the last open
  uint64_t last_poll_ms = 0;   // 0: poll at the next update
  float picture_width = 0, picture_height = 0;
  bool has_viewport = false;
  float viewport_x = 0, viewport_y = 0, viewport_width = 0, viewport_height = 0;
  int32_t panel_corner = 2;  // 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right
  bool dragging = false;
  bool panel_moved = false;  // the panel stands at panel_x, panel_y
  float panel_x = 0, panel_y = 0;
  float drag_dx = 0, drag_dy = 0;  // pointer minus panel when the drag began
  float mouse_x = 0, mouse_y = 0;  // context pixels
  bool paused = false;             // by the editor
  bool list_mode = false;
  std::vector<hud::Box> rows;            // the list's boxes by row index
  std::vector<std::string> row_anchors;  // the anchor value each row's select shows
  std::string list_signature;
  int32_t hover_row = -1;

 private:
  void pause_changed();
  void post_save();
};

// snprintf into 160 bytes: at most 159 characters, longer output cut.
[[gnu::format(printf, 1, 2)]] std::string format_text(const char* format, ...);
// '&', '<' and '>' as entities; quotes and every other byte as they are.
std::string escape_rml_text(const std::string& text);
// The letter of an outline's tag and of the automatic choice: "L", "C",
// "R", "S", or "A" for any other anchor.
const char* anchor_letter(uint8_t anchor);
// One option element, marked selected when `value` equals `current`; the
// label is not escaped.
std::string option_rml(const std::string& current, const std::string& value, const std::string& label);

// Where a box's outline lies in context pixels: the drawn rectangle on the
// picture, bounded, at least 4 by 4, in whole pixels.
HudEditor::PictureRect outline_rect(const hud::Box& box, const HudEditor::PictureRect& picture);
// One outline: `index` is the box's place in the snapshot, `number` counts
// the outlines of its kind ("hud-N" or "piece-N").
std::string outline_rml(const hud::Box& box, size_t index, size_t number, const HudEditor::PictureRect& picture);
// List row `i` with its label and its select of anchors.
std::string list_row_rml(const hud::Box& box, size_t i);

// The order the outlines are written in, as indices of `boxes`: pieces
// before HUD elements, larger areas first (a non-finite area last), then by
// index, so that small HUD outlines lie on top.
std::vector<size_t> outline_order(const std::vector<hud::Box>& boxes);
// Sorts list rows line by line from the top: lines of 4 units from each
// line's first top edge, left to right within a line.
void sort_list_rows(std::vector<hud::Box>& list_rows);

}  // namespace vantrel::frontend
