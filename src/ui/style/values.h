// Specified values: a declaration's value as read from the text, before
// the cascade turns it into a computed value (dp into px, inherit resolved).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/style/properties.h"
#include "ui/types.h"

namespace vantrel::ui::style {

struct Value {
  enum class Kind : uint8_t { inherit, px, dp, percent, number, keyword, colour, text, auto_, none };
  Kind kind = Kind::inherit;
  // The property's enumerator (as its underlying integer) for keywords.
  uint8_t keyword = 0;
  float number = 0;
  Colour colour;
  // Font families and cursor names.
  std::string text;
  bool operator==(const Value&) const = default;
};

// Reads one longhand's value; false (and `message` set to why) when the
// text is not a value of that property. `inherit` is accepted for every
// one. A number beyond ±1e6 is clamped to it, with a note in `message` and
// true. Colour properties take `currentcolor` as Kind::keyword.
bool parse_value(PropertyId id, std::string_view text, Value& out, std::string& message);
// A colour as sheets write it: #rgb, #rgba, #rrggbb, #rrggbbaa;
// rgb(r, g, b) and rgba(r, g, b, a) with channels 0..255 or percentages
// and alpha 0..1 or a percentage, as CSS writes them (out-of-range parts
// clamp); `transparent` and CSS's sixteen basic names, with orange.
bool parse_colour(std::string_view text, Colour& out);

}  // namespace vantrel::ui::style
