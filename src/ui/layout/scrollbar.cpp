// The vertical scrollbar's parts, laid out in its box at the right of the
// scroller's padding box: the arrows at its ends in their set sizes, the
// track between them, and in the track the bar, as long as the visible
// fraction of the content and placed after the scroll offset.
#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>

#include "ui/dom/element.h"
#include "ui/layout/engine.h"
#include "ui/layout/layout.h"

namespace vantrel::ui::layout {

namespace {

// Looks at direct children only and returns the first match, or null.
Element* part(const Element& parent, std::string_view tag) {
  for (const auto& child : parent.children())
    if (child->tag_name() == tag) return child.get();
  return nullptr;
}

bool shown(const Element* part) { return part != nullptr && part->computed().display != style::Display::none; }

// Gives `part` the border box of `size` at `origin` in `parent`'s.
void set_box(Element& part, Element& parent, Vector2f origin, Vector2f size) {
  // The part's edges must be resolved before this call, since the client box is derived from its
  // borders. Scroll values are zeroed because a part does not scroll.
  LayoutGeometry& g = part.mutable_layout_geometry();
  g.laid_out = true;
  g.placement_parent = &parent;
  g.position = {sane(origin.x), sane(origin.y)};
  g.border_size = {sane(std::max(0.0f, size.x)), sane(std::max(0.0f, size.y))};
  g.client_left = g.border[3];
  g.client_width = std::max(0.0f, g.border_size.x - g.border[3] - g.border[1]);
  g.scroll_top = g.max_scroll_top = g.scroll_height = g.scrollbar_width = 0;
  g.last_baseline = -1;
}

// The set width's border box, else the room across less the margins.
float part_width(const Element& part, float room) {
  // Gives a border-box width: in a room of 16 with margins of 2 on both sides and no set width,
  // the part is 12 wide. It does not go below the part's own edges.
  const LayoutGeometry& g = part.layout_geometry();
  const style::ComputedValues& values = part.computed();
  if (auto width = definite_length(values.width, room)) return to_border_box(values, *width, edges_x(g));
  return std::max(edges_x(g), room - g.margin[3] - g.margin[1]);
}

float at_least_min_height(const Element& part, float height, float base) {
  const style::ComputedValues& values = part.computed();
  if (auto limit = definite_length(values.min_height, base))
    height = std::max(height, to_border_box(values, *limit, edges_y(part.layout_geometry())));
  return height;
}

// An arrow's border-box height: its set height, else its edges alone.
float arrow_height(const Element& arrow, float room) {
  const LayoutGeometry& g = arrow.layout_geometry();
  const style::ComputedValues& values = arrow.computed();
  float height = edges_y(g);
  if (auto set = definite_length(values.height, room)) height = to_border_box(values, *set, edges_y(g));
  return at_least_min_height(arrow, height, room);
}

}  // namespace

// Searches from the end, where add_scrollbars puts the bar.
Element* vertical_scrollbar(const Element& scroller) {
  for (size_t i = scroller.child_count(); i-- > 0;)
    if (scroller.child(i)->tag_name() == "scrollbarvertical") return scroller.child(i);
  return nullptr;
}

std::unique_ptr<Element> make_vertical_scrollbar() {
  auto bar = std::make_unique<Element>("scrollbarvertical");
  bar->append_child(std::make_unique<Element>("sliderarrowdec"));
  // The slider goes into the track, not the bar: the second append is made on the track that the
  // first one returns.
  bar->append_child(std::make_unique<Element>("slidertrack"))->append_child(std::make_unique<Element>("sliderbar"));
  bar->append_child(std::make_unique<Element>("sliderarrowinc"));
  return bar;
}

// Needs the scroller's border box, edges, scrollbar width and scroll height to be final. Works
// inwards: the bar's box, then the arrows, then the track in what they leave, then the slider in
// the track.
void Engine::lay_out_scrollbar(Element& scroller) {
  Element* bar = vertical_scrollbar(scroller);
  if (bar == nullptr) return;
  const LayoutGeometry& sg = scroller.layout_geometry();
  // Shown only where the scroller keeps room for it.
  if (sg.scrollbar_width <= 0 || !shown(bar)) {
    // place_document then passes over the bar and everything in it.
    mark_not_laid_out(*bar);
    return;
  }
  // Percentages of nothing, as scrollbar_width reads them.
  resolve_edges(*bar, 0);
  LayoutGeometry& g = bar->mutable_layout_geometry();
  // The bar's margin box ends at the scroller's right border. In a scroller 300 wide with a border
  // of 1, a bar taking 16 with margins of 2 starts at 300 - 1 - 16 + 2 = 285 and is 12 wide.
  const float right = sg.border_size.x - sg.border[1];
  const float top = sg.border[0], bottom = sg.border_size.y - sg.border[2];
  set_box(*bar, scroller, {right - sg.scrollbar_width + g.margin[3], top + g.margin[0]},
          {sg.scrollbar_width - g.margin[3] - g.margin[1], bottom - top - g.margin[0] - g.margin[2]});
  // Keeps the bar still while the content scrolls, and spares it the clip to the scroller's
  // padding box.
  g.over_parent_scroll = true;

  const float left = g.border[3] + g.padding[3], inner_top = g.border[0] + g.padding[0];
  const float inner_width = std::max(0.0f, g.border_size.x - edges_x(g));
  const float inner_height = std::max(0.0f, g.border_size.y - edges_y(g));
  // The track starts with the full inner height, and each shown arrow takes its margin box off one
  // end; a hidden arrow takes nothing.
  float track_top = inner_top, track_bottom = inner_top + inner_height;
  if (Element* dec = part(*bar, "sliderarrowdec"); shown(dec)) {
    resolve_edges(*dec, inner_width);
    const LayoutGeometry& a = dec->layout_geometry();
    const float height = arrow_height(*dec, inner_height);
    set_box(*dec, *bar, {left + a.margin[3], inner_top + a.margin[0]}, {part_width(*dec, inner_width), height});
    track_top = inner_top + a.margin[0] + height + a.margin[2];
  }
  if (Element* inc = part(*bar, "sliderarrowinc"); shown(inc)) {
    resolve_edges(*inc, inner_width);
    const LayoutGeometry& a = inc->layout_geometry();
    const float height = arrow_height(*inc, inner_height);
    // The lower arrow is placed upwards from the bottom edge, so its height must be known first.
    const float y = inner_top + inner_height - a.margin[2] - height;
    set_box(*inc, *bar, {left + a.margin[3], y}, {part_width(*inc, inner_width), height});
    track_bottom = y - a.margin[0];
  }
  Element* track = part(*bar, "slidertrack");
  if (!shown(track)) return;
  resolve_edges(*track, inner_width);
  const LayoutGeometry& t = track->layout_geometry();
  set_box(*track, *bar, {left + t.margin[3], track_top + t.margin[0]},
          {part_width(*track, inner_width), std::max(edges_y(t), track_bottom - track_top - t.margin[0] - t.margin[2])});

  Element* slider = part(*track, "sliderbar");
  if (!shown(slider)) return;
  const float track_width = std::max(0.0f, t.border_size.x - edges_x(t));
  resolve_edges(*slider, track_width);
  const LayoutGeometry& s = slider->layout_geometry();
  // The height the slider can use inside the track, without its own vertical margins.
  const float room = std::max(0.0f, t.border_size.y - edges_y(t) - s.margin[0] - s.margin[2]);
  const float view = std::max(0.0f, sg.border_size.y - sg.border[0] - sg.border[2]);
  // A view of 200 over content of 800 shows a quarter, so in a room of 160 the slider is 40 long.
  // Content that fits gives 1, which fills the track and also avoids dividing by a zero scroll
  // height.
  const float visible = sg.scroll_height > view ? view / sg.scroll_height : 1.0f;
  // The room is applied last, so a large min-height cannot push the slider out of its track.
  const float length = std::min(room, at_least_min_height(*slider, std::max(edges_y(s), room * visible), room));
  // The y of 0 is provisional; place_slider sets the real one.
  set_box(*slider, *track, {t.border[3] + t.padding[3] + s.margin[3], 0}, {part_width(*slider, track_width), length});
  place_slider(scroller);
}

namespace {

// The track and its bar, when both are laid out.
std::pair<Element*, Element*> track_and_slider(const Element& scroller) {
  // Returns both or neither, so callers need to test only the slider.
  Element* bar = vertical_scrollbar(scroller);
  Element* track = bar != nullptr ? part(*bar, "slidertrack") : nullptr;
  Element* slider = track != nullptr ? part(*track, "sliderbar") : nullptr;
  if (slider == nullptr || !slider->layout_geometry().laid_out) return {nullptr, nullptr};
  return {track, slider};
}

// What is left of the track once the slider and its margins are in it: a room of 160 with a slider
// of 40 leaves 120.
float travel_in(const Element& track, const Element& slider) {
  const LayoutGeometry& t = track.layout_geometry();
  const LayoutGeometry& s = slider.layout_geometry();
  return std::max(0.0f, t.border_size.y - edges_y(t) - s.margin[0] - s.margin[2] - s.border_size.y);
}

}  // namespace

float slider_travel(const Element& scroller) {
  auto [track, slider] = track_and_slider(scroller);
  return slider != nullptr ? travel_in(*track, *slider) : 0;
}

// Runs at the end of the scrollbar's layout and again whenever the document is placed, so a
// changed scroll offset moves the slider without a new layout. Only the vertical position is
// touched.
void place_slider(const Element& scroller) {
  auto [track, slider] = track_and_slider(scroller);
  if (slider == nullptr) return;
  const LayoutGeometry& sg = scroller.layout_geometry();
  const LayoutGeometry& t = track->layout_geometry();
  LayoutGeometry& s = slider->mutable_layout_geometry();
  const float start = t.border[0] + t.padding[0] + s.margin[0];
  const float travel = travel_in(*track, *slider);
  // Scrolled by 150 of 600 the fraction is 0.25, which puts the slider 30 down a travel of 120.
  // With nothing to scroll it stays at the start, and the clamp keeps an offset beyond the maximum
  // inside the track.
  const float fraction = sg.max_scroll_top > 0 ? std::clamp(sg.scroll_top / sg.max_scroll_top, 0.0f, 1.0f) : 0.0f;
  s.position.y = sane(start + travel * fraction);
}

}  // namespace vantrel::ui::layout
