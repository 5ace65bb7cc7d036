// The cascade: specificity and source order across sheets, the inline
// style and local properties above them, inheritance, restyle of what a
// change reaches, and trees too deep for recursion.
#include <fstream>
#include <sstream>

#include "style_support.h"
#include "ui/style/style_engine.h"

namespace vantrel::ui::style_test {
namespace {

// Reads the whole sheet into one string. KORVO_TEST_DATA must name the test data folder, because
// std::string cannot be built from the null pointer getenv returns for an unset variable. A file
// that does not open gives an empty string with no error here.
std::string hud_sheet() {
  std::ifstream in(std::string(std::getenv("KORVO_TEST_DATA")) + "/data/rcss/hud_cases.rcss");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The panel and the boxes are sibling subtrees, which lets the restyle test change one and check
// that the other is left alone. The class is pasted in unescaped, so it must not hold a single
// quote. Tests look elements up by these ids, so renaming one breaks the case tables.
std::string hud_page(std::string_view panel_class) {
  return "<div id='boxes'><div id='hud-1' class='box hud left'><span id='tag' class='tag'>L</span></div>"
         "<div id='piece-1' class='box piece'></div><div id='hlbox' class='box hlbox'></div></div>"
         "<div id='panel' class='" + std::string(panel_class) + "'><h1 id='title'>HUD editor</h1>"
         "<p id='help' class='help-click'>help</p>"
         "<div id='list'><div id='row-0' class='row'><span id='lbl' class='lbl'>x</span></div></div>"
         "<div id='buttons' class='buttons'><button id='centerall'>C</button><button id='pause'>P</button></div>"
         "</div>";
}

// One lookup: the page is built with panel_class on the panel, then the named property of element
// #id is compared as text in the form describe writes, such as four widths for border-width.
struct CascadeCase {
  const char* panel_class;
  const char* id;
  const char* property;
  const char* expected;
};

// GoogleTest finds this by argument lookup and prints it for a failing parameter, so it must stay
// in the struct's namespace.
std::ostream& operator<<(std::ostream& out, const CascadeCase& c) { return out << c.panel_class << " #" << c.id << " " << c.property; }

class HudCascadeTest : public StyleTest, public ::testing::WithParamInterface<CascadeCase> {};

TEST_P(HudCascadeTest, TheMoreSpecificRuleWins) {
  const CascadeCase& c = GetParam();
  auto document = make_document(hud_page(c.panel_class), {hud_sheet()});
  EXPECT_EQ(describe(by_id(*document, c.id).computed(), c.property), c.expected) << c.id << " " << c.property;
  // The sheet must also read without a single warning, so a rule the parser starts to refuse fails
  // here even when no listed value depends on it.
  EXPECT_TRUE(log_.warnings.empty()) << log_.text();
}

// Rows that differ only in the panel class show a single class switching values below it:
// #centerall goes from none to inline-block, and the panel's own width from 420px to 470px.
// Lengths are for ratio 1, so the tag's -17px becomes -102px when the restyle test moves to ratio
// 6.
const CascadeCase kHudCases[] = {
    {"", "centerall", "display", "none"},
    {"listmode", "centerall", "display", "inline-block"},
    {"", "pause", "display", "inline-block"},
    {"", "list", "display", "none"},
    {"listmode", "list", "display", "block"},
    {"", "help", "display", "block"},
    {"listmode", "help", "display", "none"},
    {"", "hud-1", "border-width", "2px 2px 2px 2px"},
    {"", "piece-1", "border-width", "1px 1px 1px 1px"},
    {"", "piece-1", "border-color", "#c8c8c870 #c8c8c870 #c8c8c870 #c8c8c870"},
    {"", "hlbox", "border-width", "3px 3px 3px 3px"},
    {"", "hlbox", "display", "none"},
    {"", "panel", "width", "420px"},
    {"listmode", "panel", "width", "470px"},
    {"", "tag", "color", "#4aa3ffff"},
    {"", "tag", "top", "-17px"},
    {"", "title", "font-size", "18px"},
    {"", "title", "color", "#e8ecf4ff"},
    {"", "lbl", "flex", "0 0 280px"},
    {"", "lbl", "cursor", "auto"},
    {"", "title", "cursor", "move"},
    {"", "pause", "padding", "4px 14px 4px 14px"},
};

INSTANTIATE_TEST_SUITE_P(HudEditor, HudCascadeTest, ::testing::ValuesIn(kHudCases));

// The sheets are added in vector order, and that order decides between rules of equal specificity.
struct OrderCase {
  const char* name;
  std::vector<std::string> sheets;
  const char* expected;  // the colour of #t (class "a b")
};

TEST_F(StyleTest, SourceOrderBreaksTiesAcrossSheetsButNotSpecificity) {
  // Specificity is compared first, as ids, classes, types. In type_adds_to_class, div.a is (0,1,1)
  // and beats the later .b at (0,1,0). In id_beats_classes, .a.b.x does not match at all, since
  // the element has no class x, and #t at (1,0,0) beats div.a.b at (0,2,1). Swapping the two rules
  // in order_not_class_order shows that the order of names in the class attribute has no say.
  const OrderCase cases[] = {
      {"later_rule_wins", {".a { color: #111 } .b { color: #222 }"}, "#222222ff"},
      {"order_not_class_order", {".b { color: #222 } .a { color: #111 }"}, "#111111ff"},
      {"later_sheet_wins", {".b { color: #222 }", ".a { color: #111 }"}, "#111111ff"},
      {"specificity_beats_later_sheet", {".a.b { color: #222 }", ".a { color: #111 }"}, "#222222ff"},
      {"id_beats_classes", {"#t { color: #333 } .a.b.x { color: #111 } div.a.b { color: #222 }"}, "#333333ff"},
      {"type_adds_to_class", {"div.a { color: #222 } .b { color: #111 }"}, "#222222ff"},
      {"list_entries_have_their_own_specificity", {"#t, .zzz { color: #333 } .a.b { color: #111 }"}, "#333333ff"},
      {"later_declaration_in_a_rule", {".a { color: #111; color: #222 }"}, "#222222ff"},
      {"universal_is_lowest", {".a { color: #111 } * { color: #222 }"}, "#111111ff"},
  };
  for (const OrderCase& c : cases) {
    auto document = std::make_unique<Document>(nullptr, "order.rml");
    auto element = std::make_unique<Element>("div");
    element->set_attribute("id", "t");
    element->set_attribute("class", "a b");
    // Ownership moves into the document here and the local pointer becomes null, so the test goes
    // on through the returned pointer.
    Element* t = document->append_child(std::move(element));
    for (const std::string& sheet : c.sheets) document->add_style_sheet(style::parse_style_sheet(sheet, "o.rcss"));
    style::update_styles(*document, 1);
    EXPECT_EQ(describe(t->computed(), "color"), c.expected) << c.name;
  }
}

TEST_F(StyleTest, InlineStyleIsAboveSheetsAndLocalPropertiesAboveBoth) {
  // The sheet and the inline style overlap on width and height, while top comes from the sheet
  // alone and left from the attribute alone. Each layer can then be seen both winning and showing
  // through.
  auto document = make_document("<div id='t' style='width: 20px; height: 5px; left: 1px'></div>",
                                {"#t { width: 10px; height: 1px; top: 3px }"});
  Element& t = by_id(*document, "t");
  EXPECT_EQ(describe(t.computed(), "width"), "20px");
  EXPECT_EQ(describe(t.computed(), "top"), "3px");
  ASSERT_TRUE(t.set_property("width", "30px"));
  ASSERT_TRUE(t.set_property("top", "12dp"));
  // At ratio 6 the local 12dp becomes 72px, while px values such as the local 30px and the inline
  // 5px do not scale.
  style::update_styles(*document, 6);
  EXPECT_EQ(describe(t.computed(), "width"), "30px");
  EXPECT_EQ(describe(t.computed(), "top"), "72px");
  EXPECT_EQ(describe(t.computed(), "height"), "5px");
  t.remove_property("width");
  // The new attribute replaces the old inline declarations as a whole. With the local width gone
  // too, width and height fall back to the sheet's 10px and 1px, and only left still comes from
  // the attribute.
  t.set_attribute("style", "left: 2px");
  style::update_styles(*document, 6);
  EXPECT_EQ(describe(t.computed(), "width"), "10px");
  EXPECT_EQ(describe(t.computed(), "height"), "1px");
  EXPECT_EQ(describe(t.computed(), "left"), "2px");
  // The values the page code sets, and one it must not get.
  for (const char* value : {"auto", "none", "block", "12dp", "100px"}) {
    // none and block are display keywords; the other values are tried on left. The string_view
    // wrappers make == compare characters rather than pointers.
    const char* name = std::string_view(value) == "none" || std::string_view(value) == "block" ? "display" : "left";
    EXPECT_TRUE(t.set_property(name, value)) << value;
  }
  // A known property with an unreadable value and an unknown property both return false, and each
  // leaves its own warning.
  EXPECT_FALSE(t.set_property("left", "sideways"));
  EXPECT_FALSE(t.set_property("colour", "red"));
  EXPECT_TRUE(log_.has_warning("'left: sideways' skipped")) << log_.text();
  EXPECT_TRUE(log_.has_warning("unknown property 'colour'")) << log_.text();
}

// parent and child are declaration lists pasted into the rules for #p and #c. An empty child gives
// an empty rule, which must not warn either.
struct InheritCase {
  const char* parent;
  const char* child;
  const char* property;
  const char* expected;  // on the child
};

TEST_F(StyleTest, OnlyTheTextPropertiesInheritAndInheritTakesAny) {
  // The rows up to cursor inherit without being asked. The next group shows the child keeping
  // initial values, and the rows after it use the inherit keyword. An inherited 50% stays a
  // percentage, and a line-height of 1.25 stays a bare number. A border with no colour of its own
  // takes the element's text colour, as the last row shows.
  const InheritCase cases[] = {
      {"color: #123456", "", "color", "#123456ff"},
      {"font-family: promptfont", "", "font-family", "promptfont"},
      {"font-size: 15dp", "", "font-size", "90px"},
      {"font-weight: bold", "", "font-weight", "700"},
      {"line-height: 19dp", "", "line-height", "114px"},
      {"line-height: 1.25", "", "line-height", "1.25"},
      {"white-space: pre-wrap", "", "white-space", "pre-wrap"},
      {"text-align: center", "", "text-align", "center"},
      {"pointer-events: none", "", "pointer-events", "none"},
      {"cursor: move", "", "cursor", "move"},
      {"width: 50px", "", "width", "auto"},
      {"display: block", "", "display", "inline"},
      {"background-color: #fff", "", "background-color", "#00000000"},
      {"focus: auto; tab-index: auto", "", "focus", "none"},
      {"focus: auto; tab-index: auto", "", "tab-index", "none"},
      {"border-width: 2px", "", "border-width", "0px 0px 0px 0px"},
      {"overflow: hidden", "", "overflow", "visible visible"},
      {"margin: 4px", "", "margin", "0px 0px 0px 0px"},
      {"width: 50px", "width: inherit", "width", "50px"},
      {"width: 50%", "width: inherit", "width", "50%"},
      {"display: flex", "display: inherit", "display", "flex"},
      {"border: 2px #f00", "border: inherit", "border-color", "#ff0000ff #ff0000ff #ff0000ff #ff0000ff"},
      {"margin: 1px 2px", "margin: inherit", "margin", "1px 2px 1px 2px"},
      {"flex: 0 0 10dp", "flex: inherit", "flex", "0 0 60px"},
      {"z-index: 3", "z-index: inherit", "z-index", "3"},
      {"color: #123456", "color: inherit", "color", "#123456ff"},
      {"color: #123456", "color: currentcolor", "color", "#123456ff"},
      {"color: #123456", "color: #fff; font-size: inherit", "font-size", "16px"},
      {"color: #123456", "border-width: 1px", "border-color", "#123456ff #123456ff #123456ff #123456ff"},
  };
  for (const InheritCase& c : cases) {
    // The last argument is the ratio, so 15dp reads back as 90px and 19dp as 114px, while the
    // initial font size stays 16px.
    auto document = make_document("<div id='p'><div id='c'></div></div>",
                                  {std::string("#p { ") + c.parent + " } #c { " + c.child + " }"}, 6);
    EXPECT_EQ(describe(by_id(*document, "c").computed(), c.property), c.expected)
        << c.parent << " / " << c.child;
  }
  EXPECT_TRUE(log_.warnings.empty()) << log_.text();
}

// No rule can name the text node, so it shows plain inheritance: the colour comes through, while
// width and display stay at their initial values although the parent sets both.
TEST_F(StyleTest, TextNodesTakeTheirParentsInheritedValues) {
  auto document = make_document("<p id='p'>words</p>", {"#p { color: #abcdef; width: 10px; display: block }"});
  const Element& p = by_id(*document, "p");
  // These checks are ASSERTs because the lines after them read the first child as a text node.
  ASSERT_EQ(p.child_count(), 1u);
  const Element& text = *p.child(0);
  ASSERT_TRUE(text.is_text());
  EXPECT_EQ(describe(text.computed(), "color"), "#abcdefff");
  EXPECT_EQ(describe(text.computed(), "width"), "auto");
  EXPECT_EQ(describe(text.computed(), "display"), "inline");
}

// A marker no rule sets: an element whose marker survives update_styles was
// not styled again.
constexpr int kMarker = 4242;
// Writes straight into the computed values without marking the element for restyle; the checks on
// untouched elements depend on that.
void mark(Element& element) { element.mutable_computed().z_index = kMarker; }
bool restyled(const Element& element) { return element.computed().z_index != kMarker; }

TEST_F(StyleTest, RestyleReachesTheChangedSubtreeOnly) {
  auto document = make_document(hud_page(""), {hud_sheet()});
  Element& panel = by_id(*document, "panel");
  for (const char* id : {"panel", "list", "lbl", "centerall", "boxes", "hud-1", "tag", "piece-1"})
    mark(by_id(*document, id));

  // Selectors such as #panel.listmode #centerall depend on an ancestor's class, so the change has
  // to reach every marked element under the panel, including #lbl, whose own classes did not
  // change.
  panel.set_class("listmode", true);
  style::update_styles(*document, 1);
  EXPECT_EQ(describe(by_id(*document, "list").computed(), "display"), "block");
  EXPECT_EQ(describe(by_id(*document, "centerall").computed(), "display"), "inline-block");
  for (const char* id : {"panel", "list", "lbl", "centerall"}) EXPECT_TRUE(restyled(by_id(*document, id))) << id;
  for (const char* id : {"boxes", "hud-1", "tag", "piece-1"}) EXPECT_FALSE(restyled(by_id(*document, id))) << id;
  // Both flags must be clear after the pass, also on the panel that was changed; a flag left set
  // would bring the element into the next pass.
  for (const char* id : {"panel", "boxes", "hud-1"}) {
    EXPECT_FALSE(by_id(*document, id).style_dirty()) << id;
    EXPECT_FALSE(by_id(*document, id).descendant_style_dirty()) << id;
  }

  // Hover on one outline: it and its tag, nothing else.
  for (const char* id : {"panel", "boxes", "hud-1", "tag", "piece-1"}) mark(by_id(*document, id));
  // The first argument is the hover state. The parent #boxes keeps its marker below, so a change
  // in a child does not restyle its ancestors or siblings.
  by_id(*document, "piece-1").set_pseudo_state(true, false, false, false);
  style::update_styles(*document, 1);
  EXPECT_EQ(describe(by_id(*document, "piece-1").computed(), "background-color"), "#ffffff20");
  EXPECT_EQ(describe(by_id(*document, "piece-1").computed(), "border-color"),
            "#ffffffd0 #ffffffd0 #ffffffd0 #ffffffd0");
  EXPECT_TRUE(restyled(by_id(*document, "piece-1")));
  for (const char* id : {"panel", "boxes", "hud-1", "tag"}) EXPECT_FALSE(restyled(by_id(*document, id))) << id;

  // A new ratio restyles everything.
  style::update_styles(*document, 6, true);
  EXPECT_TRUE(restyled(by_id(*document, "tag")));
  EXPECT_EQ(describe(by_id(*document, "tag").computed(), "top"), "-102px");
  // The panel still has listmode from the first step, so its width is 470 times 6.
  EXPECT_EQ(describe(by_id(*document, "panel").computed(), "width"), "2820px");
}

TEST_F(StyleTest, ABadRatioStylesAsRatioOne) {
  auto document = make_document("<div id='t'></div>", {"#t { width: 10dp }"});
  for (float ratio : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    // Nothing in the tree changes between passes, so the third argument forces a full restyle;
    // without it the 10px from an earlier pass could remain and the check would prove nothing.
    style::update_styles(*document, ratio, true);
    EXPECT_EQ(describe(by_id(*document, "t").computed(), "width"), "10px") << ratio;
  }
}

TEST_F(StyleTest, DeepTreesStyleWithoutRecursion) {
  // A walk that used one stack frame per level would need 100,000 frames and could exhaust the
  // stack. The document owns the whole chain, so building and freeing it meet the same depth.
  constexpr int kDepth = 100'000;
  auto document = std::make_unique<Document>(nullptr, "deep.rml");
  Element* parent = document.get();
  for (int i = 0; i < kDepth; ++i) {
    // Even levels are div and odd ones span. The last index, 99,999, is odd, so the leaf is a span
    // under a div, as the rule div > span.leaf needs.
    auto child = std::make_unique<Element>(i % 2 ? "span" : "div");
    if (i == 0) child->set_attribute("id", "root");
    if (i == kDepth - 1) child->set_attribute("class", "leaf");
    parent = parent->append_child(std::move(child));
  }
  document->add_style_sheet(style::parse_style_sheet(
      "#root { color: #010203; font-size: 10dp } #root .leaf { width: 5px } div > span.leaf { height: 2px }", "deep"));
  style::update_styles(*document, 2);
  // After the loop, parent is the leaf. Its colour and font size have come down from #root through
  // every level, with 10dp turned into 20px by ratio 2.
  EXPECT_EQ(describe(parent->computed(), "color"), "#010203ff");
  EXPECT_EQ(describe(parent->computed(), "font-size"), "20px");
  EXPECT_EQ(describe(parent->computed(), "width"), "5px");
  EXPECT_EQ(describe(parent->computed(), "height"), "2px");
  parent->set_class("leaf", false);
  style::update_styles(*document, 2);
  EXPECT_EQ(describe(parent->computed(), "width"), "auto");
}

}  // namespace
}  // namespace vantrel::ui::style_test
