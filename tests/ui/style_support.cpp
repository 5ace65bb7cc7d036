/*
 * Turns text into styled documents and style results back into text, so that tests can compare
 * plain strings. make_document parses a body, attaches the sheets and runs the style pass; by_id
 * then picks an element, and describe prints a property of its computed values. describe_sheet and
 * describe_block print declarations as parsed, before any dp ratio is applied. Messages reach
 * LogCapture while the StyleTest fixture has it installed, so a document whose warnings matter
 * must be made between SetUp and TearDown.
 */
#include "style_support.h"

#include <cstdio>

#include "ui/rml/parser.h"
#include "ui/style/sheet.h"
#include "ui/style/style_engine.h"
#include "ui/ui.h"

namespace vantrel::ui::style_test {

using style::PropertyId;

// Relies on LogType listing the worst types first: a value up to and including warning counts as a
// warning, a later one goes to others. Reordering the enum would move messages between the lists
// without a compile error.
bool LogCapture::LogMessage(LogType type, const std::string& message) {
  (type <= LogType::warning ? warnings : others).push_back(message);
  return true;
}

std::string LogCapture::text() const {
  std::string out;
  for (const std::string& line : warnings) out += line + "\n";
  return out;
}

// Plain, case-sensitive substring search. An empty part matches as soon as one warning has been
// kept, and nothing matches while the list is empty.
bool LogCapture::has_warning(std::string_view part) const {
  for (const std::string& line : warnings)
    if (line.find(part) != std::string::npos) return true;
  return false;
}

// The interface is installed by address and log_ lives in the fixture, so TearDown has to take it
// out again before the fixture is destroyed. googletest builds a new fixture for each test, so
// both lists start empty.
void StyleTest::SetUp() { set_system_interface(&log_); }
void StyleTest::TearDown() { set_system_interface(nullptr); }

std::unique_ptr<Document> make_document(std::string_view body_rml, std::initializer_list<std::string_view> sheets,
                                        float dp_ratio) {
  // The null context means styles are computed here without any surrounding UI context.
  auto document = std::make_unique<Document>(nullptr, "test.rml");
  std::unique_ptr<Element> fragment = rml::parse(body_rml, "test.rml");
  // Ownership of the parsed top-level nodes moves into the document; the emptied fragment root is
  // freed on return.
  for (auto& child : fragment->take_children()) document->append_child(std::move(child));
  // The list order is the order of attachment. All sheets share the name test.rcss, which the
  // bad-value tests look for in warnings.
  for (std::string_view sheet : sheets) document->add_style_sheet(style::parse_style_sheet(sheet, "test.rcss"));
  // Runs last because it needs both the finished tree and the sheets. A test that changes the
  // document afterwards has to update styles again before it reads computed values.
  style::update_styles(*document, dp_ratio, true);
  return document;
}

// Throws rather than returning null, so a mistyped id ends the test with the id in the message.
// The reference points into the document, which must outlive it.
Element& by_id(Document& document, std::string_view id) {
  Element* element = document.element_by_id(id);
  if (!element) throw std::runtime_error("no element #" + std::string(id));
  return *element;
}

namespace {

std::string number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

// auto and none are units of their own, so the stored value is ignored for them.
std::string length(const style::Length& length) {
  switch (length.unit) {
    case style::Length::Unit::auto_: return "auto";
    case style::Length::Unit::none: return "none";
    case style::Length::Unit::percent: return number(length.value) + "%";
    case style::Length::Unit::px: return number(length.value) + "px";
  }
  return "?";
}

// Alpha is written even when opaque, so #abc reads back as #aabbccff.
std::string colour(Colour c) {
  char text[16];
  std::snprintf(text, sizeof text, "#%02x%02x%02x%02x", c.red, c.green, c.blue, c.alpha);
  return text;
}

// N is deduced from the table, so a value beyond its end gives "?" instead of reading past the
// array. A negative enumerator becomes a huge size_t and ends the same way.
template <typename Enum, size_t N>
std::string keyword(Enum value, const char* const (&names)[N]) {
  const auto index = static_cast<size_t>(value);
  return index < N ? names[index] : "?";
}

// The tables down to kVerticalAlign are indexed by enumerator value, so their entries must stay in
// enum order. A swapped pair would compile and print the wrong word.
const char* const kDisplay[] = {"none", "block", "inline", "inline-block", "flex"};
const char* const kPosition[] = {"static", "relative", "absolute"};
const char* const kBoxSizing[] = {"content-box", "border-box"};
const char* const kTextAlign[] = {"left", "center", "right"};
const char* const kWhiteSpace[] = {"normal", "nowrap", "pre-wrap"};
const char* const kOverflow[] = {"visible", "hidden", "auto", "scroll"};
// Two tables hold the same words because the enums count differently: pointer_events has auto at
// 0, while focus and tab_index have none at 0.
const char* const kAutoNone[] = {"auto", "none"};
const char* const kNoneAuto[] = {"none", "auto"};
const char* const kFlexDirection[] = {"row", "column"};
const char* const kJustify[] = {"flex-start", "center", "flex-end", "space-between"};
const char* const kAlign[] = {"stretch", "flex-start", "center", "flex-end"};
const char* const kVerticalAlign[] = {"baseline", "middle"};

}  // namespace

std::string describe(const style::ComputedValues& v, PropertyId id) {
  using P = PropertyId;
  switch (id) {
    case P::display: return keyword(v.display, kDisplay);
    case P::position: return keyword(v.position, kPosition);
    case P::left: return length(v.left);
    case P::top: return length(v.top);
    case P::right: return length(v.right);
    case P::bottom: return length(v.bottom);
    case P::width: return length(v.width);
    case P::height: return length(v.height);
    case P::min_width: return length(v.min_width);
    case P::max_width: return length(v.max_width);
    case P::min_height: return length(v.min_height);
    case P::max_height: return length(v.max_height);
    case P::margin_top: return length(v.margin[style::side_top]);
    case P::margin_right: return length(v.margin[style::side_right]);
    case P::margin_bottom: return length(v.margin[style::side_bottom]);
    case P::margin_left: return length(v.margin[style::side_left]);
    case P::padding_top: return length(v.padding[style::side_top]);
    case P::padding_right: return length(v.padding[style::side_right]);
    case P::padding_bottom: return length(v.padding[style::side_bottom]);
    case P::padding_left: return length(v.padding[style::side_left]);
    // Border widths are bare pixel numbers rather than Length values, so the unit is added here.
    case P::border_top_width: return number(v.border_width[style::side_top]) + "px";
    case P::border_right_width: return number(v.border_width[style::side_right]) + "px";
    case P::border_bottom_width: return number(v.border_width[style::side_bottom]) + "px";
    case P::border_left_width: return number(v.border_width[style::side_left]) + "px";
    case P::border_top_color: return colour(v.border_color[style::side_top]);
    case P::border_right_color: return colour(v.border_color[style::side_right]);
    case P::border_bottom_color: return colour(v.border_color[style::side_bottom]);
    case P::border_left_color: return colour(v.border_color[style::side_left]);
    case P::box_sizing: return keyword(v.box_sizing, kBoxSizing);
    case P::background_color: return colour(v.background_color);
    case P::color: return colour(v.color);
    case P::font_family: return v.font_family;
    case P::font_size: return number(v.font_size) + "px";
    case P::font_weight: return std::to_string(v.font_weight);
    // A constant that reads nothing from v.
    case P::font_style: return "normal";
    case P::line_height:
      switch (v.line_height.kind) {
        case style::LineHeight::Kind::normal: return "normal";
        // A unitless line height stays a factor and is not resolved against the font size: 1.5
        // prints as "1.5", while 19dp at ratio 6 prints as "114px".
        case style::LineHeight::Kind::number: return number(v.line_height.value);
        case style::LineHeight::Kind::px: return number(v.line_height.value) + "px";
      }
      // Keeps a kind outside the inner switch from falling through into text_align.
      return "?";
    case P::text_align: return keyword(v.text_align, kTextAlign);
    case P::white_space: return keyword(v.white_space, kWhiteSpace);
    case P::overflow_x: return keyword(v.overflow_x, kOverflow);
    case P::overflow_y: return keyword(v.overflow_y, kOverflow);
    case P::pointer_events: return keyword(v.pointer_events, kAutoNone);
    case P::cursor: return v.cursor;
    case P::flex_direction: return keyword(v.flex_direction, kFlexDirection);
    case P::flex_grow: return number(v.flex_grow);
    case P::flex_shrink: return number(v.flex_shrink);
    case P::flex_basis: return length(v.flex_basis);
    case P::justify_content: return keyword(v.justify_content, kJustify);
    case P::align_items: return keyword(v.align_items, kAlign);
    case P::focus: return keyword(v.focus, kNoneAuto);
    case P::tab_index: return keyword(v.tab_index, kNoneAuto);
    // auto is a separate flag and is tested first; z_index is read when the flag is off.
    case P::z_index: return v.z_index_auto ? "auto" : std::to_string(v.z_index);
    case P::vertical_align: return keyword(v.vertical_align, kVerticalAlign);
  }
  return "?";
}

std::string describe(const style::ComputedValues& values, std::string_view name) {
  // The blank goes in front of every part but the first, so padding-bottom: 10% reads back through
  // "padding" as "0px 0px 10% 0px".
  auto join = [&](std::initializer_list<PropertyId> ids) {
    std::string out;
    for (PropertyId id : ids) out += (out.empty() ? "" : " ") + describe(values, id);
    return out;
  };
  using P = PropertyId;
  // Sides run top, right, bottom, left, the order in which a sheet lists four values.
  if (name == "margin") return join({P::margin_top, P::margin_right, P::margin_bottom, P::margin_left});
  if (name == "padding") return join({P::padding_top, P::padding_right, P::padding_bottom, P::padding_left});
  if (name == "border-width")
    return join({P::border_top_width, P::border_right_width, P::border_bottom_width, P::border_left_width});
  if (name == "border-color")
    return join({P::border_top_color, P::border_right_color, P::border_bottom_color, P::border_left_color});
  if (name == "flex") return join({P::flex_grow, P::flex_shrink, P::flex_basis});
  if (name == "overflow") return join({P::overflow_x, P::overflow_y});
  if (const auto id = style::find_property(name)) return describe(values, *id);
  // An unknown name comes back behind a question mark, so a typo in a table shows up in the failed
  // comparison.
  return "?" + std::string(name);
}

namespace {

std::string value_text(const style::Value& value) {
  using Kind = style::Value::Kind;
  switch (value.kind) {
    case Kind::inherit: return "inherit";
    case Kind::px: return number(value.number) + "px";
    case Kind::dp: return number(value.number) + "dp";
    case Kind::percent: return number(value.number) + "%";
    case Kind::number: return number(value.number);
    // The parsed value holds a number and not the word, and this function is not told the
    // property, so the number is printed.
    case Kind::keyword: return "k" + std::to_string(value.keyword);
    case Kind::colour: return colour(value.colour);
    case Kind::text: return value.text;
    case Kind::auto_: return "auto";
    case Kind::none: return "none";
  }
  return "?";
}

// Parts come out in a fixed order of tag, id, classes and pseudo-classes, however the sheet wrote
// them: div.a#b prints as div#b.a.
std::string selector_text(const style::Selector& selector) {
  std::string out;
  for (const style::Compound& compound : selector.compounds) {
    // A compound with neither combinator gets no separator.
    if (compound.combinator == style::Combinator::descendant) out += " ";
    if (compound.combinator == style::Combinator::child) out += " > ";
    out += compound.tag;
    if (!compound.id.empty()) out += "#" + compound.id;
    for (const std::string& name : compound.classes) out += "." + name;
    // pseudo is a bit mask, so several states can be printed for one compound.
    if (compound.pseudo & style::pseudo_hover) out += ":hover";
    if (compound.pseudo & style::pseudo_focus) out += ":focus";
    if (compound.pseudo & style::pseudo_focus_visible) out += ":focus-visible";
    if (compound.pseudo & style::pseudo_active) out += ":active";
    // A compound without any condition would print as nothing, so it is shown as a star.
    if (compound.tag.empty() && compound.id.empty() && compound.classes.empty() && !compound.pseudo) out += "*";
  }
  return out;
}

}  // namespace

// Each declaration ends in a semicolon, the last one too; an empty block gives an empty string.
std::string describe_block(const style::DeclarationBlock& block) {
  std::string out;
  for (const style::Declaration& declaration : block.declarations())
    out += std::string(style::property_name(declaration.id)) + ":" + value_text(declaration.value) + ";";
  return out;
}

std::string describe_sheet(const style::StyleSheet& sheet) {
  std::string out;
  for (const style::StyleRule& rule : sheet.rules()) {
    if (!out.empty()) out += " ";
    // rule.block is an index into the sheet's blocks. Rules that share a block each print it in
    // full.
    out += selector_text(rule.selector) + "{" + describe_block(sheet.blocks()[rule.block]) + "}";
  }
  return out;
}

}  // namespace vantrel::ui::style_test
