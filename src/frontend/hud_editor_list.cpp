// The HUD editor's list: one row per piece with a select of anchors, in
// reading order, rebuilt only when its rows or their anchors change.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>

#include "frontend/hud_editor.h"
#include "frontend/hud_overrides.h"

namespace vantrel::frontend {

namespace {

// NaN after every number, so that both sorts below see a total order.
bool before(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return !std::isnan(a) && std::isnan(b);
  return a < b;
}

std::string row_anchor(const hud::Box& box) {
  if (box.in_hud != 1) return "none";
  if (box.override_index < 0) return "auto";
  return hud::anchor_name(static_cast<hud::Anchor>(box.anchor));
}

}  // namespace

void sort_list_rows(std::vector<hud::Box>& list_rows) {
  std::stable_sort(list_rows.begin(), list_rows.end(),
                   [](const hud::Box& a, const hud::Box& b) { return before(a.orig_y0, b.orig_y0); });
  // A line takes the rows whose tops lie within 4 units of its first one;
  // grouping from a fixed top keeps the order transitive.
  auto line = list_rows.begin();
  while (line != list_rows.end()) {
    const float top = line->orig_y0;
    auto end = std::next(line);
    while (end != list_rows.end() && end->orig_y0 - top <= 4) ++end;
    std::stable_sort(line, end, [](const hud::Box& a, const hud::Box& b) { return before(a.orig_x0, b.orig_x0); });
    line = end;
  }
}

std::string option_rml(const std::string& current, const std::string& value, const std::string& label) {
  return "<option value=\"" + value + "\"" + (value == current ? " selected" : "") + ">" + label + "</option>";
}

std::string list_row_rml(const hud::Box& box, size_t i) {
  const std::string anchor = row_anchor(box);
  const bool in_hud = box.in_hud == 1;
  const std::string index = std::to_string(i);
  const std::string label = (in_hud ? "HUD #" : "2D #") + index + "  " +
                            format_text("%.0f,%.0f  %.0f x %.0f", box.orig_x0, box.orig_y0, box.orig_x1 - box.orig_x0,
                                        box.orig_y1 - box.orig_y0) +
                            (box.override_index >= 0 ? "  *" : "");
  std::string options;
  if (in_hud) {
    options += option_rml(anchor, "auto", std::string("Automatic (") + anchor_letter(box.anchor) + ")");
  } else {
    options += option_rml(anchor, "none", "Not in HUD");
    options += option_rml(anchor, "auto", "Add: automatic");
  }
  options += option_rml(anchor, "left", "Left");
  options += option_rml(anchor, "center", "Centre");
  options += option_rml(anchor, "right", "Right");
  options += option_rml(anchor, "stretch", "Stretched");
  return "<div class=\"row\" id=\"row-" + index + "\" data-li=\"" + index + "\"><span class=\"sw " +
         (in_hud ? hud::anchor_name(static_cast<hud::Anchor>(box.anchor)) : "none") + "\"></span><span class=\"lbl\">" +
         escape_rml_text(label) + "</span><select id=\"sel-" + index + "\" data-li=\"" + index + "\">" + options +
         "</select></div>";
}

void HudEditor::build_list(const std::vector<hud::Box>& list_rows) {
  if (document == nullptr) return;
  ui::Element* list = document->element_by_id("list");
  if (list == nullptr) return;
  // Led by the row count, so that even an empty list differs from the
  // emptied signature of a fresh opening and is written once.
  std::string signature = std::to_string(list_rows.size()) + ":";
  for (const hud::Box& box : list_rows)
    signature +=
        format_text("%.0f,%.0f,%.0f,%.0f;", box.orig_x0, box.orig_y0, box.orig_x1, box.orig_y1) + row_anchor(box) + "|";
  if (signature == list_signature) return;
  list_signature = std::move(signature);
  rows.clear();
  row_anchors.clear();

  std::printf("hud editor: list of %zu rows\n", list_rows.size());
  for (size_t i = 0; i < list_rows.size(); ++i) {
    const hud::Box& box = list_rows[i];
    std::printf("hud editor: row %zu %s %.0f,%.0f-%.0f,%.0f anchor=%s override=%" PRId32 " tcw=", i,
                box.in_hud == 1 ? "hud" : "2d", box.orig_x0, box.orig_y0, box.orig_x1, box.orig_y1,
                hud::anchor_name(static_cast<hud::Anchor>(box.anchor)), box.override_index);
    for (size_t word = 0; word < box.tcw.size(); ++word)
      std::printf("%s0x%08" PRIx32, word == 0 ? "" : ",", box.tcw[word]);
    std::printf("\n");
  }

  std::string rml;
  for (size_t i = 0; i < list_rows.size(); ++i) {
    const hud::Box& box = list_rows[i];
    rows.push_back(box);
    row_anchors.push_back(row_anchor(box));
    rml += list_row_rml(box, i);
  }
  if (list_rows.empty()) rml = "<p>No 2D elements in this frame.</p>";
  list->set_inner_rml(rml);
  changed = true;
}

}  // namespace vantrel::frontend
