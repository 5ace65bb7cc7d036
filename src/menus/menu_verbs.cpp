// What the verbs do beyond one line of the dispatcher: stepping settings,
// the slider, tabs, applying the pending settings and going back.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "frontend/mod_folders.h"
#include "menus/choices.h"
#include "menus/menu_ui.h"

namespace vantrel::frontend {

namespace {

constexpr uint64_t kMessageMs = 2500;

std::vector<Choice> values_of(std::initializer_list<const char*> values) {
  std::vector<Choice> list;
  for (const char* value : values) list.push_back({value, ""});
  return list;
}

std::string joined(const std::vector<std::string>& keys) {
  std::string text;
  for (const std::string& key : keys) text += (text.empty() ? "" : ", ") + key;
  return text;
}

}  // namespace

void MenuUi::cycle_setting(const std::string& key, int step) {
  auto cycle_list = [&](const std::vector<Choice>& list, const char* fallback) {
    pending.set(key, cycle_choice(list, pending.get(key, fallback), step));
  };
  if (key == "fit") {
    cycle_list(fit_choices(), "crop");
  } else if (key == "fps") {
    cycle_list(frame_rate_choices(), "auto");
  } else if (key == "scale") {
    const int value = std::clamp(pending.get_int("scale", 2), 1, 8);
    // 8 + 1 wraps to 1 and 1 - 1 to 8; the step is +1 or -1.
    pending.set(key, std::to_string(((value + step - 1) % 8 + 8) % 8 + 1));
  } else if (key == "aspect") {
    if (config.port != nullptr && config.port->set_aspect != nullptr)
      cycle_list(aspect_choices(true, config.port->max_aspect), "16:9");
  } else if (key == "latency") {
    // Unset means low everywhere else, so the first step must leave low.
    cycle_list(values_of({"standard", "low"}), "low");
  } else if (key == "hud_layout") {
    cycle_list(values_of({"edges", "center"}), "edges");
  } else if (key == "frame_timing") {
    cycle_list(values_of({"display", "exact"}), "display");
  } else if (key == "rumble" || key == "volume") {
    const long value = static_cast<long>(pending.get_int(key, 100)) + 10L * step;
    pending.set(key, std::to_string(std::clamp(value, 0L, 100L)));
  }
  dirty = true;
}

void MenuUi::slider_step(const std::string& key, ui::Event* event) {
  const float pointer = event != nullptr ? event->parameter("mouse_x", -1.0f) : -1.0f;
  ui::Element* bar = element(key + "-slider");
  if (!(pointer >= 0) || bar == nullptr) {
    // Keys, pads and scripts: ten points up, and from the top back to off.
    const int value = pending.get_int(key, 100);
    pending.set(key, std::to_string(value < 100 ? static_cast<long>(value) + 10 : 0L));
    dirty = true;
    return;
  }
  const float left = bar->absolute_left() + bar->client_left();
  const float width = bar->client_width();
  if (!(width > 0) || pointer < left - 20 || pointer > left + width + 20) return;
  const float fraction = (pointer - left) / width;
  const int value = fraction > 1 ? 100 : 10 * static_cast<int>(std::max(fraction, 0.0f) * 10 + 0.5f);
  pending.set(key, std::to_string(value));
  dirty = true;
}

void MenuUi::change_mod(const std::string& verb, const std::string& name) {
  std::vector<ModEntry> list = list_subfolders(settings_dir / "mods", pending.get("mods", ""));
  const auto found = std::find_if(list.begin(), list.end(), [&](const ModEntry& entry) { return entry.name == name; });
  if (found != list.end()) {
    const size_t i = static_cast<size_t>(found - list.begin());
    // A name the setting cannot hold would not stay on: it is not switched.
    if (verb == "mod" && storable_mod_name(name))
      found->enabled = !found->enabled;
    else if (verb == "modup" && i > 0)
      std::swap(list[i], list[i - 1]);
    else if (verb == "moddown" && i + 1 < list.size())
      std::swap(list[i], list[i + 1]);
  }
  // Also without a match: the rewrite drops the names of deleted folders.
  pending.set("mods", join_enabled(list));
  dirty = true;
}

void MenuUi::select_tab(int index) {
  // Behind the quit question a tab change would take its focus away.
  if (!panel_open || modal_open) return;
  const int count = static_cast<int>(tab_names().size());
  tab = (index % count + count) % count;
  ui::Element* focused = context != nullptr ? context->focus_element() : nullptr;
  if (focused != nullptr && focused->id().rfind("tab-", 0) == 0)
    focus_request = "tab-" + tab_names()[tab];
  else
    focus_default = true;
  dirty = true;
}

void MenuUi::apply() {
  if (!pending.any()) return;
  std::vector<std::string> refused;
  const bool ok = pending.apply(&refused);
  // Refused edits stay pending; naming them tells the player which one.
  if (ok)
    message = "Applied";
  else if (!refused.empty())
    message = "The settings file cannot hold " + joined(refused);
  else
    message = "Could not write the settings file";
  message_until = ticks() + kMessageMs;
  std::printf("launcher: apply: %s (%s)\n", message.c_str(), path_to_utf8(config.settings->path()).c_str());
  std::fflush(stdout);
  if (hooks.apply) hooks.apply();
  dirty = true;
}

void MenuUi::back() {
  if (modal_open) {
    modal_open = false;
    focus_request = panel_open && modal.confirm ? "p-quit" : "l-start";
    dirty = true;
    return;
  }
  if (panel_open && tab == 1 && profile_open == 1) {
    profile_open = 0;
    focus_request = "c-edit-0";
    dirty = true;
    return;
  }
  if (panel_open) {
    close_panel();
    return;
  }
  if (ui::Element* quit = element("l-quit")) quit->focus(true);
  redraw = true;
}

}  // namespace vantrel::frontend
