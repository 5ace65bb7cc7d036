/*
 * Reads the text of one declaration into a typed Value, driven by a table that gives each property
 * a grammar. parse_value trims the text, handles inherit, looks the property up by its id and
 * hands the text to the reader of that grammar. The readers share one string for messages: with a
 * false result it says why the text was refused, with a true one it may hold a note that a number
 * was clamped. Nothing is resolved against an element here, so dp, percentages, auto and
 * currentcolor stay symbolic for the later computation.
 */
#include "ui/style/values.h"

#include <array>
#include <cmath>
#include <span>

#include "ui/style/computed.h"
#include "ui/style/text_scan.h"

namespace vantrel::ui::style {
namespace {

// A spelling and its enumerator narrowed to a byte. Dropping the enum type lets the tables of
// different properties share one reader; the property id tells which enum the byte belongs to.
struct Keyword {
  std::string_view name;
  uint8_t value;
};

template <typename Enum>
constexpr Keyword kw(std::string_view name, Enum value) {
  return {name, static_cast<uint8_t>(value)};
}

constexpr Keyword kDisplay[] = {kw("none", Display::none), kw("block", Display::block), kw("inline", Display::inline_),
                                kw("inline-block", Display::inline_block), kw("flex", Display::flex)};
constexpr Keyword kPosition[] = {kw("static", Position::static_), kw("relative", Position::relative),
                                 kw("absolute", Position::absolute)};
constexpr Keyword kBoxSizing[] = {kw("content-box", BoxSizing::content_box), kw("border-box", BoxSizing::border_box)};
// With normal as the only entry, any other font style is refused as not a value of the property.
constexpr Keyword kFontStyle[] = {kw("normal", FontStyle::normal)};
constexpr Keyword kTextAlign[] = {kw("left", TextAlign::left), kw("center", TextAlign::center),
                                  kw("right", TextAlign::right)};
constexpr Keyword kWhiteSpace[] = {kw("normal", WhiteSpace::normal), kw("nowrap", WhiteSpace::nowrap),
                                   kw("pre-wrap", WhiteSpace::pre_wrap)};
constexpr Keyword kOverflow[] = {kw("visible", Overflow::visible), kw("hidden", Overflow::hidden),
                                 kw("auto", Overflow::auto_), kw("scroll", Overflow::scroll)};
constexpr Keyword kPointerEvents[] = {kw("auto", PointerEvents::auto_), kw("none", PointerEvents::none)};
constexpr Keyword kFlexDirection[] = {kw("row", FlexDirection::row), kw("column", FlexDirection::column)};
constexpr Keyword kJustifyContent[] = {kw("flex-start", JustifyContent::flex_start), kw("center", JustifyContent::center),
                                       kw("flex-end", JustifyContent::flex_end),
                                       kw("space-between", JustifyContent::space_between)};
constexpr Keyword kAlignItems[] = {kw("stretch", AlignItems::stretch), kw("flex-start", AlignItems::flex_start),
                                   kw("center", AlignItems::center), kw("flex-end", AlignItems::flex_end)};
constexpr Keyword kFocus[] = {kw("none", FocusMode::none), kw("auto", FocusMode::auto_)};
constexpr Keyword kTabIndex[] = {kw("none", TabIndex::none), kw("auto", TabIndex::auto_)};
constexpr Keyword kVerticalAlign[] = {kw("baseline", VerticalAlign::baseline), kw("middle", VerticalAlign::middle)};

// Picks the reader in parse_value. A new entry needs a case in that switch as well as a row in
// kSyntax.
enum class Grammar : uint8_t { keywords, length, colour, family, font_weight, line_height, number, z_index, name };

// Bits for what a length property takes beyond the basic form. With no bit set, parse_length
// accepts non-negative px and dp values and a bare zero.
enum LengthForm : uint8_t {
  allow_percent = 1 << 0,
  allow_auto = 1 << 1,
  allow_none = 1 << 2,
  allow_negative = 1 << 3,
  allow_border_keywords = 1 << 4,  // thin, medium, thick
};

// One property's row. The length grammar reads `forms` and the keywords grammar reads `keywords`;
// the others ignore both. parse_value uses the property id as the index, so a row out of place
// gives two properties each other's grammar.
struct Syntax {
  Grammar grammar;
  uint8_t forms = 0;
  std::span<const Keyword> keywords = {};
};

// Offsets and margins may be negative: "-4px" is read for a margin but refused for padding, which
// lacks the bit.
constexpr uint8_t kOffset = allow_percent | allow_auto | allow_negative;
constexpr uint8_t kSize = allow_percent | allow_auto;
constexpr uint8_t kMinSize = allow_percent | allow_auto;
// A maximum is switched off with none where a minimum uses auto, so "auto" is refused here.
constexpr uint8_t kMaxSize = allow_percent | allow_none;
constexpr uint8_t kMargin = allow_percent | allow_auto | allow_negative;
constexpr uint8_t kPadding = allow_percent;
// No percentages for border widths: "10%" ends as an unsupported unit, while "thin" is accepted.
constexpr uint8_t kBorder = allow_border_keywords;

// In PropertyId order.
constexpr std::array<Syntax, kPropertyCount> kSyntax = {{
    {Grammar::keywords, 0, kDisplay},
    {Grammar::keywords, 0, kPosition},
    {Grammar::length, kOffset},
    {Grammar::length, kOffset},
    {Grammar::length, kOffset},
    {Grammar::length, kOffset},
    {Grammar::length, kSize},
    {Grammar::length, kSize},
    {Grammar::length, kMinSize},
    {Grammar::length, kMaxSize},
    {Grammar::length, kMinSize},
    {Grammar::length, kMaxSize},
    {Grammar::length, kMargin},
    {Grammar::length, kMargin},
    {Grammar::length, kMargin},
    {Grammar::length, kMargin},
    {Grammar::length, kPadding},
    {Grammar::length, kPadding},
    {Grammar::length, kPadding},
    {Grammar::length, kPadding},
    {Grammar::length, kBorder},
    {Grammar::length, kBorder},
    {Grammar::length, kBorder},
    {Grammar::length, kBorder},
    {Grammar::colour},
    {Grammar::colour},
    {Grammar::colour},
    {Grammar::colour},
    {Grammar::keywords, 0, kBoxSizing},
    {Grammar::colour},
    {Grammar::colour},
    {Grammar::family},
    {Grammar::length},
    {Grammar::font_weight},
    {Grammar::keywords, 0, kFontStyle},
    {Grammar::line_height},
    {Grammar::keywords, 0, kTextAlign},
    {Grammar::keywords, 0, kWhiteSpace},
    {Grammar::keywords, 0, kOverflow},
    {Grammar::keywords, 0, kOverflow},
    {Grammar::keywords, 0, kPointerEvents},
    {Grammar::name},
    {Grammar::keywords, 0, kFlexDirection},
    {Grammar::number},
    {Grammar::number},
    {Grammar::length, kSize},
    {Grammar::keywords, 0, kJustifyContent},
    {Grammar::keywords, 0, kAlignItems},
    {Grammar::keywords, 0, kFocus},
    {Grammar::keywords, 0, kTabIndex},
    {Grammar::z_index},
    {Grammar::keywords, 0, kVerticalAlign},
}};

struct NamedColour {
  std::string_view name;
  Colour colour;
};

// CSS's basic colours, with orange and transparent.
constexpr NamedColour kNamedColours[] = {
    {"transparent", {0, 0, 0, 0}},     {"black", {0, 0, 0, 255}},         {"white", {255, 255, 255, 255}},
    {"red", {255, 0, 0, 255}},         {"green", {0, 128, 0, 255}},       {"blue", {0, 0, 255, 255}},
    {"yellow", {255, 255, 0, 255}},    {"gray", {128, 128, 128, 255}},    {"grey", {128, 128, 128, 255}},
    {"silver", {192, 192, 192, 255}},  {"maroon", {128, 0, 0, 255}},      {"purple", {128, 0, 128, 255}},
    {"fuchsia", {255, 0, 255, 255}},   {"lime", {0, 255, 0, 255}},        {"olive", {128, 128, 0, 255}},
    {"navy", {0, 0, 128, 255}},        {"teal", {0, 128, 128, 255}},      {"aqua", {0, 255, 255, 255}},
    {"orange", {255, 165, 0, 255}},
};

// Gives -1 for anything that is not a hex digit; parse_hex_colour relies on the negative result to
// stop.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = to_lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Takes the digits without the '#'. `out` is written only once every digit has been read, so a
// refused colour leaves it as it was.
bool parse_hex_colour(std::string_view digits, Colour& out) {
  if (digits.size() != 3 && digits.size() != 4 && digits.size() != 6 && digits.size() != 8) return false;
  // Eight slots are enough because the length was checked first.
  int values[8];
  for (size_t i = 0; i < digits.size(); ++i)
    if ((values[i] = hex_digit(digits[i])) < 0) return false;
  // Two digits make a byte: "80" is 8 * 16 + 0 = 128.
  auto pair = [&](size_t i) { return static_cast<uint8_t>(values[i] * 16 + values[i + 1]); };
  // A short digit stands for itself doubled, and 17 is 16 + 1: "f" gives 15 * 17 = 255, and "8"
  // gives 136, the same as "88".
  auto single = [&](size_t i) { return static_cast<uint8_t>(values[i] * 17); };
  switch (digits.size()) {
    case 3:
    case 4:
      // Without alpha digits the colour is opaque.
      out = {single(0), single(1), single(2), digits.size() == 4 ? single(3) : uint8_t{255}};
      return true;
    case 6:
    case 8:
      out = {pair(0), pair(2), pair(4), digits.size() == 8 ? pair(6) : uint8_t{255}};
      return true;
    default:
      return false;
  }
}

uint8_t to_byte(double value) {
  // Written as a negated comparison so that NaN lands here too, along with zero and negative
  // values. The two range checks keep the rounded result within a byte.
  if (!(value > 0)) return 0;
  if (value >= 255) return 255;
  return static_cast<uint8_t>(std::lround(value));
}

// rgb(r, g, b) and rgba(r, g, b, a): channels 0..255 or percentages,
// alpha 0..1 or a percentage; out-of-range channels clamp, as in CSS.
bool parse_function_colour(std::string_view text, bool with_alpha, Colour& out) {
  // Alpha starts at 1, so rgb(), which reads three channels, ends up opaque.
  double channels[4] = {0, 0, 0, 1};
  const size_t count = with_alpha ? 4 : 3;
  for (size_t i = 0; i < count; ++i) {
    text = trim(text);
    size_t length = 0;
    const auto number = scan_number(text, length);
    if (!number) return false;
    double value = *number;
    text.remove_prefix(length);
    const bool percent = !text.empty() && text.front() == '%';
    if (percent) {
      text.remove_prefix(1);
      // Colour channels are kept on the 0..255 scale and alpha on 0..1, so a percentage means
      // different things by position: 50% is 127.5 for red but 0.5 for alpha.
      value = i < 3 ? value * 255 / 100 : value / 100;
    }
    channels[i] = value;
    text = trim(text);
    // A comma is required between channels and not after the last one. A surplus argument or a
    // trailing comma is therefore left in `text` and refused below.
    if (i + 1 < count) {
      if (text.empty() || text.front() != ',') return false;
      text.remove_prefix(1);
    }
  }
  if (!trim(text).empty()) return false;
  // Rounding and clamping wait until here: rgba(300, 50%, 0, 0.5) becomes 255, 128, 0 and 128,
  // since both 127.5s round up.
  out = {to_byte(channels[0]), to_byte(channels[1]), to_byte(channels[2]), to_byte(channels[3] * 255)};
  return true;
}

// Returns false so that a reader can report and fail in one return statement.
bool set_error(std::string& error, std::string text) {
  error = std::move(text);
  return false;
}

// Keeps stored numbers finite and within what later conversions take.
double clamp_magnitude(double value, std::string& warning) {
  if (value > kLengthLimit || value < -kLengthLimit) {
    // The note goes into the string that otherwise carries errors. Callers still return true, so a
    // non-empty message alone does not mean failure.
    warning = "clamped to 1e6";
    return value > 0 ? kLengthLimit : -kLengthLimit;
  }
  return value;
}

// Tries the words the property allows first, then a number with its unit. The text must already be
// trimmed, and nothing may stand between number and unit: "10 px" leaves " px", which matches no
// unit.
bool parse_length(std::string_view text, uint8_t forms, Value& out, std::string& error) {
  if ((forms & allow_auto) && equals_ignoring_case(text, "auto")) {
    out.kind = Value::Kind::auto_;
    return true;
  }
  if ((forms & allow_none) && equals_ignoring_case(text, "none")) {
    out.kind = Value::Kind::none;
    return true;
  }
  if (forms & allow_border_keywords) {
    constexpr std::pair<std::string_view, float> kWidths[] = {{"thin", 1}, {"medium", 3}, {"thick", 5}};
    for (const auto& [name, px] : kWidths)
      if (equals_ignoring_case(text, name)) {
        // The named widths become plain px values, so later steps cannot tell "medium" from "3px".
        out.kind = Value::Kind::px;
        out.number = px;
        return true;
      }
  }
  size_t length = 0;
  const auto number = scan_number(text, length);
  if (!number) return set_error(error, "not a length");
  const std::string_view unit = text.substr(length);
  if (unit.empty()) {
    // Zero is the one number that may go without a unit, and is stored as 0 px.
    if (*number != 0) return set_error(error, "a length needs a unit");
    out.kind = Value::Kind::px;
  } else if (equals_ignoring_case(unit, "px")) {
    out.kind = Value::Kind::px;
  } else if (equals_ignoring_case(unit, "dp")) {
    out.kind = Value::Kind::dp;
  } else if (unit == "%" && (forms & allow_percent)) {
    out.kind = Value::Kind::percent;
  } else {
    return set_error(error, "unit not supported here");
  }
  // Checked after the unit, so "-5em" is reported for its unit and "-5px" for its sign.
  if (*number < 0 && !(forms & allow_negative)) return set_error(error, "negative values are not allowed");
  // The limit applies to the number as written, before dp or a percentage is resolved: "2000000dp"
  // is stored as 1000000 dp, with the note in `error`.
  out.number = static_cast<float>(clamp_magnitude(*number, error));
  return true;
}

// The number must be the whole text, so "2px" is refused, as is anything below zero.
bool parse_plain_number(std::string_view text, Value& out, std::string& error) {
  size_t length = 0;
  const auto number = scan_number(text, length);
  if (!number || length != text.size()) return set_error(error, "not a number");
  if (*number < 0) return set_error(error, "negative values are not allowed");
  out.kind = Value::Kind::number;
  out.number = static_cast<float>(clamp_magnitude(*number, error));
  return true;
}

// Leaves `out` alone and sets no message when nothing matches; the caller supplies the message.
bool parse_keyword(std::string_view text, std::span<const Keyword> keywords, Value& out) {
  for (const Keyword& keyword : keywords)
    if (equals_ignoring_case(text, keyword.name)) {
      out.kind = Value::Kind::keyword;
      out.keyword = keyword.value;
      return true;
    }
  return false;
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The first family of a list, unquoted: there are no fallback faces.
bool parse_family(std::string_view text, Value& out, std::string& error) {
  std::string_view family;
  if (!text.empty() && (text.front() == '"' || text.front() == '\'')) {
    // The closing quote must be the same kind as the opening one, so a name in double quotes may
    // contain an apostrophe.
    const size_t close = text.find(text.front(), 1);
    if (close == std::string_view::npos) return set_error(error, "unclosed quote");
    // For "Inter", serif the closing quote is at 6, so 5 characters from index 1 are taken. The
    // text behind the quote is not looked at.
    family = text.substr(1, close - 1);
  } else {
    // Without a comma, find gives npos and substr takes the whole text. Spaces inside stay: Open
    // Sans, serif gives Open Sans.
    family = trim(text.substr(0, text.find(',')));
    for (char c : family)
      if (!is_name_char(c) && c != ' ') return set_error(error, "not a family name");
  }
  // Catches both an empty pair of quotes and a list that starts with a comma.
  if (family.empty()) return set_error(error, "empty family name");
  out.kind = Value::Kind::text;
  out.text = std::string(family);
  return true;
}

}  // namespace

bool parse_colour(std::string_view text, Colour& out) {
  text = trim(text);
  if (text.empty()) return false;
  if (text.front() == '#') return parse_hex_colour(text.substr(1), out);
  for (const NamedColour& named : kNamedColours)
    if (equals_ignoring_case(text, named.name)) {
      out = named.colour;
      return true;
    }
  const size_t open = text.find('(');
  // The '(' and the final ')' are different characters, so the text holds at least two characters
  // from `open` on and the subtraction below cannot wrap. "rgb()" gives empty arguments, which the
  // first channel then refuses.
  if (open == std::string_view::npos || text.back() != ')') return false;
  const std::string_view function = trim(text.substr(0, open));
  const std::string_view arguments = text.substr(open + 1, text.size() - open - 2);
  if (equals_ignoring_case(function, "rgb")) return parse_function_colour(arguments, false, out);
  if (equals_ignoring_case(function, "rgba")) return parse_function_colour(arguments, true, out);
  return false;
}

// `out` and `error` are reset first, so nothing from an earlier call survives. On false, `out` may
// already have its kind set and is not to be used.
bool parse_value(PropertyId id, std::string_view text, Value& out, std::string& error) {
  text = trim(text);
  out = Value{};
  error.clear();
  if (text.empty()) return set_error(error, "empty value");
  // Tested before the table is consulted, which is how every property accepts it whatever its
  // grammar.
  if (equals_ignoring_case(text, "inherit")) {
    out.kind = Value::Kind::inherit;
    return true;
  }
  const Syntax& syntax = kSyntax[static_cast<size_t>(id)];
  switch (syntax.grammar) {
    case Grammar::keywords:
      if (parse_keyword(text, syntax.keywords, out)) return true;
      return set_error(error, "not a value of this property");
    case Grammar::length:
      return parse_length(text, syntax.forms, out, error);
    case Grammar::colour:
      // currentColor is kept as a keyword: the element's own colour is
      // only known at computation.
      if (equals_ignoring_case(text, "currentcolor")) {
        // The enumerator stays 0 and means nothing here; Kind::keyword on a colour property is
        // itself the signal.
        out.kind = Value::Kind::keyword;
        return true;
      }
      out.kind = Value::Kind::colour;
      if (parse_colour(text, out.colour)) return true;
      return set_error(error, "not a colour");
    case Grammar::family:
      return parse_family(text, out, error);
    case Grammar::font_weight: {
      if (equals_ignoring_case(text, "normal") || equals_ignoring_case(text, "bold")) {
        out.kind = Value::Kind::number;
        // The two words become the numbers 400 and 700, so later steps compare weights as numbers
        // only.
        out.number = equals_ignoring_case(text, "bold") ? 700 : 400;
        return true;
      }
      size_t length = 0;
      const auto number = scan_number(text, length);
      // Out-of-range weights are refused, not clamped: 1001 fails where an oversized length would
      // be cut to the limit. Fractions such as 450.5 pass.
      if (!number || length != text.size() || *number < 1 || *number > 1000)
        return set_error(error, "not a font weight (normal, bold or 1 to 1000)");
      out.kind = Value::Kind::number;
      out.number = static_cast<float>(*number);
      return true;
    }
    case Grammar::line_height: {
      if (equals_ignoring_case(text, "normal")) {
        // As with currentcolor, the kind alone marks normal; the enumerator stays 0.
        out.kind = Value::Kind::keyword;
        return true;
      }
      size_t length = 0;
      // A bare number is kept as Kind::number, apart from lengths: "1.5" is a number and "18px" a
      // length. "0" also takes this path, so it is a number and not 0 px. The length call passes
      // no forms, so percentages are refused.
      if (scan_number(text, length) && length == text.size()) return parse_plain_number(text, out, error);
      return parse_length(text, 0, out, error);
    }
    case Grammar::number:
      return parse_plain_number(text, out, error);
    case Grammar::z_index: {
      if (equals_ignoring_case(text, "auto")) {
        out.kind = Value::Kind::auto_;
        return true;
      }
      size_t length = 0;
      const auto number = scan_number(text, length);
      // The test is on the value, not the spelling: "2.0" and "1e2" pass, "1.5" does not. Negative
      // integers are allowed, and up to the limit a float holds each integer exactly.
      if (!number || length != text.size() || *number != std::floor(*number)) return set_error(error, "not an integer");
      out.kind = Value::Kind::number;
      out.number = static_cast<float>(clamp_magnitude(*number, error));
      return true;
    }
    case Grammar::name:
      for (char c : text)
        if (!is_name_char(c)) return set_error(error, "not a name");
      out.kind = Value::Kind::text;
      // Folded to lower case when stored, so later comparisons can be exact: "Pointer" becomes
      // "pointer".
      out.text = lower_case(text);
      return true;
  }
  // Each case above returns, so this is reached only by a grammar without a case.
  return set_error(error, "not a value of this property");
}

}  // namespace vantrel::ui::style
