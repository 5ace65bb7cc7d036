// What the HUD editor shows over the picture: one outline per box of the
// snapshot, the highlight of the hovered list row, and the panel's legend,
// counts and status.
#include <algorithm>
#include <cmath>
#include <string>

#include "frontend/hud_editor.h"
#include "frontend/hud_overrides.h"

namespace vantrel::frontend {

namespace {

// Used by picture_rect() while the snapshot holds no positive aspect.
constexpr float default_aspect = 4.0f / 3.0f;
// Below this the picture is 4:3 and the correction moves nothing.
constexpr float wide_aspect = 1.3433334f;

// A drawn length in context pixels, kept where "%.0fpx" stays short and
// well-formed whatever the boxes or the picture hold (NaN draws at 0).
float bounded(float pixels) {
  // NaN has to be caught first: std::clamp compares, every comparison with NaN is false, and it
  // would hand the NaN back.
  if (std::isnan(pixels)) return 0;
  return std::clamp(pixels, -1e6f, 1e6f);
}

// Looks at the corrected rectangle, the one that is drawn. rebuild() drops boxes that fail this
// from both the outlines and the list.
bool finite_rect(const hud::Box& box) {
  return std::isfinite(box.x0) && std::isfinite(box.y0) && std::isfinite(box.x1) && std::isfinite(box.y1);
}

// The sort key of an outline; compared as a tuple, it is a total order.
struct OutlineKey {
  // False sorts first, so HUD outlines come later in the markup and lie above the grey pieces,
  // where they get the click.
  bool hud;
  bool no_area;  // NaN: smaller than every area
  // Larger areas sort first, which leaves a small outline on top of a big one that surrounds it.
  float area;
  size_t index;
  // With HUD boxes of area 5000 and 100 and a grey piece of 9000, the order is the piece, then
  // 5000, then 100. The area is compared only when both keys have one: a NaN there would break the
  // strict ordering std::sort requires. The index settles ties, so equal boxes keep their snapshot
  // order.
  bool operator<(const OutlineKey& other) const {
    if (hud != other.hud) return !hud;
    if (no_area != other.no_area) return !no_area;
    if (!no_area && area != other.area) return area > other.area;
    return index < other.index;
  }
};

}  // namespace

// The numbers must agree with hud::Anchor, because outline_rml() casts the same byte to that type
// for the colour class. Any other value, 0 included, reads as automatic.
const char* anchor_letter(uint8_t anchor) {
  switch (anchor) {
    case 1:
      return "L";
    case 2:
      return "C";
    case 3:
      return "R";
    case 4:
      return "S";
    default:
      return "A";
  }
}

// Returns positions in the snapshot rather than sorted boxes, since the position is what goes into
// data-box.
std::vector<size_t> outline_order(const std::vector<hud::Box>& boxes) {
  std::vector<OutlineKey> keys;
  keys.reserve(boxes.size());
  for (size_t i = 0; i < boxes.size(); ++i) {
    const hud::Box& box = boxes[i];
    // Infinite corners can give NaN here (infinity minus infinity, or infinity times 0), hence the
    // separate flag in the key.
    const float area = (box.x1 - box.x0) * (box.y1 - box.y0);
    keys.push_back({box.in_hud == 1, std::isnan(area), area, i});
  }
  std::sort(keys.begin(), keys.end());
  std::vector<size_t> order;
  order.reserve(keys.size());
  for (const OutlineKey& key : keys) order.push_back(key.index);
  return order;
}

// Maps the 640 x 480 screen onto the picture. With a picture 1440 wide starting at x 240, x0 = 320
// lands at 320 / 640 * 1440 + 240 = 960, and a box 64 wide is drawn 144 wide.
HudEditor::PictureRect outline_rect(const hud::Box& box, const HudEditor::PictureRect& picture) {
  HudEditor::PictureRect rect;
  rect.x = bounded(box.x0 / 640 * picture.width + picture.x);
  rect.y = bounded(box.y0 / 480 * picture.height + picture.y);
  rect.width = bounded((box.x1 - box.x0) / 640 * picture.width);
  rect.height = bounded((box.y1 - box.y0) / 480 * picture.height);
  // Thin boxes still get an outline that can be seen and clicked.
  if (!(rect.width > 4)) rect.width = 4;
  // Negative extents end at 4 as well, so a box with swapped corners still has an outline.
  if (!(rect.height > 4)) rect.height = 4;
  // Whole pixels as "%.0f" rounds them, so that the highlight drawn from
  // the same numbers meets the outline exactly.
  rect.x = std::nearbyint(rect.x);
  rect.y = std::nearbyint(rect.y);
  // Sizes are rounded on their own, not from the far edge: x 10.4 with width 5.4 is drawn from 10
  // to 15, though 15.8 would round to 16.
  rect.width = std::nearbyint(rect.width);
  rect.height = std::nearbyint(rect.height);
  return rect;
}

// Two numbers with different jobs: index is the box's place in snapshot.boxes, while number counts
// the outlines of its kind. The first HUD outline drawn may be snapshot box 7, and gets the id
// hud-0 with data-box 7.
std::string outline_rml(const hud::Box& box, size_t index, size_t number, const HudEditor::PictureRect& picture) {
  const HudEditor::PictureRect rect = outline_rect(box, picture);
  const std::string style = format_text("left: %.0fpx; top: %.0fpx; width: %.0fpx; height: %.0fpx;", rect.x, rect.y,
                                        rect.width, rect.height);
  if (box.in_hud == 1)
    return "<div id=\"hud-" + std::to_string(number) + "\" class=\"box hud " +
           hud::anchor_name(static_cast<hud::Anchor>(box.anchor)) + "\" data-box=\"" + std::to_string(index) +
           "\" style=\"" + style + "\"><span class=\"tag\">" + anchor_letter(box.anchor) +
           (box.override_index >= 0 ? "*" : "") + "</span></div>";
  return "<div id=\"piece-" + std::to_string(number) + "\" class=\"box piece\" data-box=\"" + std::to_string(index) +
         "\" style=\"" + style + "\"></div>";
}

// A known viewport is taken as it is. Otherwise the largest rectangle of the snapshot's aspect is
// centred in the picture: 1920 x 1080 at 4:3 gives 1440 x 1080 at x 240, and 1000 x 1000 gives
// 1000 x 750 at y 125.
HudEditor::PictureRect HudEditor::picture_rect() const {
  if (has_viewport) return {viewport_x, viewport_y, viewport_width, viewport_height};
  const float aspect = snapshot.aspect > 0 ? snapshot.aspect : default_aspect;
  PictureRect rect;
  // The lower limit of 1 keeps a height of 0 from dividing by zero.
  if (picture_width / std::max(picture_height, 1.0f) > aspect) {
    rect.width = aspect * picture_height;
    rect.height = picture_height;
  } else {
    rect.width = picture_width;
    rect.height = picture_width / aspect;
  }
  rect.x = (picture_width - rect.width) / 2;
  rect.y = (picture_height - rect.height) / 2;
  return rect;
}

// The order matters: writing #boxes replaces the old highlight element, and build_list() refreshes
// the rows that place_highlight() reads, so the highlight is placed last.
void HudEditor::rebuild() {
  if (document == nullptr || !is_open) return;
  ui::Element* boxes = document->element_by_id("boxes");
  if (boxes == nullptr) return;
  const PictureRect picture = picture_rect();

  std::string rml;
  size_t hud_count = 0, piece_count = 0;
  for (size_t index : outline_order(snapshot.boxes)) {
    const hud::Box& box = snapshot.boxes[index];
    // Skipping leaves the index of the other boxes alone, so data-box still points into the
    // unfiltered snapshot.
    if (!finite_rect(box)) continue;
    if (box.in_hud == 1)
      rml += outline_rml(box, index, hud_count++, picture);
    else
      rml += outline_rml(box, index, piece_count++, picture);
  }
  // Added last so that it lies over the outlines. It starts hidden, and outside list mode this
  // function leaves it so.
  rml += "<div id=\"hlbox\" class=\"box hlbox\"></div>";
  boxes->set_inner_rml(rml);

  if (list_mode) {
    // The list shows single pieces, not the grouped elements the outlines show. The two groups are
    // sorted apart and then joined, so every row from the HUD comes before the first one outside
    // it.
    std::vector<hud::Box> list_rows, others;
    for (const hud::Box& piece : snapshot.pieces)
      if (finite_rect(piece)) list_rows.push_back(piece);
    for (const hud::Box& box : snapshot.boxes)
      if (box.in_hud == 0 && finite_rect(box)) others.push_back(box);
    sort_list_rows(list_rows);
    sort_list_rows(others);
    list_rows.insert(list_rows.end(), others.begin(), others.end());
    build_list(list_rows);
    place_highlight();
  }

  if (ui::Element* legend = document->element_by_id("legend")) {
    std::string text =
        "<span class=\"l\">L</span> left, <span class=\"c\">C</span> centre, <span class=\"r\">R</span> right, "
        "<span class=\"s\">S</span> stretched, * overridden, <span class=\"g\">grey</span>: 2D piece not in the "
        "HUD. ";
    if (snapshot.aspect < wide_aspect)
      text += "The picture is 4:3: nothing is moved; these anchors apply with the Expanded aspect ratio.";
    else if (snapshot.layout_edges)
      text += "HUD layout: Expanded (edges).";
    else
      text += "HUD layout: Original (centred 4:3): anchors apply with layout Expanded.";
    legend->set_inner_rml(text);
  }
  if (ui::Element* counts = document->element_by_id("counts")) {
    if (have_snapshot)
      counts->set_inner_rml(std::to_string(hud_count) + " elements, " + std::to_string(piece_count) +
                            " other 2D pieces; overrides: " + std::to_string(snapshot.port_overrides) +
                            " from the port, " + std::to_string(snapshot.player_overrides) + " yours" +
                            (snapshot.unsaved ? " (unsaved)" : ""));
    else
      counts->set_inner_rml("waiting for a frame...");
  }
  // Escaped because the message can carry error text from a failed save, which would otherwise be
  // parsed as markup.
  if (ui::Element* status = document->element_by_id("status")) status->set_inner_rml(escape_rml_text(snapshot.message));
  changed = true;
}

void HudEditor::place_highlight() {
  if (document == nullptr) return;
  ui::Element* highlight = document->element_by_id("hlbox");
  if (highlight == nullptr) return;
  // The sign is tested before the cast, which would turn -1 into a huge index. A hovered row that
  // no longer exists after the list shrank hides the highlight.
  if (hover_row < 0 || static_cast<size_t>(hover_row) >= rows.size()) {
    highlight->set_property("display", "none");
  } else {
    // Its 3px border lies just outside the row's outline: the same
    // rectangle, 3 px larger on every side.
    const PictureRect outline = outline_rect(rows[static_cast<size_t>(hover_row)], picture_rect());
    highlight->set_property("display", "block");
    // An outline at 100,50 of 20 x 10 gets a highlight at 97,47 of 26 x 16.
    highlight->set_property("left", format_text("%.0fpx", outline.x - 3));
    highlight->set_property("top", format_text("%.0fpx", outline.y - 3));
    highlight->set_property("width", format_text("%.0fpx", outline.width + 6));
    highlight->set_property("height", format_text("%.0fpx", outline.height + 6));
  }
  changed = true;
}

}  // namespace vantrel::frontend
