// The property table: every property the layer knows, whether it inherits,
// and how its values are read. Shorthands have no id of their own; they set
// their longhands when a declaration is read.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vantrel::ui::style {

enum class PropertyId : uint8_t {
  display,
  position,
  left,
  top,
  right,
  bottom,
  width,
  height,
  min_width,
  max_width,
  min_height,
  max_height,
  margin_top,
  margin_right,
  margin_bottom,
  margin_left,
  padding_top,
  padding_right,
  padding_bottom,
  padding_left,
  border_top_width,
  border_right_width,
  border_bottom_width,
  border_left_width,
  border_top_color,
  border_right_color,
  border_bottom_color,
  border_left_color,
  box_sizing,
  background_color,
  color,
  font_family,
  font_size,
  font_weight,
  font_style,
  line_height,
  text_align,
  white_space,
  overflow_x,
  overflow_y,
  pointer_events,
  cursor,
  flex_direction,
  flex_grow,
  flex_shrink,
  flex_basis,
  justify_content,
  align_items,
  focus,
  tab_index,
  z_index,
  vertical_align,
};

inline constexpr size_t kPropertyCount = static_cast<size_t>(PropertyId::vertical_align) + 1;

// The longhand of that name (lower case, as sheets write it); empty for a
// shorthand or an unknown name.
std::optional<PropertyId> find_property(std::string_view name);
std::string_view property_name(PropertyId id);
bool is_inherited(PropertyId id);

}  // namespace vantrel::ui::style
