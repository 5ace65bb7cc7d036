// The frontend's state for one run and its work at the host's calling
// points: start, every guest frame, every display list, stop, and the
// overlay with the hooks its HUD editor and menu use. The host's extension
// object forwards to it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "engine/pvr/display_list.h"
#include "frontend/arguments.h"
#include "frontend/aspect.h"
#include "frontend/hud_edits.h"
#include "frontend/overlay.h"

namespace korvo {
class System;
}

namespace vantrel::frontend {

class Settings;
struct PortDescriptor;

class FrontendCore {
 public:
  using Getenv = std::function<const char*(const char*)>;

  FrontendCore(Settings& settings, const PortDescriptor* port, Getenv getenv = {});
  ~FrontendCore();

  // Takes over what argument preparation found.
  void prepared(PreparedArguments&& prepared);

  void start(korvo::System& system);
  void on_frame(korvo::System& system, const std::function<float()>& window_aspect,
                const std::function<void(float)>& set_render_aspect);
  void on_display_list(korvo::pvr::DisplayList& list);
  void stop();

  // Creates the overlay unless VANTREL_NO_OVERLAY turns it off or its thread
  // cannot start; true when there is one.
  bool wants_overlay(std::unique_ptr<OverlayUi> ui, Overlay::Services services = {});
  Overlay::Config overlay_config();

  // The HUD editor's hooks (the posted ones run on the game thread).
  void apply_settings();

  // The host's side of applying the settings in game (the presenter and the
  // host's hooks); empty where there is no host.
  std::function<void(const Settings&)> apply_to_host;

  bool save_settings = false;  // --save-settings
  std::filesystem::path config_path;
  std::filesystem::path exe_dir;
  uint64_t frame_count = 0;
  std::unique_ptr<Overlay> overlay;
  bool hud_fix = true;
  bool layout_edges = true;
  bool sharp_2d = true;
  uint64_t hud_fix_count = 0;
  uint64_t sharp_2d_count = 0;
  AspectTracker aspect;
  float fixed_aspect = 0;
  HudEdits hud;
  std::filesystem::path port_overrides_path;
  HudSnapshots snapshots;
  bool dirty_at_start = false;

 private:
  bool env_set(const char* name) const;

  Settings& settings_;
  const PortDescriptor* port_;
  Getenv getenv_;
};

}  // namespace vantrel::frontend
