// Computed values: what the cascade gives each element, with dp already
// turned into px and huge lengths clamped. Percentages stay percentages
// for the layout to resolve; colours are straight RGBA (painting
// premultiplies). Initial values are CSS's, except display (inline), focus
// and tab-index (none) and the border widths (0: borders are solid where
// a width is set, which is CSS's computed value under border-style none).
#pragma once

#include <cstdint>
#include <string>

#include "ui/types.h"

namespace vantrel::ui::style {

enum class Display : uint8_t { none, block, inline_, inline_block, flex };
enum class FocusMode : uint8_t { none, auto_ };
enum class TabIndex : uint8_t { none, auto_ };
enum class Position : uint8_t { static_, relative, absolute };
enum class BoxSizing : uint8_t { content_box, border_box };
enum class FontStyle : uint8_t { normal };
enum class TextAlign : uint8_t { left, center, right };
enum class WhiteSpace : uint8_t { normal, nowrap, pre_wrap };
enum class Overflow : uint8_t { visible, hidden, auto_, scroll };
enum class PointerEvents : uint8_t { auto_, none };
enum class FlexDirection : uint8_t { row, column };
enum class JustifyContent : uint8_t { flex_start, center, flex_end, space_between };
enum class AlignItems : uint8_t { stretch, flex_start, center, flex_end };
enum class VerticalAlign : uint8_t { baseline, middle };

// A length after computation: px, a percentage (of what the property
// names), or one of the keywords.
struct Length {
  enum class Unit : uint8_t { px, percent, auto_, none };
  float value = 0;
  Unit unit = Unit::px;
  bool operator==(const Length&) const = default;
  static constexpr Length px(float v) { return {v, Unit::px}; }
  static constexpr Length percent(float v) { return {v, Unit::percent}; }
  static constexpr Length automatic() { return {0, Unit::auto_}; }
  static constexpr Length no_limit() { return {0, Unit::none}; }
  bool is_auto() const { return unit == Unit::auto_; }
};

struct LineHeight {
  enum class Kind : uint8_t { normal, number, px };
  Kind kind = Kind::normal;
  float value = 0;  // the factor for number, px for px
  bool operator==(const LineHeight&) const = default;
};

// Sides in the order top, right, bottom, left.
enum Side : uint8_t { side_top, side_right, side_bottom, side_left };

struct ComputedValues {
  // The element tree and focus read these three.
  Display display = Display::inline_;
  FocusMode focus = FocusMode::none;
  TabIndex tab_index = TabIndex::none;

  Position position = Position::static_;
  Length left = Length::automatic(), top = Length::automatic();
  Length right = Length::automatic(), bottom = Length::automatic();
  Length width = Length::automatic(), height = Length::automatic();
  // auto is 0, except on a flex item, where it is the automatic minimum
  // (its content's); an explicit 0 lets a flex item shrink below that.
  Length min_width = Length::automatic(), min_height = Length::automatic();
  Length max_width = Length::no_limit(), max_height = Length::no_limit();
  Length margin[4] = {};
  Length padding[4] = {};
  float border_width[4] = {0, 0, 0, 0};  // px
  // Unset border colours take `color`, as CSS's currentColor does.
  Colour border_color[4] = {};
  BoxSizing box_sizing = BoxSizing::content_box;
  Colour background_color = {0, 0, 0, 0};
  Colour color = {0, 0, 0, 255};

  std::string font_family;  // as written; matched without regard to case
  float font_size = 16;     // px
  int font_weight = 400;
  FontStyle font_style = FontStyle::normal;
  LineHeight line_height;
  TextAlign text_align = TextAlign::left;
  WhiteSpace white_space = WhiteSpace::normal;

  Overflow overflow_x = Overflow::visible, overflow_y = Overflow::visible;
  PointerEvents pointer_events = PointerEvents::auto_;
  std::string cursor = "auto";

  FlexDirection flex_direction = FlexDirection::row;
  float flex_grow = 0, flex_shrink = 1;
  Length flex_basis = Length::automatic();
  JustifyContent justify_content = JustifyContent::flex_start;
  AlignItems align_items = AlignItems::stretch;

  bool z_index_auto = true;
  int z_index = 0;
  VerticalAlign vertical_align = VerticalAlign::baseline;

  bool operator==(const ComputedValues&) const = default;
};

// Lengths beyond this many px are clamped at computation, so later float
// to int conversions stay defined.
inline constexpr float kLengthLimit = 1e6f;

}  // namespace vantrel::ui::style
