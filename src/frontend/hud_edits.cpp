/*
 * Applies the editor's clicks and selections to the player's override list, saves that list, and
 * passes snapshots between threads. A box carries an index into the combined list and the
 * generation it was stamped with by fill_snapshot(). edit_box() and set_anchor() first check both,
 * then change only player entries, and end in changed(), which rebuilds the combined list and
 * starts a new generation. Boxes from an earlier snapshot are refused from then on, until a newly
 * stamped one arrives. Each outcome is left in message for the editor to show.
 */
#include "frontend/hud_edits.h"

#include <cmath>
#include <cstdio>

namespace vantrel::frontend {
namespace {

using hud::Anchor;

// Left, centre, right, stretch and round again; an automatic anchor starts
// at the left.
Anchor next_anchor(uint8_t anchor) {
  switch (static_cast<Anchor>(anchor)) {
    case Anchor::left:
      return Anchor::center;
    case Anchor::center:
      return Anchor::right;
    case Anchor::right:
      return Anchor::stretch;
    default:
      return Anchor::left;
  }
}

}  // namespace

// Player entries go last because match_override() searches from the end. The index arithmetic
// below rests on this layout: combined index i is player entry i minus the number of port entries.
void HudEdits::rebuild() {
  override_list = port_override_list;
  override_list.insert(override_list.end(), player_override_list.begin(), player_override_list.end());
}

// The window is the uncorrected box rounded outwards plus 2 units: 10.4 to 50.2 becomes 8 to 53.
// The caller sets the anchor at once, as the reference lasts only until the list next changes.
hud::Override& HudEdits::new_player_override(const hud::Box& box) {
  hud::Override entry;
  entry.x0 = std::floor(box.orig_x0) - 2;
  entry.y0 = std::floor(box.orig_y0) - 2;
  entry.x1 = std::ceil(box.orig_x1) + 2;
  entry.y1 = std::ceil(box.orig_y1) + 2;
  entry.tcw = box.tcw;
  player_override_list.push_back(entry);
  return player_override_list.back();
}

// With 3 port and 2 player entries, index 4 is player entry 1 and is edited in place. Index 1 (the
// port's) or -1 (none) gets a new player entry, so port entries are never altered.
hud::Override& HudEdits::player_override_for(const hud::Box& box) {
  const int64_t port = static_cast<int64_t>(port_override_list.size());
  const int64_t index = box.override_index;
  if (index >= port && index < port + static_cast<int64_t>(player_override_list.size())) {
    return player_override_list[index - port];
  }
  return new_player_override(box);
}

// An index of -1 passes, as it names no entry. The size test keeps the later index arithmetic
// within the lists.
bool HudEdits::still_current(const hud::Box& box) {
  if (box.generation == generation_ && box.override_index < static_cast<int64_t>(override_list.size())) {
    return true;
  }
  message = "the HUD changed; try again";
  return false;
}

bool HudEdits::too_wide(const hud::Box& box, const char* refusal) {
  // A box that already has a player entry is let through, so it can still be changed however wide
  // it is.
  if (box.override_index >= static_cast<int64_t>(port_override_list.size())) return false;
  if (!(box.orig_x1 - box.orig_x0 > max_width)) return false;
  message = refusal;
  std::printf("hud editor: refused an override over %.0f,%.0f-%.0f,%.0f (too large)\n", box.orig_x0, box.orig_y0,
              box.orig_x1, box.orig_y1);
  return true;
}

// Call this after every change to the player's list: without the new generation, an old box could
// index an entry that has moved.
void HudEdits::changed() {
  overrides_unsaved = true;
  rebuild();
  ++generation_;
}

void HudEdits::edit_box(const hud::Box& box, hud::Edit edit) {
  if (!still_current(box)) return;
  const int64_t port = static_cast<int64_t>(port_override_list.size());
  const int64_t index = box.override_index;
  // A reset is exempt, or a wide element made by an override could not be undone.
  if (edit != hud::Edit::reset &&
      too_wide(box,
               "this outline spans most of the screen: it is several elements the grouping chained together. "
               "Right click resets an override that made it; edit the pieces once they show separately.")) {
    return;
  }
  switch (edit) {
    case hud::Edit::add:
      player_override_for(box).anchor = Anchor::automatic;
      message = "piece added to the HUD (automatic anchor)";
      break;
    case hud::Edit::reset:
      if (index < 0) {
        message = "nothing to reset: this element is automatic";
        return;
      }
      // Resetting a port entry adds a player entry over it. A second reset, on a box that then
      // matches that entry, removes it and lets the port's apply again.
      if (index < port) {
        new_player_override(box).anchor = Anchor::automatic;  // later entries win: masks the port's
        message = "port override masked: automatic anchor";
      } else {
        player_override_list.erase(player_override_list.begin() + (index - port));
        message = "override removed";
      }
      break;
    case hud::Edit::cycle: {
      const Anchor anchor = next_anchor(box.anchor);
      player_override_for(box).anchor = anchor;
      message = std::string("element set to ") + hud::anchor_name(anchor);
      break;
    }
    default:
      return;
  }
  changed();
}

void HudEdits::set_anchor(const hud::Box& box, const std::string& name) {
  if (name == "none") return;
  Anchor anchor = Anchor::automatic;
  if (name != "auto" && !hud::parse_anchor(name, anchor)) return;
  if (!still_current(box)) return;
  // Automatic means two things: for a HUD element it removes the override, while for a piece
  // outside the HUD it goes on below and adds an entry with the automatic anchor.
  if (name == "auto" && box.in_hud) {
    if (box.override_index >= 0) {
      edit_box(box, hud::Edit::reset);
    } else {
      message = "already automatic";
    }
    return;
  }
  if (too_wide(box, "this outline spans the screen: it is several elements chained together")) return;
  player_override_for(box).anchor = anchor;
  message = std::string(box.in_hud ? "element set to " : "piece added: ") + hud::anchor_name(anchor);
  std::printf("hud editor: set %s at %.0f,%.0f-%.0f,%.0f\n", hud::anchor_name(anchor), box.orig_x0, box.orig_y0,
              box.orig_x1, box.orig_y1);
  changed();
}

bool HudEdits::save_overrides() {
  std::string error;
  if (!hud::hud_overrides_save(player_override_list, player_overrides_path, &error)) {
    message = "save failed: " + error;
    std::fprintf(stderr, "vantrel: %s\n", error.c_str());
    return false;
  }
  overrides_unsaved = false;
  message = "saved " + std::to_string(player_override_list.size()) +
            " override(s); tools/hud_promote moves them into the port";
  std::printf("vantrel: HUD overrides saved to %s\n", player_overrides_path.string().c_str());
  return true;
}

// Run it once boxes and pieces are filled, since it stamps those present. Pieces need the stamp
// too, because list rows are made from them.
void HudEdits::fill_snapshot(hud::Snapshot& snapshot) const {
  snapshot.port_overrides = port_override_list.size();
  snapshot.player_overrides = player_override_list.size();
  snapshot.unsaved = overrides_unsaved ? 1 : 0;
  snapshot.message = message;
  snapshot.overrides_path = player_overrides_path.string();
  for (hud::Box& box : snapshot.boxes) box.generation = generation_;
  for (hud::Box& box : snapshot.pieces) box.generation = generation_;
}

void HudSnapshots::publish(hud::Snapshot&& snapshot) {
  std::lock_guard lock(mutex_);
  snapshot.serial = ++serial_;
  snapshot_ = std::move(snapshot);
  ready_ = true;
}

// Copies under the lock and keeps the original, so the same snapshot can be taken again. Its
// serial tells whether it is new.
bool HudSnapshots::take(hud::Snapshot& out) const {
  std::lock_guard lock(mutex_);
  if (!ready_) return false;
  out = snapshot_;
  return true;
}

}  // namespace vantrel::frontend
