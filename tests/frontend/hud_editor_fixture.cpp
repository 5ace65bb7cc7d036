/*
 * Stands up a HudEditor without a window or a game and drives it by hand. The input helpers build
 * a zeroed SDL event and pass it to the editor's handle(); results show up as lines recorded by
 * FakeCore, as tasks queued in tasks_, or as text and positions read from the page. The
 * constructor brings up the UI layer but no editor, so make_editor() must run before any helper
 * that uses editor_. Positions read from the page are current after lay_out().
 */
#include "hud_editor_fixture.h"

#include <cstdio>
#include <filesystem>

#include "frontend/fonts.h"
#include "ui/dom/document.h"
#include "ui/dom/element.h"
#include "ui/ui.h"

namespace vantrel::frontend::test {

namespace fs = std::filesystem;

namespace {

// Prints the orig_ corners, not x0 to y1, rounded to whole units: a box from 10,10 to 110,60 reads
// "10,10-110,60".
std::string box_text(const hud::Box& box) {
  char text[96];
  std::snprintf(text, sizeof text, "%.0f,%.0f-%.0f,%.0f", box.orig_x0, box.orig_y0, box.orig_x1, box.orig_y1);
  return text;
}

void append_text(const ui::Element& element, std::string& out) {
  if (element.is_text()) out += element.text();
  for (const auto& child : element.children()) append_text(*child, out);
}

}  // namespace

// The hooks capture this object's address, so it must stay in place for as long as an editor holds
// the config.
Overlay::Config FakeCore::config() {
  Overlay::Config config;
  config.want_snapshot = [this](bool on) { calls.push_back(std::string("want_snapshot ") + (on ? "on" : "off")); };
  config.take_snapshot = [this](hud::Snapshot& out) {
    // Counted before the check, so polls that find nothing stored show up too; `out` is left
    // untouched then.
    ++takes;
    if (stored) out = snapshot;
    return stored;
  };
  config.edit_box = [this](const hud::Box& box, hud::Edit edit) {
    // Indexed by the edit's numeric value, so the order has to follow hud::Edit.
    static constexpr const char* names[] = {"cycle", "reset", "add"};
    calls.push_back(std::string("edit_box ") + names[static_cast<int>(edit)] + " " + box_text(box));
  };
  config.save_overrides = [this] { calls.push_back("save_overrides"); };
  config.set_pause = [this](bool on) { calls.push_back(std::string("set_pause ") + (on ? "on" : "off")); };
  config.set_anchor = [this](const hud::Box& box, const std::string& anchor) {
    calls.push_back("set_anchor " + anchor + " " + box_text(box));
  };
  return config;
}

hud::Box make_box(float x0, float y0, float x1, float y1, uint8_t in_hud, uint8_t anchor, int32_t override_index) {
  hud::Box box;
  box.x0 = box.orig_x0 = x0;
  box.y0 = box.orig_y0 = y0;
  box.x1 = box.orig_x1 = x1;
  box.y1 = box.orig_y1 = y1;
  box.in_hud = in_hud;
  box.anchor = anchor;
  box.override_index = override_index;
  return box;
}

// Failures are EXPECTs because gtest's ASSERT macros return from the function, which a constructor
// does not allow.
HudEditorTest::HudEditorTest() {
  ui::set_file_interface(&files_);
  ui::set_system_interface(&log_);
  ui::set_render_interface(&renderer_);
  EXPECT_TRUE(ui::initialise());
  std::string error;
  EXPECT_TRUE(load_fonts(fs::path(KORVO_FONT_DIR).parent_path().parent_path(), error)) << error;
  context_ = ui::create_context("overlay", {1280, 720});
  // At 1.0 a density-independent pixel is one context pixel, so tests can state positions in plain
  // pixels.
  if (context_ != nullptr) context_->set_density_independent_pixel_ratio(1.0f);
  to_context_ = [](float x, float y, float& cx, float& cy) {
    cx = x;
    cy = y;
    return true;
  };
}

HudEditorTest::~HudEditorTest() {
  editor_.reset();  // its listeners leave the document before the layer goes
  // Runs in the destructor's body, while the file, log and renderer members it was set up with
  // still exist.
  ui::shutdown();
}

void HudEditorTest::make_editor() { make_editor(core_.config()); }

// May be called again within a test: the old editor is destroyed on assignment, before the new
// page loads, but queued tasks stay.
void HudEditorTest::make_editor(Overlay::Config config) {
  editor_ = std::make_unique<HudEditor>(
      std::move(config), [this](HudEditor::Task task) { tasks_.push_back(std::move(task)); },
      [this] {
        ++closes_;
        editor_->close();
      },
      [this] { return now_ms_; });
  ASSERT_NE(context_, nullptr);
  std::string error;
  ASSERT_TRUE(editor_->load_page(context_, &error)) << error;
  editor_->set_picture_size(1280, 720);
}

void HudEditorTest::publish(hud::Snapshot snapshot) {
  // Overwrites the caller's serial with one above the stored one, since the editor ignores a
  // snapshot whose serial it has already shown.
  snapshot.serial = core_.snapshot.serial + 1;
  core_.snapshot = std::move(snapshot);
  core_.stored = true;
  editor_->last_poll_ms = 0;
  editor_->update();
}

void HudEditorTest::run_tasks() {
  std::vector<HudEditor::Task> tasks;
  // Swapped out first, so a task that posts another cannot disturb the loop; the new one waits for
  // the next run.
  tasks.swap(tasks_);
  for (HudEditor::Task& task : tasks) task();
}

void HudEditorTest::lay_out() { context_->update(); }

ui::Element* HudEditorTest::element(const std::string& id) const {
  return editor_->document != nullptr ? editor_->document->element_by_id(id) : nullptr;
}

std::string HudEditorTest::inner_text(const std::string& id) const {
  std::string out;
  if (ui::Element* found = element(id)) append_text(*found, out);
  return out;
}

bool HudEditorTest::key(SDL_Keycode code, bool repeat) {
  SDL_Event event{};
  event.type = SDL_EVENT_KEY_DOWN;
  event.key.key = code;
  event.key.down = true;
  event.key.repeat = repeat;
  return editor_->handle(event, to_context_);
}

bool HudEditorTest::key_up(SDL_Keycode code) {
  SDL_Event event{};
  event.type = SDL_EVENT_KEY_UP;
  event.key.key = code;
  return editor_->handle(event, to_context_);
}

bool HudEditorTest::move(float x, float y) {
  SDL_Event event{};
  event.type = SDL_EVENT_MOUSE_MOTION;
  event.motion.x = x;
  event.motion.y = y;
  return editor_->handle(event, to_context_);
}

bool HudEditorTest::button(bool down, uint8_t which) {
  SDL_Event event{};
  event.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
  event.button.button = which;
  event.button.down = down;
  return editor_->handle(event, to_context_);
}

void HudEditorTest::click(float x, float y, uint8_t which) {
  lay_out();
  // The button events carry no position of their own, so this move is what places the click.
  move(x, y);
  button(true, which);
  button(false, which);
  lay_out();
}

ui::Vector2f HudEditorTest::centre_of(const std::string& id) const {
  ui::Element* found = element(id);
  EXPECT_NE(found, nullptr) << id;
  // The failure above does not stop the test, so a missing element yields 0,0 instead of a null
  // dereference.
  if (found == nullptr) return {};
  const ui::Vector2f at = found->absolute_offset(), size = found->border_box_size();
  return {at.x + size.x / 2, at.y + size.y / 2};
}

}  // namespace vantrel::frontend::test
