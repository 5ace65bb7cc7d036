/*
 * Keeps one run's switches and counters and applies them at each calling point. `prepared` stores
 * the argument results, `start` turns settings and environment into switches, and the display list
 * work reads those switches together with the aspect that the frame work tracks. The overlay
 * reaches the same state through hooks that capture this object, and `stop` reports the counts and
 * decides whether the settings are written.
 */
#include "frontend/frontend_core.h"

#include <cstdio>
#include <cstdlib>

#include "frontend/hud_fix.h"
#include "frontend/port_descriptor.h"
#include "frontend/settings.h"
#include "frontend/sharp_2d.h"

namespace vantrel::frontend {

FrontendCore::FrontendCore(Settings& settings, const PortDescriptor* port, Getenv getenv)
    : settings_(settings), port_(port), getenv_(std::move(getenv)) {
  // Filled in here so that later lookups can call `getenv_` without testing it for empty.
  if (!getenv_) getenv_ = [](const char* name) -> const char* { return std::getenv(name); };
  if (port_) hud.max_width = port_->hud_fix.max_width;
}

FrontendCore::~FrontendCore() = default;

// Presence alone counts: a variable set to an empty string or to "0" still reads as set.
bool FrontendCore::env_set(const char* name) const { return getenv_(name) != nullptr; }

void FrontendCore::prepared(PreparedArguments&& prepared) {
  aspect.picture_aspect = prepared.picture_aspect;
  fixed_aspect = prepared.fixed_aspect;
  config_path = std::move(prepared.config_path);
  port_overrides_path = std::move(prepared.port_overrides_path);
  // The width limit came from the port in the constructor. Moving the prepared edits in replaces
  // the whole of `hud`, so the limit is kept aside and put back.
  const float max_width = hud.max_width;
  hud = std::move(prepared.hud);
  hud.max_width = max_width;
}

void FrontendCore::start(korvo::System& system) {
  // Remembers whether unsaved changes were there before the run, so that `stop` does not write
  // them merely because they exist.
  dirty_at_start = settings_.dirty();
  hud_fix = !env_set("VANTREL_NO_HUD_FIX");
  // Only the exact word "center" selects the centred layout; a missing or unknown value gives
  // edges.
  layout_edges = settings_.get("hud_layout", "edges") != "center";
  sharp_2d = settings_.get_bool("sharp_2d", true) && !env_set("VANTREL_NO_SHARP_2D");
  if (port_ && port_->start) port_->start(system, &settings_);
  std::printf("vantrel: %s, settings %s%s\n", port_ && port_->title ? port_->title : "?",
              settings_.path().string().c_str(),
              widescreen_enabled(port_, settings_) ? ", aspect expanded" : ", aspect original");
}

void FrontendCore::on_frame(korvo::System& system, const std::function<float()>& window_aspect,
                            const std::function<void(float)>& set_render_aspect) {
  // The overlay gets the count before it is raised, so the first frame of a run is number 0.
  if (overlay) overlay->on_frame(frame_count);
  ++frame_count;
  aspect.frame(system, port_, settings_, fixed_aspect, window_aspect, set_render_aspect);
}

void FrontendCore::on_display_list(korvo::pvr::DisplayList& list) {
  if (sharp_2d) sharp_2d_count += apply_sharp_2d(list);
  // This test stands after the point sampling step, which therefore works without a port or a HUD
  // correction.
  if (!port_ || port_->hud_fix.enabled != 1) return;
  const float picture = aspect.picture_aspect;
  const bool active = picture > kWideThreshold && hud_fix;
  const bool want = snapshots.want_snapshot;
  // The list is processed for two separate reasons: to correct it, or to describe it for the
  // editor. With the correction off but a snapshot wanted, the call below runs with `active` false
  // and the 4:3 aspect.
  if (!active && !want) return;
  hud::Snapshot snapshot;
  uint64_t corrected = 0;
  apply_hud_fix(list, port_->hud_fix, active ? picture : kFourThirds, layout_edges, active, hud.override_list,
                want ? &snapshot : nullptr, &corrected);
  hud_fix_count += corrected;
  if (!want) return;
  // This depends on the picture alone, not on `hud_fix`, so a wide picture is reported as wide
  // even while the correction is switched off.
  snapshot.aspect = picture > kWideThreshold ? picture : kFourThirds;
  hud.fill_snapshot(snapshot);
  snapshots.publish(std::move(snapshot));
}

void FrontendCore::stop() {
  // The overlay goes first because its hooks can still change the settings and flags read below.
  overlay.reset();
  if (hud_fix_count != 0) {
    std::printf("vantrel: widescreen HUD: %llu primitives corrected\n",
                static_cast<unsigned long long>(hud_fix_count));
  }
  if (sharp_2d_count != 0) {
    std::printf("vantrel: sharp 2D: %llu one-texel-per-pixel quads point sampled\n",
                static_cast<unsigned long long>(sharp_2d_count));
  }
  // Settings that were dirty before `start` are not enough by themselves. They are written if
  // `save_settings` asks for it, or if `apply_settings` has cleared `dirty_at_start` in the
  // meantime.
  if (save_settings || (settings_.dirty() && !dirty_at_start)) {
    if (!settings_.save()) {
      std::fprintf(stderr, "vantrel: cannot save the settings to %s\n", settings_.path().string().c_str());
    }
  }
}

Overlay::Config FrontendCore::overlay_config() {
  Overlay::Config config;
  config.settings = &settings_;
  config.port = port_;
  config.config_path = config_path;
  config.exe_dir = exe_dir;
  config.about = about_text();
  // This hook and those below hold a plain `this`, so the config must not be used after the core
  // is gone.
  config.apply_settings = [this] { apply_settings(); };
  config.want_snapshot = [this](bool want) { snapshots.want_snapshot = want; };
  config.take_snapshot = [this](hud::Snapshot& out) { return snapshots.take(out); };
  config.edit_box = [this](const hud::Box& box, hud::Edit edit) { hud.edit_box(box, edit); };
  config.save_overrides = [this] { hud.save_overrides(); };
  config.set_pause = [this](bool pause) { snapshots.paused = pause; };
  config.set_anchor = [this](const hud::Box& box, const std::string& name) { hud.set_anchor(box, name); };
  return config;
}

bool FrontendCore::wants_overlay(std::unique_ptr<OverlayUi> ui, Overlay::Services services) {
  const char* off = getenv_("VANTREL_NO_OVERLAY");
  // Unset, empty or starting with '0' leaves the overlay allowed; "1" or "yes" turns it off.
  if (off && off[0] != '\0' && off[0] != '0') return false;
  // A repeated call keeps the running overlay and drops the `ui` and `services` it was given.
  if (overlay) return true;
  overlay = start_overlay(overlay_config(), std::move(ui), std::move(services));
  return overlay != nullptr;
}

void FrontendCore::apply_settings() {
  // The same three switches as in `start`, read again so that the next display list follows the
  // new settings.
  hud_fix = !env_set("VANTREL_NO_HUD_FIX");
  layout_edges = settings_.get("hud_layout", "edges") != "center";
  sharp_2d = settings_.get_bool("sharp_2d", true) && !env_set("VANTREL_NO_SHARP_2D");
  if (apply_to_host) apply_to_host(settings_);
  dirty_at_start = false;  // settings applied in game are saved at stop
  std::printf("vantrel: applied in game: aspect %s, hud %s/%s, rumble %d%%, fullscreen %s\n",
              widescreen_enabled(port_, settings_) ? "expanded" : "original", hud_fix ? "on" : "off",
              layout_edges ? "edges" : "center", settings_.get_int("rumble", 100),
              settings_.get_bool("fullscreen", false) ? "on" : "off");
}

}  // namespace vantrel::frontend
