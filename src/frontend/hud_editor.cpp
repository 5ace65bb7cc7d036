// The HUD editor's page and life cycle: loading the built-in document,
// opening and closing, pausing, the panel's place and the polling of
// snapshots.
#include "frontend/hud_editor.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <utility>

#include "frontend/hud_editor_page.h"
#include "ui/dom/select.h"

namespace vantrel::frontend {

namespace {

// Shared by `load_page` and the destructor, so that the same set of listeners is added and
// removed.
constexpr const char* listened_events[] = {"mousedown", "click", "change"};

// Snapshots are taken at most this often once one is shown.
constexpr uint64_t poll_interval_ms = 150;

// The steady clock does not go backwards, so the unsigned difference of two readings in `update`
// cannot wrap.
uint64_t steady_ms() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

std::string format_text(const char* format, ...) {
  char text[160];
  va_list arguments;
  va_start(arguments, format);
  int length = std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  // A negative length reports a formatting error, after which the buffer's content cannot be
  // relied on.
  if (length < 0) return {};
  return text;
}

std::string escape_rml_text(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the input: the ampersand of an entity just written to `out` is not looked at
  // again, so nothing is escaped twice.
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

HudEditor::HudEditor(Overlay::Config config, Post post, std::function<void()> close, Clock clock)
    : config(std::move(config)),
      post(std::move(post)),
      close_callback(std::move(close)),
      clock(clock ? std::move(clock) : Clock(steady_ms)) {}

HudEditor::~HudEditor() {
  // Without a loaded page no listener was added, so there is nothing to remove.
  if (document == nullptr) return;
  for (const char* type : listened_events) document->remove_event_listener(type, this);
}

bool HudEditor::load_page(ui::Context* page_context, std::string* error) {
  context = page_context;
  document = context != nullptr ? context->load_document_from_memory(hud_editor_rml(), "hud_editor.rml") : nullptr;
  if (document == nullptr) {
    if (error != nullptr) *error = "cannot build the HUD editor page";
    return false;
  }
  for (const char* type : listened_events) document->add_event_listener(type, this);
  document->hide();
  return true;
}

// Starts a fresh session: what the last one left in the list and hover state is dropped first.
// List mode also pauses the game, while outline mode leaves it as it is.
void HudEditor::open(bool list) {
  if (document == nullptr) return;
  is_open = true;
  list_mode = list;
  list_signature.clear();
  hover_row = -1;
  if (ui::Element* panel = document->element_by_id("panel")) panel->set_class("listmode", list);
  if (list && !paused) {
    paused = true;
    pause_changed();
  }
  // With no snapshot held, `update` skips both the waiting time and the serial comparison, so the
  // first snapshot it gets is shown even if it is the one seen before closing.
  have_snapshot = false;
  last_poll_ms = 0;
  if (config.want_snapshot) config.want_snapshot(true);
  document->show();
  place_panel();
  rebuild();
}

void HudEditor::close() {
  if (document == nullptr) return;
  is_open = false;
  dragging = false;
  // A pause does not outlast the editor: the game is resumed here. `panel_moved` and the panel's
  // position are left alone, so the panel reopens where it was dragged.
  if (paused) {
    paused = false;
    pause_changed();
  }
  // With the core's hook, this ends the extra work of describing display lists that only the
  // editor needs.
  if (config.want_snapshot) config.want_snapshot(false);
  document->hide();
  changed = true;
}

void HudEditor::set_paused(bool pause) {
  if (pause == paused) return;
  paused = pause;
  pause_changed();
}

// What every change of `paused` does after it.
void HudEditor::pause_changed() {
  if (config.set_pause) config.set_pause(paused);
  std::printf("hud editor: game %s\n", paused ? "paused" : "resumed");
  show_pause();
  // The next update then polls without waiting out the interval.
  last_poll_ms = 0;
}

void HudEditor::show_pause() {
  if (document == nullptr) return;
  if (ui::Element* badge = document->element_by_id("pausebadge"))
    badge->set_inner_rml(paused ? "GAME PAUSED: edit the HUD on screen (Space resumes)" : "");
  if (ui::Element* button = document->element_by_id("pause")) button->set_inner_rml(paused ? "Resume" : "Pause");
  changed = true;
}

void HudEditor::place_panel() {
  if (document == nullptr) return;
  ui::Element* panel = document->element_by_id("panel");
  if (panel == nullptr) return;
  if (panel_moved) {
    // Bounded like every drawn coordinate, so the declaration stays whole.
    panel->set_property("left", format_text("%.0fpx", std::clamp(panel_x, -1e6f, 1e6f)));
    panel->set_property("top", format_text("%.0fpx", std::clamp(panel_y, -1e6f, 1e6f)));
    // The opposite edges are released, because a corner placement may have set them and they would
    // otherwise still take part in the layout.
    panel->set_property("right", "auto");
    panel->set_property("bottom", "auto");
  } else {
    // Corner 2, for example, gives `right` false and `bottom` true: left and bottom become 12dp,
    // right and top become auto.
    const bool right = panel_corner == 1 || panel_corner == 3;
    const bool bottom = panel_corner == 2 || panel_corner == 3;
    panel->set_property("left", right ? "auto" : "12dp");
    panel->set_property("right", right ? "12dp" : "auto");
    panel->set_property("top", bottom ? "auto" : "12dp");
    panel->set_property("bottom", bottom ? "12dp" : "auto");
  }
  changed = true;
}

void HudEditor::set_picture_size(float width, float height) {
  // Withdraws a rectangle given earlier through `set_viewport`. The size is stored even before a
  // page exists; only the rebuild needs the document.
  has_viewport = false;
  picture_width = width;
  picture_height = height;
  if (document == nullptr) return;
  changed = true;
  rebuild();
}

void HudEditor::set_viewport(float x, float y, float width, float height) {
  has_viewport = true;
  viewport_x = x;
  viewport_y = y;
  viewport_width = width;
  viewport_height = height;
  if (document == nullptr) return;
  changed = true;
  rebuild();
}

void HudEditor::select(const std::string& id, const std::string& value) {
  if (document == nullptr) return;
  ui::Element* element = document->element_by_id(id);
  // An element that is missing or is not a select gives null here, and the request is dropped.
  if (ui::SelectElement* control = element != nullptr ? element->as_select() : nullptr) control->set_value(value);
}

void HudEditor::update() {
  if (!is_open || !config.take_snapshot) return;
  const uint64_t now = clock();
  // A poll time of 0 is the editor's own "poll now", whatever the clock reads.
  if (have_snapshot && last_poll_ms != 0 && now - last_poll_ms < poll_interval_ms) return;
  last_poll_ms = now;
  hud::Snapshot fresh;
  // A failed take keeps the snapshot on show. The poll time is already set, so the next try waits
  // for the interval, unless no snapshot is held yet, when each update tries.
  if (!config.take_snapshot(fresh)) return;
  // An equal serial means the same snapshot as before, so the page is not rebuilt for it.
  if (have_snapshot && fresh.serial == snapshot.serial) return;
  snapshot = std::move(fresh);
  have_snapshot = true;
  rebuild();
}

}  // namespace vantrel::frontend
