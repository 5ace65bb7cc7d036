// The HUD editor's changes to the override lists, and the hand-over of the
// HUD snapshots it shows. The edits run on the game thread (the overlay
// posts them as tasks); snapshots are published by the game thread and
// taken by the overlay thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "frontend/hud_fix.h"
#include "frontend/hud_overrides.h"

namespace vantrel::hud {

// What an editor click asks for.
enum class Edit : uint8_t { cycle = 0, reset = 1, add = 2 };

}  // namespace vantrel::hud

namespace vantrel::frontend {

class HudEdits {
 public:
  std::vector<hud::Override> port_override_list;
  std::vector<hud::Override> player_override_list;
  std::vector<hud::Override> override_list;  // the port's entries, then the player's
  std::filesystem::path player_overrides_path;
  bool overrides_unsaved = false;
  std::string message;  // the last edit's or save's outcome, shown by the editor
  // Widest box (before correction) that may become an override of its own:
  // wider ones are several elements the grouping chained together.
  float max_width = 600.0f;

  // Makes override_list the port's entries followed by the player's.
  void rebuild();

  void edit_box(const hud::Box& box, hud::Edit edit);
  void set_anchor(const hud::Box& box, const std::string& name);
  // Writes the player's list to its file; false when that failed.
  bool save_overrides();

  // Copies the lists' state into a snapshot made from override_list as it
  // is now, so that edits made from its boxes can be checked against it.
  void fill_snapshot(hud::Snapshot& snapshot) const;

 private:
  hud::Override& player_override_for(const hud::Box& box);
  hud::Override& new_player_override(const hud::Box& box);
  // An index in a box refers to override_list as it was when the box was
  // made; after any later edit it may name another entry or none.
  bool still_current(const hud::Box& box);
  bool too_wide(const hud::Box& box, const char* refusal);
  void changed();

  uint64_t generation_ = 0;
};

// The latest HUD snapshot, handed from the game thread to the editor.
class HudSnapshots {
 public:
  std::atomic<bool> want_snapshot{false};
  std::atomic<bool> paused{false};

  // Numbers the snapshot and makes it the latest.
  void publish(hud::Snapshot&& snapshot);
  // Copies the latest snapshot; false before the first one.
  bool take(hud::Snapshot& out) const;

 private:
  mutable std::mutex mutex_;
  hud::Snapshot snapshot_;
  bool ready_ = false;
  uint64_t serial_ = 0;
};

}  // namespace vantrel::frontend
