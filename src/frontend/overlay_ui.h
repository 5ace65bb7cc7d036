// The overlay's documents in game: the settings menu (in its in-game mode)
// and the HUD editor in one context of the UI layer, laid out over the part
// of the game's picture the window shows and rasterised on the CPU. All of
// it runs on the overlay thread; the layer is shut down with this object.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "frontend/hud_editor.h"
#include "frontend/overlay.h"
#include "frontend/overlay_layout.h"
#include "frontend/overlay_script.h"
#include "frontend/overlay_system.h"
#include "frontend/soft_renderer.h"
#include "frontend/utf8_file_interface.h"
#include "menus/menu_ui.h"
#include "ui/context.h"

namespace vantrel::frontend {

class OverlayDocuments final : public OverlayUi, private ScriptTarget {
 public:
  // Loads the HUD editor's page into the context; HudEditor::load_page
  // unless a test puts a failing one here.
  using LoadEditorPage = std::function<bool(HudEditor&, ui::Context*, std::string*)>;

  explicit OverlayDocuments(Overlay::Config config, LoadEditorPage load_editor_page = {});
  // The editor and the menu leave (their listeners with them) before the
  // layer shuts down.
  ~OverlayDocuments() override;
  OverlayDocuments(const OverlayDocuments&) = delete;
  OverlayDocuments& operator=(const OverlayDocuments&) = delete;

  // Installs the interfaces, starts the layer, loads the fonts, makes the
  // context "overlay" at 1280x720 and loads the menu's and the editor's
  // pages. Prints "overlay: " and the reason when the fonts, the context or
  // the menu fail (false); a failed editor page drops only the editor.
  bool init(OverlayControl& control) override;
  bool has_editor() const override { return editor_ != nullptr; }
  void open_menu() override;
  void open_editor(bool list) override;
  // Always false for the menu: it says through its redraw flag, read by
  // update, whether the picture changed.
  bool handle(const SDL_Event& event, bool editor) override;
  // A composite mode lays the context over the visible picture; while the
  // window has a 0 side the last layout stays.
  void layout(const DrawMode& mode) override;
  bool update(bool editor) override;
  void render(OverlayImage& out) override;
  // The script's steps push their events into SDL's queue, from where they
  // come back as real input.
  void run_script_step(OverlayScript& script, uint64_t now_ms) override;

  // For tests.
  const OverlayLayout& current_layout() const { return layout_; }
  MenuUi* menu() const { return menu_.get(); }
  HudEditor* editor() const { return editor_.get(); }
  ui::Context* context() const { return context_; }

 private:
  bool fail(const std::string& reason);
  // The menu's and the editor's way out: the editor closes (resuming a
  // game it paused) and the menu shows again for the next opening.
  void close() override;
  bool to_context(float x, float y, float& cx, float& cy) const;

  // What the script acts on.
  bool overlay_open() const override;
  bool screenshot_pending() const override;
  bool menu_state(std::string& screen, std::string& focus) const override;
  bool editor_shown() const override { return editor_shown_ && editor_ != nullptr; }
  void select(const std::string& id, const std::string& value) override;
  bool element_box(const std::string& id, ElementBox& box) const override;
  const OverlayLayout& layout() const override { return layout_; }
  uint32_t window_id() const override { return window_id_; }
  float pixel_density() const override { return pixel_density_; }
  void request_screenshot(const std::string& utf8_path) override;
  void push(const SDL_Event& event) override;

  const Overlay::Config config_;
  LoadEditorPage load_editor_page_;
  OverlayControl* control_ = nullptr;
  Utf8FileInterface files_;
  OverlaySystem system_;
  SoftRenderer renderer_;
  bool layer_started_ = false;
  ui::Context* context_ = nullptr;
  std::unique_ptr<MenuUi> menu_;
  std::unique_ptr<HudEditor> editor_;
  bool editor_shown_ = false;
  OverlayLayout layout_;
  float pixel_density_ = 1;
  uint32_t window_id_ = 0;
  // The pointer's last window point, mapped again whenever the layout
  // changes.
  struct Pointer {
    bool known = false;
    float x = 0, y = 0;
  } pointer_;
  bool script_changed_ = false;  // a screenshot wants a fresh picture
};

}  // namespace vantrel::frontend
