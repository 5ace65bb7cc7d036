// Each property's value forms through the cascade into computed values,
// shorthands, dp at the ratios the hosts use, and out-of-range values.
#include "style_support.h"
#include "ui/style/style_engine.h"

namespace vantrel::ui::style_test {
namespace {

struct ValueCase {
  const char* declaration;
  // Multiplies dp lengths and leaves px alone: at 6, 12dp becomes 72px while 12px stays 12px.
  float ratio;
  const char* property;  // as describe() takes it
  const char* expected;
};

// googletest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of ValueCase. Without it a failing case would be shown as raw bytes.
std::ostream& operator<<(std::ostream& out, const ValueCase& c) { return out << c.declaration << " @" << c.ratio; }

std::string computed_for(const std::string& declaration, float ratio, const char* property) {
  auto document = make_document("<div id='p'><div id='t'></div></div>", {"#t { " + declaration + " }"}, ratio);
  return describe(by_id(*document, "t").computed(), property);
}

// StyleTest already derives from ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class ValueTest : public StyleTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(ValueTest, ComputesAsWritten) {
  const ValueCase& c = GetParam();
  // EXPECT rather than ASSERT lets the log check below run even when the value is wrong, so one
  // run can report both.
  EXPECT_EQ(computed_for(c.declaration, c.ratio, c.property), c.expected) << c.declaration << " at " << c.ratio;
  // An accepted form must also be silent: a right value that came with a warning still fails, and
  // the captured warnings are printed.
  EXPECT_TRUE(log_.warnings.empty()) << log_.text();
}

// Some results need working out. Missing sides copy their opposite: margin 1px 2px 3px takes 2px
// for the left. Alpha 0.5 is 127.5 of 255 and rounds to 128, hex 80; 25% is 63.75 and rounds to
// 64, hex 40. Colour channels outside their range are clamped without a warning, so rgba(300, -5,
// 0, 2) gives #ff0000ff. A border without a colour takes the element's color. In the flex
// shorthand an omitted grow or shrink becomes 1 and an omitted basis 0%, unlike the initial 0 1
// auto.
const ValueCase kValueCases[] = {
    {"display: block", 1, "display", "block"},
    {"display: inline-block", 1, "display", "inline-block"},
    {"display: flex", 1, "display", "flex"},
    {"display: none", 1, "display", "none"},
    {"display: INLINE", 1, "display", "inline"},
    {"position: absolute", 1, "position", "absolute"},
    {"position: relative", 1, "position", "relative"},
    {"left: 12dp", 0.5, "left", "6px"},
    {"left: 12dp", 1, "left", "12px"},
    {"left: 12dp", 6, "left", "72px"},
    {"top: -17dp", 6, "top", "-102px"},
    {"right: auto", 1, "right", "auto"},
    {"bottom: -100px", 6, "bottom", "-100px"},
    {"top: 50%", 6, "top", "50%"},
    {"left: 0", 1, "left", "0px"},
    {"width: 420dp", 0.5, "width", "210px"},
    {"width: 100%", 1, "width", "100%"},
    {"width: 37.5px", 6, "width", "37.5px"},
    {"height: auto", 1, "height", "auto"},
    {"height: 26dp", 6, "height", "156px"},
    {"min-height: 24dp", 6, "min-height", "144px"},
    {"min-width: 10%", 1, "min-width", "10%"},
    {"min-width: auto", 1, "min-width", "auto"},
    {"max-height: 300dp", 1, "max-height", "300px"},
    {"max-width: none", 1, "max-width", "none"},
    {"margin: 3dp 0", 6, "margin", "18px 0px 18px 0px"},
    {"margin: 1px 2px 3px", 1, "margin", "1px 2px 3px 2px"},
    {"margin: 1px 2px 3px 4px", 1, "margin", "1px 2px 3px 4px"},
    {"margin: auto", 1, "margin", "auto auto auto auto"},
    {"margin: 0 auto", 1, "margin", "0px auto 0px auto"},
    {"margin-top: 8dp", 0.5, "margin", "4px 0px 0px 0px"},
    {"margin-left: -5%", 1, "margin-left", "-5%"},
    {"padding: 10dp 14dp", 0.5, "padding", "5px 7px 5px 7px"},
    {"padding: 0 4dp", 6, "padding", "0px 24px 0px 24px"},
    {"padding-bottom: 10%", 1, "padding", "0px 0px 10% 0px"},
    {"border-width: 2px", 6, "border-width", "2px 2px 2px 2px"},
    {"border-width: 1px 2px", 1, "border-width", "1px 2px 1px 2px"},
    {"border-width: 1dp 2dp 3dp 4dp", 0.5, "border-width", "0.5px 1px 1.5px 2px"},
    {"border-left-width: thick", 1, "border-width", "0px 0px 0px 5px"},
    {"border-top-width: thin", 1, "border-top-width", "1px"},
    {"border-color: #c8c8c870", 1, "border-color", "#c8c8c870 #c8c8c870 #c8c8c870 #c8c8c870"},
    {"border-color: #111 #222 #333", 1, "border-color", "#111111ff #222222ff #333333ff #222222ff"},
    {"border-right-color: white", 1, "border-right-color", "#ffffffff"},
    {"border: 1px #3a4560", 1, "border-width", "1px 1px 1px 1px"},
    {"border: 1px #3a4560", 1, "border-color", "#3a4560ff #3a4560ff #3a4560ff #3a4560ff"},
    {"border: #fff 3dp", 6, "border-width", "18px 18px 18px 18px"},
    {"border: 2px solid red", 1, "border-top-color", "#ff0000ff"},
    {"border: none", 1, "border-width", "0px 0px 0px 0px"},
    {"border-top: 2px #00f", 1, "border-width", "2px 0px 0px 0px"},
    {"border-top: 2px #00f", 1, "border-color", "#0000ffff #000000ff #000000ff #000000ff"},
    {"border-bottom: 4px", 1, "border-width", "0px 0px 4px 0px"},
    {"color: #e8ecf4; border-width: 1px", 1, "border-color", "#e8ecf4ff #e8ecf4ff #e8ecf4ff #e8ecf4ff"},
    {"color: #e8ecf4; border-color: currentcolor", 1, "border-top-color", "#e8ecf4ff"},
    {"box-sizing: border-box", 1, "box-sizing", "border-box"},
    {"background-color: #0b0f18e8", 1, "background-color", "#0b0f18e8"},
    {"background-color: #abc", 1, "background-color", "#aabbccff"},
    {"background-color: #abcd", 1, "background-color", "#aabbccdd"},
    {"background-color: #ABCDEF", 1, "background-color", "#abcdefff"},
    {"background-color: rgb(1, 2, 3)", 1, "background-color", "#010203ff"},
    {"background-color: rgba(255, 0, 0, 0.5)", 1, "background-color", "#ff000080"},
    {"background-color: rgba(0, 0, 0, 0)", 1, "background-color", "#00000000"},
    {"background-color: RGBA( 10 , 20 , 30 , 1 )", 1, "background-color", "#0a141eff"},
    {"background-color: rgba(300, -5, 0, 2)", 1, "background-color", "#ff0000ff"},
    {"background-color: rgb(50%, 0%, 100%)", 1, "background-color", "#8000ffff"},
    {"background-color: rgba(0, 0, 0, 25%)", 1, "background-color", "#00000040"},
    {"background-color: transparent", 1, "background-color", "#00000000"},
    {"background-color: black", 1, "background-color", "#000000ff"},
    {"background-color: White", 1, "background-color", "#ffffffff"},
    {"color: #ff9f43", 1, "color", "#ff9f43ff"},
    {"font-family: Inter", 1, "font-family", "Inter"},
    {"font-family: \"promptfont\", sans-serif", 1, "font-family", "promptfont"},
    {"font-family: 'Inter Semi Bold'", 1, "font-family", "Inter Semi Bold"},
    {"font-size: 15dp", 0.5, "font-size", "7.5px"},
    {"font-size: 15dp", 1, "font-size", "15px"},
    {"font-size: 15dp", 6, "font-size", "90px"},
    {"font-size: 12px", 6, "font-size", "12px"},
    {"font-weight: bold", 1, "font-weight", "700"},
    {"font-weight: normal", 1, "font-weight", "400"},
    {"font-weight: 600", 1, "font-weight", "600"},
    {"font-style: normal", 1, "font-style", "normal"},
    {"line-height: 19dp", 6, "line-height", "114px"},
    {"line-height: normal", 1, "line-height", "normal"},
    {"line-height: 1.5", 6, "line-height", "1.5"},
    {"text-align: center", 1, "text-align", "center"},
    {"text-align: right", 1, "text-align", "right"},
    {"white-space: nowrap", 1, "white-space", "nowrap"},
    {"white-space: pre-wrap", 1, "white-space", "pre-wrap"},
    {"overflow: hidden", 1, "overflow", "hidden hidden"},
    {"overflow: hidden auto", 1, "overflow", "hidden auto"},
    {"overflow-y: auto", 1, "overflow", "visible auto"},
    {"overflow-x: scroll", 1, "overflow", "scroll visible"},
    {"pointer-events: none", 1, "pointer-events", "none"},
    {"cursor: move", 1, "cursor", "move"},
    {"flex-direction: column", 1, "flex-direction", "column"},
    {"flex: 1", 1, "flex", "1 1 0%"},
    {"flex: 0 0 280dp", 6, "flex", "0 0 1680px"},
    {"flex: none", 1, "flex", "0 0 auto"},
    {"flex: auto", 1, "flex", "1 1 auto"},
    {"flex: 2 3", 1, "flex", "2 3 0%"},
    {"flex: 10px", 1, "flex", "1 1 10px"},
    {"flex: 30% 2", 1, "flex", "2 1 30%"},
    {"flex: 0 0 0", 1, "flex", "0 0 0px"},
    {"flex-grow: 2.5", 1, "flex", "2.5 1 auto"},
    {"flex-shrink: 0", 1, "flex", "0 0 auto"},
    {"flex-basis: 30%", 1, "flex", "0 1 30%"},
    {"justify-content: space-between", 1, "justify-content", "space-between"},
    {"justify-content: center", 1, "justify-content", "center"},
    {"align-items: center", 1, "align-items", "center"},
    {"align-items: flex-end", 1, "align-items", "flex-end"},
    {"focus: auto", 1, "focus", "auto"},
    {"tab-index: auto", 1, "tab-index", "auto"},
    {"z-index: 5", 1, "z-index", "5"},
    {"z-index: -2", 1, "z-index", "-2"},
    {"z-index: auto", 1, "z-index", "auto"},
    {"vertical-align: middle", 1, "vertical-align", "middle"},
};

// Makes one test per row, numbered from 0 by position, so inserting a row renumbers those after
// it. ValuesIn needs the complete array, which is why this follows the table.
INSTANTIATE_TEST_SUITE_P(Properties, ValueTest, ::testing::ValuesIn(kValueCases));

// Pins the starting values that BadValueTest depends on, since a refused declaration leaves an
// element with exactly these.
TEST_F(StyleTest, UndeclaredPropertiesTakeTheirInitialValues) {
  // With no sheets at all, even a div computes to display: inline; block display has to come from
  // a sheet.
  auto document = make_document("<div id='t'></div>", {});
  // A reference into the element, valid while document lives, so the document is held in a local
  // instead of being a temporary.
  const style::ComputedValues& v = by_id(*document, "t").computed();
  const std::pair<const char*, const char*> expected[] = {
      {"display", "inline"},        {"position", "static"},      {"left", "auto"},
      {"width", "auto"},            {"min-width", "auto"},       {"max-height", "none"},
      {"margin", "0px 0px 0px 0px"}, {"padding", "0px 0px 0px 0px"}, {"border-width", "0px 0px 0px 0px"},
      {"box-sizing", "content-box"}, {"background-color", "#00000000"}, {"color", "#000000ff"},
      {"font-size", "16px"},        {"font-weight", "400"},      {"line-height", "normal"},
      {"text-align", "left"},       {"white-space", "normal"},   {"overflow", "visible visible"},
      {"pointer-events", "auto"},   {"cursor", "auto"},          {"flex-direction", "row"},
      {"flex", "0 1 auto"},         {"justify-content", "flex-start"}, {"align-items", "stretch"},
      {"focus", "none"},            {"tab-index", "none"},       {"z-index", "auto"},
      {"vertical-align", "baseline"},
  };
  // Checks go on after a mismatch, and the property name in the message tells which of the pairs
  // failed.
  for (const auto& [property, value] : expected) EXPECT_EQ(describe(v, property), value) << property;
}

// One row of the bad-value table. Both outcomes share this shape: a refused declaration, where
// expected is the initial value, and a clamped one, where expected is the bound.
struct BadValueCase {
  const char* declaration;
  float ratio;
  const char* property;
  const char* expected;  // the value the element is left with
  // Must point to a string, since the test reads its first character to decide whether to look at
  // the log.
  const char* warning;   // part of the warning; "" when none is due
};

std::ostream& operator<<(std::ostream& out, const BadValueCase& c) { return out << c.declaration << " @" << c.ratio; }

// A fixture of its own because the parameter type differs from that of ValueTest; the log capture
// is inherited in the same way.
class BadValueTest : public StyleTest, public ::testing::WithParamInterface<BadValueCase> {};

TEST_P(BadValueTest, IsRefusedOrClampedAndLogged) {
  const BadValueCase& c = GetParam();
  // No other rule applies to #t, so what is read here is either the clamped value or the initial
  // one: width: -10px is dropped and leaves auto.
  EXPECT_EQ(computed_for(c.declaration, c.ratio, c.property), c.expected) << c.declaration;
  // An empty warning skips both log checks, so such a row states nothing but the resulting value.
  if (*c.warning) {
    // Matches a fragment, so the rows can quote the telling part of a message and leave out the
    // rest.
    EXPECT_TRUE(log_.has_warning(c.warning)) << c.declaration << "\n" << log_.text();
    EXPECT_TRUE(log_.has_warning("test.rcss:1:")) << log_.text();
  }
}

// A shorthand is refused whole: padding: 1px -2px leaves all four sides at 0px, not just the bad
// ones. Finite lengths beyond one million either way are clamped, and the bound holds again after
// dp is applied: 900000dp at ratio 6 would be 5400000px and ends as 1e+06px. 1e30 fits a float and
// is clamped, whereas 1e999 overflows and is refused as not a length, like nan and inf. Font
// weights and z-indexes are not adjusted: 1001 and 1.5 are refused.
const BadValueCase kBadValueCases[] = {
    {"width: -10px", 1, "width", "auto", "negative values are not allowed"},
    {"height: -1dp", 1, "height", "auto", "negative"},
    {"min-height: -1px", 1, "min-height", "auto", "negative"},
    {"max-width: -1%", 1, "max-width", "none", "negative"},
    {"padding-left: -2px", 1, "padding-left", "0px", "negative"},
    {"padding: 1px -2px", 1, "padding", "0px 0px 0px 0px", "negative"},
    {"border-width: -1px", 1, "border-width", "0px 0px 0px 0px", "negative"},
    {"border: -1px red", 1, "border-width", "0px 0px 0px 0px", "not a border width or colour"},
    {"font-size: -3px", 1, "font-size", "16px", "negative"},
    {"line-height: -1", 1, "line-height", "normal", "negative"},
    {"flex-grow: -1", 1, "flex-grow", "0", "negative"},
    {"width: NaNdp", 1, "width", "auto", "not a length"},
    {"width: nan", 1, "width", "auto", "not a length"},
    {"width: infpx", 1, "width", "auto", "not a length"},
    {"width: -inf", 1, "width", "auto", "not a length"},
    {"margin: 1e999px", 1, "margin", "0px 0px 0px 0px", "not a length"},
    {"width: 1e30dp", 6, "width", "1e+06px", "clamped to 1e6"},
    {"left: -1e30px", 1, "left", "-1e+06px", "clamped"},
    {"width: 1e30%", 1, "width", "1e+06%", "clamped"},
    {"font-size: 1e30dp", 1, "font-size", "1e+06px", "clamped"},
    {"flex: 1e30 1", 1, "flex-grow", "1e+06", "clamped"},
    // Within the bound as written, beyond it once dp is applied.
    {"width: 900000dp", 6, "width", "1e+06px", ""},
    {"width: 10", 1, "width", "auto", "a length needs a unit"},
    {"width: 10em", 1, "width", "auto", "unit not supported"},
    {"font-size: 50%", 1, "font-size", "16px", "unit not supported"},
    {"border-width: 5%", 1, "border-width", "0px 0px 0px 0px", "unit not supported"},
    {"width: 10px !important", 1, "width", "auto", "!important is not supported"},
    {"color: #12", 1, "color", "#000000ff", "not a colour"},
    {"color: #12345", 1, "color", "#000000ff", "not a colour"},
    {"color: #123456789", 1, "color", "#000000ff", "not a colour"},
    {"color: #123456789abcdef0123", 1, "color", "#000000ff", "not a colour"},
    {"color: #12345g", 1, "color", "#000000ff", "not a colour"},
    {"color: rgb(1, 2)", 1, "color", "#000000ff", "not a colour"},
    {"color: rgba(1, 2, 3)", 1, "color", "#000000ff", "not a colour"},
    {"color: blurple", 1, "color", "#000000ff", "not a colour"},
    {"display: grid", 1, "display", "inline", "not a value of this property"},
    {"font-style: italic", 1, "font-style", "normal", "not a value"},
    {"font-weight: 1001", 1, "font-weight", "400", "not a font weight"},
    {"flex: 1 2 3 4", 1, "flex", "0 1 auto", "expects 1 to 3 values"},
    {"flex: 1 10px 2", 1, "flex", "0 1 auto", "not a flex value"},
    {"margin: 1px 2px 3px 4px 5px", 1, "margin", "0px 0px 0px 0px", "expects 1 to 4 values"},
    {"overflow: hidden auto scroll", 1, "overflow", "visible visible", "expects 1 or 2 values"},
    {"z-index: 1.5", 1, "z-index", "auto", "not an integer"},
    {"margin: inherit 2px", 1, "margin", "0px 0px 0px 0px", "inherit must stand alone"},
    {"width:", 1, "width", "auto", "empty value"},
};

// Uses its own prefix, so these rows can be run apart from the accepted forms with a test filter
// on BadValues.
INSTANTIATE_TEST_SUITE_P(BadValues, BadValueTest, ::testing::ValuesIn(kBadValueCases));

}  // namespace
}  // namespace vantrel::ui::style_test
