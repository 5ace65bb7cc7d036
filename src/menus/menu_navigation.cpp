// Arrow keys and d-pad directions move the focus to the geometric neighbour
// in that direction, inside the navigation container that holds it.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "menus/menu_ui.h"

namespace vantrel::frontend {

namespace {

// Edges in the document's coordinates, with y growing downwards: offset (10, 20) and size (100,
// 30) give right 110 and bottom 50.
struct Box {
  float left, top, right, bottom;
  float centre_x() const { return (left + right) / 2; }
};

Box box_of(const ui::Element& element) {
  const ui::Vector2f offset = element.absolute_offset();
  const ui::Vector2f size = element.border_box_size();
  return {offset.x, offset.y, offset.x + size.x, offset.y + size.y};
}

struct Span {
  float start, end;
};

// The box's extent down the page, or across it.
Span along(const Box& box, bool vertical) { return vertical ? Span{box.top, box.bottom} : Span{box.left, box.right}; }

bool is_vertical(ui::KeyId key) { return key == ui::KeyId::up || key == ui::KeyId::down; }

// The search starts at the element itself and stops at the innermost listed container. It gives
// null for an element outside them all, such as the launcher's l-change, which navigate() handles
// itself.
ui::Element* container_of(ui::Element* element) {
  for (ui::Element* node = element; node != nullptr; node = node->parent_node()) {
    const std::string& id = node->id();
    if (id == "lmenu" || id == "ptabs" || id == "prows" || id == "pfoot" || id == "modal") return node;
  }
  return nullptr;
}

// The next row's element straight up or down: the nearest band of rows, the
// selected choice of an option row first, then the one most in line.
ui::Element* row_below_or_above(ui::Element* rows, ui::Element* current, ui::KeyId key) {
  const Box from = box_of(*current);
  struct Candidate {
    ui::Element* element;
    Box box;
    float gap;
  };
  // Two passes are needed: the nearest gap must be known before it can be decided which elements
  // share that row.
  std::vector<Candidate> candidates;
  float nearest = 1e9f;
  for (ui::Element* element : rows->query_selector_all(".focusable")) {
    if (element == current) continue;
    const Box box = box_of(*element);
    // Distance between facing edges: going down from a bottom at 100 to a top at 108 gives 8. A
    // neighbour in the same row, 30 high, gives -30 and drops out.
    const float gap = key == ui::KeyId::down ? box.top - from.bottom : from.top - box.bottom;
    candidates.push_back({element, box, gap});
    // One unit of overlap is allowed, so rows that touch or overlap slightly through fractional
    // layout still count as next to each other.
    if (gap >= -1 && gap < nearest) nearest = gap;
  }
  // Elements up to 6 further away belong to the same row: with the nearest at 8, gaps up to 14
  // qualify. When nothing lies that way, the gap test below still rejects every candidate and the
  // result is null.
  const float band = nearest + 6;
  const Candidate* chosen = nullptr;
  for (const Candidate& candidate : candidates) {
    if (!(candidate.gap >= -1 && candidate.gap <= band)) continue;
    if (chosen == nullptr) {
      chosen = &candidate;
      continue;
    }
    const bool selected = candidate.element->is_class_set("sel");
    const bool chosen_selected = chosen->element->is_class_set("sel");
    // A selected choice beats an unselected one however far sideways it lies, so moving through
    // option rows lands on their current values. Only equals are compared by their centres.
    if (selected != chosen_selected) {
      if (selected) chosen = &candidate;
      continue;
    }
    // The comparison is strict, so of two equally distant elements the earlier in the document
    // stays chosen.
    if (std::fabs(candidate.box.centre_x() - from.centre_x()) < std::fabs(chosen->box.centre_x() - from.centre_x()))
      chosen = &candidate;
  }
  return chosen != nullptr ? chosen->element : nullptr;
}

}  // namespace

// Null arguments give null, so callers can pass the result of an element lookup unchecked.
// Elements behind the current one or beside it across the direction are left out, and the end of a
// container gives null rather than wrapping round.
ui::Element* nearest_focusable(ui::Element* container, ui::Element* current, ui::KeyId key) {
  if (container == nullptr || current == nullptr) return nullptr;
  const Box from = box_of(*current);
  const bool vertical = is_vertical(key);
  const bool forward = key == ui::KeyId::right || key == ui::KeyId::down;
  ui::Element* best = nullptr;
  double best_score = 0;
  for (ui::Element* element : container->query_selector_all(".focusable")) {
    if (element == current) continue;
    const Box to = box_of(*element);
    const Span from_along = along(from, vertical), to_along = along(to, vertical);
    // The same two boxes measured at right angles to the movement, to tell how far out of line
    // they are.
    const Span from_across = along(from, !vertical), to_across = along(to, !vertical);
    const float gap = forward ? to_along.start - from_along.end : from_along.start - to_along.end;
    if (!(gap >= -1)) continue;  // behind, or no geometry at all
    // 0 when the two overlap across the direction.
    const float cross =
        std::max(0.0f, to_across.start - from_across.end) + std::max(0.0f, from_across.start - to_across.end);
    if (!std::isfinite(cross) || !std::isfinite(gap)) continue;
    // Scored as the whole numbers an int holds; past that it would overflow.
    const double score = std::trunc(double(cross)) * 10000 + std::trunc(std::max(double(gap), 0.0));
    if (score > std::numeric_limits<int>::max()) continue;
    if (best == nullptr || score < best_score) {
      best = element;
      best_score = score;
    }
  }
  return best;
}

// Picks a target by the container that holds the focus, then moves the focus and scrolls to it
// once at the end. Without a target the focus stays where it is.
void MenuUi::navigate(ui::Element* current, ui::KeyId key) {
  if (document == nullptr || current == nullptr) return;
  const bool vertical = is_vertical(key);
  ui::Element* container = container_of(current);
  ui::Element* target = nullptr;
  if (modal_open) {
    // The dialog's buttons sit in one row; nothing behind it takes the focus.
    if (vertical) return;
    target = nearest_focusable(element("modal"), current, key);
    if (target != nullptr && target->focus(true)) redraw = true;
    return;
  }
  // l-change is drawn outside lmenu but belongs to the same column, so it is treated as part of
  // it.
  if (container == nullptr && current->id() == "l-change") container = element("lmenu");
  ui::Element* tabs = element("ptabs");
  ui::Element* rows = element("prows");
  ui::Element* foot = element("pfoot");
  auto tab_button = [&]() -> ui::Element* {
    return tab >= 0 && tab < static_cast<int>(tab_names().size()) ? element("tab-" + tab_names()[tab]) : nullptr;
  };
  if (container != nullptr && container->id() == "lmenu") {
    // The launcher's menu is a column in document order; its ends stop.
    if (!vertical) return;
    // l-change comes after the menu in the document, so Down from the last menu item reaches it
    // and Up from it returns there.
    const std::vector<ui::Element*> items = document->query_selector_all("#lmenu .focusable, #l-change");
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i] != current) continue;
      if (key == ui::KeyId::up && i > 0) target = items[i - 1];
      if (key == ui::KeyId::down && i + 1 < items.size()) target = items[i + 1];
      break;
    }
  } else if (current->is_class_set("opt") && !vertical) {
    // Searching only the parent keeps left and right among the choices of one option; at either
    // end the focus stays.
    target = nearest_focusable(current->parent_node(), current, key);
  } else if (container != nullptr && container == rows && vertical) {
    target = row_below_or_above(rows, current, key);
    if (target == nullptr) {
      // Past the last row Down enters the footer, and above the first row Up goes to the button of
      // the open tab, not to the nearest tab.
      if (key == ui::KeyId::down)
        target = foot != nullptr ? foot->query_selector(".focusable") : nullptr;
      else
        target = tab_button();
    }
  } else {
    target = nearest_focusable(container, current, key);
    if (target == nullptr && key == ui::KeyId::down) {
      // Down from the tabs enters the first row; a panel without focusable rows leads straight to
      // the footer.
      if (container != nullptr && container == tabs && rows != nullptr) target = rows->query_selector(".focusable");
      if (target == nullptr && foot != nullptr && foot != container) target = foot->query_selector(".focusable");
    } else if (target == nullptr && key == ui::KeyId::up && !(container != nullptr && container == tabs)) {
      // Up from the footer prefers the closest row above and falls back to the open tab's button
      // when there is none.
      if (container != nullptr && container == foot) target = nearest_focusable(rows, current, key);
      if (target == nullptr) target = tab_button();
    }
  }
  if (target == nullptr) return;
  target->focus(true);
  target->scroll_into_view();
  redraw = true;
}

}  // namespace vantrel::frontend
