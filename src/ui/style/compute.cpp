// Turning the cascade's winners into computed values.
#include <algorithm>
#include <cmath>

#include "ui/style/cascade.h"

namespace vantrel::ui::style {
namespace {

using Id = PropertyId;
using Kind = Value::Kind;

// NaN is tested first because every comparison with it is false, so std::clamp would hand it back
// unchanged. Infinities need no test of their own: they end up at plus or minus kLengthLimit.
float clamp_length(float px) {
  if (std::isnan(px)) return 0;
  return std::clamp(px, -kLengthLimit, kLengthLimit);
}

// Only dp is scaled; a number of another kind is taken as px already. At a ratio of 1.5, 10dp
// gives 15 while 10px stays 10. The clamp comes after the scaling, so the limit holds for the
// final px.
float to_px(const Value& value, float dp_ratio) {
  return clamp_length(value.kind == Kind::dp ? value.number * dp_ratio : value.number);
}

// Percentages are clamped but not scaled by the ratio, since they are relative to another length.
// auto and none carry no number that matters, so their factories put 0 there, which keeps two
// equal keywords equal under operator==.
Length to_length(const Value& value, float dp_ratio) {
  switch (value.kind) {
    case Kind::auto_: return Length::automatic();
    case Kind::none: return Length::no_limit();
    case Kind::percent: return Length::percent(clamp_length(value.number));
    default: return Length::px(to_px(value, dp_ratio));
  }
}

// The Length member of a length property; null for the others.
template <typename Values>
auto length_field(Id id, Values& v) -> decltype(&v.left) {
  // Values is deduced as const or non-const, so the same switch yields a pointer for reading from
  // one object and for writing to another. A new Length property needs a case here; copy_property
  // and apply then both handle it.
  switch (id) {
    case Id::left: return &v.left;
    case Id::top: return &v.top;
    case Id::right: return &v.right;
    case Id::bottom: return &v.bottom;
    case Id::width: return &v.width;
    case Id::height: return &v.height;
    case Id::min_width: return &v.min_width;
    case Id::max_width: return &v.max_width;
    case Id::min_height: return &v.min_height;
    case Id::max_height: return &v.max_height;
    case Id::margin_top: return &v.margin[side_top];
    case Id::margin_right: return &v.margin[side_right];
    case Id::margin_bottom: return &v.margin[side_bottom];
    case Id::margin_left: return &v.margin[side_left];
    case Id::padding_top: return &v.padding[side_top];
    case Id::padding_right: return &v.padding[side_right];
    case Id::padding_bottom: return &v.padding[side_bottom];
    case Id::padding_left: return &v.padding[side_left];
    case Id::flex_basis: return &v.flex_basis;
    default: return nullptr;
  }
}

// Works only while the four ids of a group follow each other as top, right, bottom, left, the
// order of Side. For instance border_bottom_width lies 2 after border_top_width, which is
// side_bottom.
int side_of(Id id, Id first) { return static_cast<int>(id) - static_cast<int>(first); }

template <typename Enum>
Enum as(const Value& value) {
  // The cast checks no range, so the keyword number in the Value must already be the enumerator's
  // own number. Reordering one of these enums changes what stored keywords mean.
  return static_cast<Enum>(value.keyword);
}

// Copies one property's computed value, for `inherit`.
void copy_property(Id id, const ComputedValues& from, ComputedValues& to) {
  // Both lookups use the same id, so the source pointer is non-null whenever `field` is.
  if (Length* field = length_field(id, to)) {
    *field = *length_field(id, from);
    return;
  }
  switch (id) {
    case Id::display: to.display = from.display; break;
    case Id::position: to.position = from.position; break;
    case Id::border_top_width:
    case Id::border_right_width:
    case Id::border_bottom_width:
    case Id::border_left_width: {
      const int side = side_of(id, Id::border_top_width);
      to.border_width[side] = from.border_width[side];
      break;
    }
    case Id::border_top_color:
    case Id::border_right_color:
    case Id::border_bottom_color:
    case Id::border_left_color: {
      // The parent's border colour has already been resolved against the parent's own `color`. An
      // inherited currentColor therefore keeps the parent's colour, even if this element sets
      // another `color`.
      const int side = side_of(id, Id::border_top_color);
      to.border_color[side] = from.border_color[side];
      break;
    }
    case Id::box_sizing: to.box_sizing = from.box_sizing; break;
    case Id::background_color: to.background_color = from.background_color; break;
    case Id::color: to.color = from.color; break;
    case Id::font_family: to.font_family = from.font_family; break;
    case Id::font_size: to.font_size = from.font_size; break;
    case Id::font_weight: to.font_weight = from.font_weight; break;
    case Id::font_style: to.font_style = from.font_style; break;
    case Id::line_height: to.line_height = from.line_height; break;
    case Id::text_align: to.text_align = from.text_align; break;
    case Id::white_space: to.white_space = from.white_space; break;
    case Id::overflow_x: to.overflow_x = from.overflow_x; break;
    case Id::overflow_y: to.overflow_y = from.overflow_y; break;
    case Id::pointer_events: to.pointer_events = from.pointer_events; break;
    case Id::cursor: to.cursor = from.cursor; break;
    case Id::flex_direction: to.flex_direction = from.flex_direction; break;
    case Id::flex_grow: to.flex_grow = from.flex_grow; break;
    case Id::flex_shrink: to.flex_shrink = from.flex_shrink; break;
    case Id::justify_content: to.justify_content = from.justify_content; break;
    case Id::align_items: to.align_items = from.align_items; break;
    case Id::focus: to.focus = from.focus; break;
    case Id::tab_index: to.tab_index = from.tab_index; break;
    // Both halves go together, since the number means nothing without the flag.
    case Id::z_index:
      to.z_index_auto = from.z_index_auto;
      to.z_index = from.z_index;
      break;
    case Id::vertical_align: to.vertical_align = from.vertical_align; break;
    default: break;
  }
}

// A declared value (never `inherit`) into `out`. Colour keywords are
// currentColor, which `color` has already been computed for.
void apply(Id id, const Value& value, float dp_ratio, ComputedValues& out) {
  // Length properties are finished here, which is why the switch below has no cases for them.
  if (Length* field = length_field(id, out)) {
    *field = to_length(value, dp_ratio);
    return;
  }
  auto colour = [&] { return value.kind == Kind::colour ? value.colour : out.color; };
  switch (id) {
    case Id::display: out.display = as<Display>(value); break;
    case Id::position: out.position = as<Position>(value); break;
    case Id::border_top_width:
    case Id::border_right_width:
    case Id::border_bottom_width:
    case Id::border_left_width: out.border_width[side_of(id, Id::border_top_width)] = to_px(value, dp_ratio); break;
    case Id::border_top_color:
    case Id::border_right_color:
    case Id::border_bottom_color:
    case Id::border_left_color: out.border_color[side_of(id, Id::border_top_color)] = colour(); break;
    case Id::box_sizing: out.box_sizing = as<BoxSizing>(value); break;
    case Id::background_color: out.background_color = colour(); break;
    case Id::color: out.color = colour(); break;
    case Id::font_family: out.font_family = value.text; break;
    case Id::font_size: out.font_size = to_px(value, dp_ratio); break;
    // The cast drops a fraction, so 450.7 becomes 450.
    case Id::font_weight: out.font_weight = static_cast<int>(value.number); break;
    case Id::font_style: out.font_style = as<FontStyle>(value); break;
    case Id::line_height:
      // A plain number stays a factor instead of becoming px. A child that inherits 1.5 gets the
      // factor itself, not a length worked out from its parent's font size. The keyword resets to
      // the default, normal.
      if (value.kind == Kind::keyword)
        out.line_height = {};
      else if (value.kind == Kind::number)
        out.line_height = {LineHeight::Kind::number, value.number};
      else
        out.line_height = {LineHeight::Kind::px, to_px(value, dp_ratio)};
      break;
    case Id::text_align: out.text_align = as<TextAlign>(value); break;
    case Id::white_space: out.white_space = as<WhiteSpace>(value); break;
    case Id::overflow_x: out.overflow_x = as<Overflow>(value); break;
    case Id::overflow_y: out.overflow_y = as<Overflow>(value); break;
    case Id::pointer_events: out.pointer_events = as<PointerEvents>(value); break;
    case Id::cursor: out.cursor = value.text; break;
    case Id::flex_direction: out.flex_direction = as<FlexDirection>(value); break;
    case Id::flex_grow: out.flex_grow = value.number; break;
    case Id::flex_shrink: out.flex_shrink = value.number; break;
    case Id::justify_content: out.justify_content = as<JustifyContent>(value); break;
    case Id::align_items: out.align_items = as<AlignItems>(value); break;
    case Id::focus: out.focus = as<FocusMode>(value); break;
    case Id::tab_index: out.tab_index = as<TabIndex>(value); break;
    case Id::z_index:
      out.z_index_auto = value.kind == Kind::auto_;
      // auto stores 0 as its number, so two auto values compare equal whatever was declared.
      out.z_index = out.z_index_auto ? 0 : static_cast<int>(value.number);
      break;
    case Id::vertical_align: out.vertical_align = as<VerticalAlign>(value); break;
    default: break;
  }
}

// A null value means the cascade found no winner, and `out` keeps what compute_values put there:
// the parent's value for an inherited property, the initial one otherwise. `inherit` without a
// parent also leaves that starting value.
void compute_one(Id id, const Value* value, const ComputedValues* parent, float dp_ratio, ComputedValues& out) {
  if (!value) return;
  if (value->kind == Kind::inherit) {
    if (parent) copy_property(id, *parent, out);
    return;
  }
  // currentColor on `color` itself means the parent's colour.
  if (id == Id::color && value->kind == Kind::keyword) {
    // This must not reach apply, whose currentColor reads out.color, the very field being computed
    // here. At the root the initial black stays.
    if (parent) out.color = parent->color;
    return;
  }
  apply(id, *value, dp_ratio, out);
}

}  // namespace

// Works in a fixed order: reset, take the inherited properties from the parent, compute `color`,
// compute the other declared properties, then fill in unset border colours. The parent's values
// must already be computed.
void compute_values(const CascadedValues& cascaded, const ComputedValues* parent, float dp_ratio,
                    ComputedValues& out) {
  // Clears whatever an earlier computation left in `out`. `parent` must be a different object, or
  // it would be wiped before it is read.
  out = ComputedValues{};
  // These are the properties marked inherited in the table of properties.cpp. Marking another one
  // there has no effect here until it is copied in this block as well.
  if (parent) {
    out.color = parent->color;
    out.font_family = parent->font_family;
    out.font_size = parent->font_size;
    out.font_weight = parent->font_weight;
    out.font_style = parent->font_style;
    out.line_height = parent->line_height;
    out.text_align = parent->text_align;
    out.white_space = parent->white_space;
    out.pointer_events = parent->pointer_events;
    out.cursor = parent->cursor;
  }
  // `color` comes first because a border or background colour of currentColor reads out.color.
  // Computed later, it would give those the parent's colour instead of the element's.
  compute_one(Id::color, cascaded.values[static_cast<size_t>(Id::color)], parent, dp_ratio, out);
  for (size_t i = 0; i < cascaded.declared_count; ++i) {
    const Id id = cascaded.declared[i];
    // The list can hold `color` too; it is passed over because it is done.
    if (id != Id::color) compute_one(id, cascaded.values[static_cast<size_t>(id)], parent, dp_ratio, out);
  }
  // Tests whether a colour was declared, not what it is, so a declared transparent border stays
  // transparent. It runs last so that out.color is final: with `color: red` and no border colours,
  // all four sides become red. The addition relies on the same id order as side_of.
  for (int side = 0; side < 4; ++side)
    if (!cascaded.values[static_cast<size_t>(Id::border_top_color) + side]) out.border_color[side] = out.color;
}

}  // namespace vantrel::ui::style
