/*
 * Parses the text of one declaration and stores it as longhands, so the block itself never holds a
 * shorthand. A name is lowered and looked up among the longhands first, then in the shorthand
 * table, whose form picks the function that splits and reads the value. Those functions collect
 * their results in a temporary list, and the block is changed only once the whole value has been
 * read, so a refused value leaves it as it was. Storing goes through one method that keeps a
 * single entry per property.
 */
#include "ui/style/declarations.h"

#include <array>
#include <span>

#include "ui/style/text_scan.h"

namespace vantrel::ui::style {
namespace {

using Id = PropertyId;

// Splits a value at blanks outside parentheses ("1px rgb(1, 2, 3)").
// False when there are more than `limit` parts.
bool split_parts(std::string_view text, std::span<std::string_view> parts, size_t& count) {
  // "1px rgb(1, 2, 3)" gives two parts, "1px" and "rgb(1, 2, 3)". The parts are views into `text`,
  // so they live no longer than it does.
  count = 0;
  size_t i = 0;
  while (true) {
    while (i < text.size() && is_space(text[i])) ++i;
    // Empty or blank text ends here as a success with a count of 0, which is why callers test the
    // count as well.
    if (i == text.size()) return true;
    const size_t start = i;
    int depth = 0;
    // Inside parentheses blanks do not end a part, and an unclosed one runs to the end of the
    // text. A stray ")" leaves the depth at 0, so "a) b" still splits in two.
    while (i < text.size() && (depth > 0 || !is_space(text[i]))) {
      if (text[i] == '(') ++depth;
      if (text[i] == ')' && depth > 0) --depth;
      ++i;
    }
    // Checked before storing, so the part beyond the limit is refused and never written past the
    // span.
    if (count == parts.size()) return false;
    parts[count++] = text.substr(start, i - start);
  }
}

// The order matters in this and the next three arrays: expand_box uses the side as an index, with
// 0 to 3 for top, right, bottom and left.
constexpr std::array<Id, 4> kMargins = {Id::margin_top, Id::margin_right, Id::margin_bottom, Id::margin_left};
constexpr std::array<Id, 4> kPaddings = {Id::padding_top, Id::padding_right, Id::padding_bottom, Id::padding_left};
constexpr std::array<Id, 4> kBorderWidths = {Id::border_top_width, Id::border_right_width, Id::border_bottom_width,
                                             Id::border_left_width};
constexpr std::array<Id, 4> kBorderColours = {Id::border_top_color, Id::border_right_color, Id::border_bottom_color,
                                              Id::border_left_color};
// All widths come before all colours, as in the single-side arrays below. expand_border cuts the
// list in the middle to tell them apart.
constexpr std::array<Id, 8> kBorder = {Id::border_top_width, Id::border_right_width, Id::border_bottom_width,
                                       Id::border_left_width, Id::border_top_color,  Id::border_right_color,
                                       Id::border_bottom_color, Id::border_left_color};
constexpr std::array<Id, 2> kBorderTop = {Id::border_top_width, Id::border_top_color};
constexpr std::array<Id, 2> kBorderRight = {Id::border_right_width, Id::border_right_color};
constexpr std::array<Id, 2> kBorderBottom = {Id::border_bottom_width, Id::border_bottom_color};
constexpr std::array<Id, 2> kBorderLeft = {Id::border_left_width, Id::border_left_color};
constexpr std::array<Id, 2> kOverflow = {Id::overflow_x, Id::overflow_y};
constexpr std::array<Id, 3> kFlex = {Id::flex_grow, Id::flex_shrink, Id::flex_basis};

// Selects the expand function in DeclarationBlock::set; a new form needs a case in that switch.
enum class Form : uint8_t { box, border, overflow, flex };

// The span refers to one of the constexpr arrays above, which last for the whole program, so
// pointers to table entries can be kept freely.
struct Shorthand {
  std::string_view name;
  Form form;
  std::span<const Id> longhands;
};

constexpr Shorthand kShorthands[] = {
    {"margin", Form::box, kMargins},
    {"padding", Form::box, kPaddings},
    {"border-width", Form::box, kBorderWidths},
    {"border-color", Form::box, kBorderColours},
    {"border", Form::border, kBorder},
    {"border-top", Form::border, kBorderTop},
    {"border-right", Form::border, kBorderRight},
    {"border-bottom", Form::border, kBorderBottom},
    {"border-left", Form::border, kBorderLeft},
    {"overflow", Form::overflow, kOverflow},
    {"flex", Form::flex, kFlex},
};

const Shorthand* find_shorthand(std::string_view name) {
  for (const Shorthand& shorthand : kShorthands)
    if (shorthand.name == name) return &shorthand;
  return nullptr;
}

// Holds the longhands of one shorthand until all of its value has been read. The 8 entries are
// just enough for `border`, the longest list, and add does not check the bound, so a longer
// shorthand needs a larger array.
struct Expanded {
  std::array<Declaration, 8> entries;
  size_t count = 0;
  std::string notes;
  void add(Id id, Value value) { entries[count++] = {id, std::move(value)}; }
};

// A longhand of a shorthand. A note on a value read but changed (clamped)
// moves to `out.notes`, so the next part cannot overwrite it.
bool parse_one(Id id, std::string_view text, Value& value, std::string& message, Expanded& out) {
  if (!parse_value(id, text, value, message)) return false;
  if (!message.empty()) out.notes = std::move(message);
  message.clear();
  return true;
}

// 1 to 4 values: top, right, bottom, left as CSS repeats them.
bool expand_box(const Shorthand& shorthand, std::string_view text, Expanded& out, std::string& message) {
  std::array<std::string_view, 4> parts;
  size_t count = 0;
  if (!split_parts(text, parts, count) || count == 0) return message = "expects 1 to 4 values", false;
  // The row is the number of values given and the column the side to fill. With "1px 2px", row 2
  // is 0 1 0 1: top and bottom take 1px, right and left 2px. With three values the left side
  // repeats the right. Row 0 is only a filler, as a count of 0 was refused above.
  constexpr size_t kSource[5][4] = {{}, {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
  std::array<Value, 4> values;
  for (size_t i = 0; i < count; ++i) {
    // Each part is read as the longhand at its own position but may also be stored for the
    // opposite side, so all four longhands must accept the same values.
    if (!parse_one(shorthand.longhands[i], parts[i], values[i], message, out)) return false;
    // `inherit` alone is dealt with in set, so here it stands among other values, as in "1px
    // inherit".
    if (values[i].kind == Value::Kind::inherit) return message = "inherit must stand alone", false;
  }
  for (size_t side = 0; side < 4; ++side) out.add(shorthand.longhands[side], values[kSource[count][side]]);
  return true;
}

// A width and a colour in either order, each optional; "solid" is taken
// (borders are always solid) and "none" means no width. What is left out
// goes back to its initial value, as with CSS's shorthand.
bool expand_border(const Shorthand& shorthand, std::string_view text, Expanded& out, std::string& message) {
  // Room for one width, one style and one colour.
  std::array<std::string_view, 3> parts;
  size_t count = 0;
  if (!split_parts(text, parts, count) || count == 0) return message = "expects a width and a colour", false;
  Value width, colour;
  width.kind = Value::Kind::px;
  colour.kind = Value::Kind::keyword;  // currentColor
  bool have_width = false, have_colour = false, have_style = false;
  // Each part is tried as a style, then as a width, then as a colour, skipping what has been found
  // already. In "red 1px", "red" fails as a width and is taken as the colour, and "1px" then
  // becomes the width.
  for (size_t i = 0; i < count; ++i) {
    const std::string_view part = parts[i];
    Value value;
    if (equals_ignoring_case(part, "solid") || equals_ignoring_case(part, "none")) {
      if (have_style) return message = "two border styles", false;
      have_style = true;
      // The 0 replaces a width read earlier, so "2px none" ends with no width.
      if (equals_ignoring_case(part, "none")) width.number = 0, have_width = true;
    } else if (!have_width && parse_one(Id::border_top_width, part, value, message, out) &&
               value.kind != Value::Kind::inherit) {
      width = value;
      have_width = true;
    } else if (!have_colour && parse_one(Id::border_top_color, part, value, message, out) &&
               value.kind == Value::Kind::colour) {
      colour = value;
      have_colour = true;
    } else {
      // Replaces the reason left by a failed attempt, which would speak of only one of the two
      // readings.
      message = "'" + printable(part) + "' is not a border width or colour";
      return false;
    }
  }
  // Half of the list is widths: 4 of the 8 for `border`, 1 of the 2 for `border-top`. The colour
  // for side i sits at sides + i.
  const size_t sides = shorthand.longhands.size() / 2;
  for (size_t i = 0; i < sides; ++i) out.add(shorthand.longhands[i], width);
  for (size_t i = 0; i < sides; ++i) out.add(shorthand.longhands[sides + i], colour);
  return true;
}

// The returns for `inherit` beside another value set no message; set then logs its general
// wording.
bool expand_overflow(const Shorthand& shorthand, std::string_view text, Expanded& out, std::string& message) {
  std::array<std::string_view, 2> parts;
  size_t count = 0;
  if (!split_parts(text, parts, count) || count == 0) return message = "expects 1 or 2 values", false;
  Value x, y;
  if (!parse_one(Id::overflow_x, parts[0], x, message, out) || x.kind == Value::Kind::inherit) return false;
  // A single value serves both axes; a second one replaces y below.
  y = x;
  if (count == 2 && (!parse_one(Id::overflow_y, parts[1], y, message, out) || y.kind == Value::Kind::inherit))
    return false;
  out.add(shorthand.longhands[0], x);
  out.add(shorthand.longhands[1], y);
  return true;
}

Value number_value(float number) {
  Value value;
  value.kind = Value::Kind::number;
  value.number = number;
  return value;
}

// none = 0 0 auto; auto = 1 1 auto; otherwise grow [shrink] [basis] or a
// basis alone, with a left-out basis of 0% (what CSS's `flex: 1` means).
bool expand_flex(const Shorthand& shorthand, std::string_view text, Expanded& out, std::string& message) {
  // These are the values for whatever is left out: "2" alone becomes 2 1 0%, and "10px" alone
  // becomes 1 1 10px.
  Value grow = number_value(1), shrink = number_value(1), basis;
  basis.kind = Value::Kind::percent;
  basis.number = 0;
  // Only the whole text counts as one of these keywords. In "1 auto" the auto is read as a basis
  // by the loop below.
  if (equals_ignoring_case(text, "none") || equals_ignoring_case(text, "auto")) {
    const float factor = equals_ignoring_case(text, "none") ? 0.0f : 1.0f;
    grow = shrink = number_value(factor);
    basis = Value{};
    basis.kind = Value::Kind::auto_;
  } else {
    std::array<std::string_view, 3> parts;
    size_t count = 0;
    if (!split_parts(text, parts, count) || count == 0) return message = "expects 1 to 3 values", false;
    size_t numbers = 0;
    bool have_basis = false, after_number = false;
    for (size_t i = 0; i < count; ++i) {
      Value value;
      size_t length = 0;
      // The number must fill the whole part, so "10px" is not plain and goes on to be read as a
      // basis.
      const bool plain = scan_number(parts[i], length).has_value() && length == parts[i].size();
      // The two factors stand together; a number after both is a basis (0).
      if (plain && (numbers == 0 || (numbers == 1 && after_number))) {
        if (!parse_one(numbers == 0 ? Id::flex_grow : Id::flex_shrink, parts[i], value, message, out)) return false;
        (numbers++ == 0 ? grow : shrink) = value;
        after_number = true;
      } else if (!have_basis) {
        if (!parse_one(Id::flex_basis, parts[i], value, message, out) || value.kind == Value::Kind::inherit) {
          // Reading `inherit` succeeds without a message, so the reason has to be supplied here.
          if (message.empty()) message = "inherit must stand alone";
          return false;
        }
        basis = value;
        have_basis = true;
        after_number = false;
      } else {
        message = "not a flex value";
        return false;
      }
    }
  }
  out.add(shorthand.longhands[0], grow);
  out.add(shorthand.longhands[1], shrink);
  out.add(shorthand.longhands[2], basis);
  return true;
}

// Blanks after the mark and letter case do not matter, so "red ! IMPORTANT" counts too. Only the
// last "!" is looked at.
bool has_important(std::string_view value) {
  const size_t bang = value.rfind('!');
  return bang != std::string_view::npos && equals_ignoring_case(trim(value.substr(bang + 1)), "important");
}

}  // namespace

bool DeclarationBlock::set(std::string_view name, std::string_view value) {
  Diagnostics log("style property");
  return set(name, value, log, 0);
}

namespace {

// A property name in lower case without allocating; names longer than any
// property keep their case and match nothing.
class LowerName {
 public:
  explicit LowerName(std::string_view text) : size_(text.size()) {
    if (size_ > sizeof buffer_) {
      long_ = text;
      return;
    }
    for (size_t i = 0; i < size_; ++i) buffer_[i] = to_lower(text[i]);
  }
  // The view points into this object, or into the caller's text for a long name, so both must
  // outlive it. `long_` is non-empty only for names of more than 32 characters, which makes it the
  // test for which one to use.
  std::string_view view() const { return long_.empty() ? std::string_view(buffer_, size_) : long_; }

 private:
  char buffer_[32];
  size_t size_;
  std::string_view long_;
};

}  // namespace

bool DeclarationBlock::set(std::string_view raw_name, std::string_view raw_value, Diagnostics& log, int line) {
  // Kept in a named variable because `name` points into its buffer; a temporary would leave the
  // view dangling.
  const LowerName lower(trim(raw_name));
  const std::string_view name = lower.view();
  const std::string_view value = trim(raw_value);
  auto refuse = [&](std::string_view why) {
    log.warn(line, "'" + printable(name) + ": " + printable(value) + "' skipped: " + std::string(why));
    return false;
  };
  if (has_important(value)) return refuse("!important is not supported");
  std::string message;
  if (const auto id = find_property(name)) {
    Value parsed;
    if (!parse_value(*id, value, parsed, message)) return refuse(message);
    // A message after a successful parse is a note about a changed value, so it is logged and the
    // value is still stored.
    if (!message.empty()) log.warn(line, "'" + std::string(name) + ": " + printable(value) + "': " + message);
    set_value(*id, std::move(parsed));
    return true;
  }
  const Shorthand* shorthand = find_shorthand(name);
  if (!shorthand) {
    log.warn(line, "unknown property '" + printable(name) + "'");
    return false;
  }
  Expanded expanded;
  if (equals_ignoring_case(value, "inherit")) {
    // Relies on a default Value being `inherit`. Code that wants another kind sets it explicitly,
    // as number_value does.
    for (Id id : shorthand->longhands) expanded.add(id, Value{});
  } else {
    bool ok = false;
    switch (shorthand->form) {
      case Form::box: ok = expand_box(*shorthand, value, expanded, message); break;
      case Form::border: ok = expand_border(*shorthand, value, expanded, message); break;
      case Form::overflow: ok = expand_overflow(*shorthand, value, expanded, message); break;
      case Form::flex: ok = expand_flex(*shorthand, value, expanded, message); break;
    }
    if (!ok) return refuse(message.empty() ? "not a value of this property" : message);
    if (!expanded.notes.empty())
      log.warn(line, "'" + std::string(name) + ": " + printable(value) + "': " + expanded.notes);
  }
  // Reached only when the whole value was read. Longhands set earlier are overwritten: "margin:
  // 1px" after "margin-left: 5px" leaves the left side at 1px.
  for (size_t i = 0; i < expanded.count; ++i) set_value(expanded.entries[i].id, std::move(expanded.entries[i].value));
  return true;
}

// Takes the same lookup path as set, so case and surrounding blanks are ignored here too. An
// unknown name does nothing and is not logged.
void DeclarationBlock::remove(std::string_view raw_name) {
  const LowerName lower(trim(raw_name));
  const std::string_view name = lower.view();
  auto erase = [&](Id id) { std::erase_if(declarations_, [&](const Declaration& d) { return d.id == id; }); };
  if (const auto id = find_property(name)) return erase(*id);
  if (const Shorthand* shorthand = find_shorthand(name))
    for (Id id : shorthand->longhands) erase(id);
}

// Replacing in place keeps one entry per property and its original position, which remove and find
// depend on.
void DeclarationBlock::set_value(PropertyId id, Value value) {
  for (Declaration& declaration : declarations_)
    if (declaration.id == id) {
      declaration.value = std::move(value);
      return;
    }
  declarations_.push_back({id, std::move(value)});
}

// The pointer leads into the vector, so adding or removing a declaration can invalidate it.
const Value* DeclarationBlock::find(PropertyId id) const {
  for (const Declaration& declaration : declarations_)
    if (declaration.id == id) return &declaration.value;
  return nullptr;
}

}  // namespace vantrel::ui::style
