// What the HUD editor tests share: the UI layer set up as the overlay sets
// it up (C-library files, the CPU renderer, the build's fonts), a 1280x720
// context, a fake frontend core behind the editor's hooks, a queue standing
// for the game thread's tasks and a clock moved by hand.
#pragma once

#include <SDL3/SDL_events.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frontend/hud_editor.h"
#include "frontend/soft_renderer.h"
#include "menus/problem_log.h"
#include "ui/context.h"
#include "ui/interfaces.h"

namespace vantrel::frontend::test {

// The core's side of the hooks: what the editor asked for, one line a call,
// and the snapshot it hands out once `stored` is set.
struct FakeCore {
  std::vector<std::string> calls;
  hud::Snapshot snapshot;
  bool stored = false;
  int takes = 0;

  // Every hook filled; tests empty the ones they do without.
  Overlay::Config config();
};

// A box of the console's 640x480 units, drawn where the game drew it.
hud::Box make_box(float x0, float y0, float x1, float y1, uint8_t in_hud, uint8_t anchor = 0,
                  int32_t override_index = -1);

class HudEditorTest : public ::testing::Test {
 protected:
  HudEditorTest();
  ~HudEditorTest() override;

  // An editor over `config` (the fake core's when none is given), its page
  // loaded into the context and its picture the whole context.
  void make_editor();
  void make_editor(Overlay::Config config);
  // Stores a snapshot in the fake core (numbered on) and lets the editor take it.
  void publish(hud::Snapshot snapshot);
  // The game thread's turn: runs the posted tasks in order.
  void run_tasks();
  // Styles and lays the page out, as the overlay does before it draws.
  void lay_out();
  ui::Element* element(const std::string& id) const;
  std::string inner_text(const std::string& id) const;

  // Events as SDL hands them over; the window is the context here.
  bool key(SDL_Keycode key, bool repeat = false);
  bool key_up(SDL_Keycode key);
  bool move(float x, float y);
  bool button(bool down, uint8_t button = SDL_BUTTON_LEFT);
  // Moves there, lays out, and presses and releases the button.
  void click(float x, float y, uint8_t button = SDL_BUTTON_LEFT);
  // The point in the middle of an element's border box.
  ui::Vector2f centre_of(const std::string& id) const;

  ui::StdioFileInterface files_;
  ProblemLog log_;
  SoftRenderer renderer_;
  ui::Context* context_ = nullptr;
  FakeCore core_;
  std::vector<HudEditor::Task> tasks_;
  uint64_t now_ms_ = 1000;
  int closes_ = 0;
  std::unique_ptr<HudEditor> editor_;
  HudEditor::ToContext to_context_;
};

}  // namespace vantrel::frontend::test
