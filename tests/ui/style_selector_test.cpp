// Selector reading and matching over small fixture trees, the child and
// descendant chains the matcher must not get wrong, and selectors and
// trees large enough that recursion or backtracking would show.
#include <chrono>

#include "style_support.h"
#include "ui/style/selector.h"
#include "ui/style/sheet.h"
#include "ui/style/style_engine.h"

namespace vantrel::ui::style_test {
namespace {

// The ids of the document's elements that match, in document order.
std::string matching_ids(const Document& document, const style::SelectorList& list) {
  std::string out;
  std::vector<const Element*> stack{&document};
  while (!stack.empty()) {
    const Element* element = stack.back();
    stack.pop_back();
    if (style::matches(list, *element)) out += (out.empty() ? "" : " ") + (element->id().empty() ? "?" : element->id());
    for (auto child = element->children().rbegin(); child != element->children().rend(); ++child)
      stack.push_back(child->get());
  }
  return out;
}

struct MatchCase {
  const char* selector;
  const char* ids;  // matched elements in document order
};

std::ostream& operator<<(std::ostream& out, const MatchCase& c) { return out << c.selector; }

// A piece of the HUD editor's page, with the row hovered and the pause
// button focused by keyboard.
constexpr const char* kEditorTree =
    "<div id='boxes'><div id='hud-1' class='box hud left'><span id='tag' class='tag'>L</span></div>"
    "<div id='piece-1' class='box piece'></div></div>"
    "<div id='panel' class='listmode'><h1 id='title'>HUD editor</h1>"
    "<div id='list'><div id='row-0' class='row'><span id='sw' class='sw left'></span>"
    "<span id='lbl' class='lbl'>x</span></div></div>"
    "<div id='buttons' class='buttons'><button id='centerall'>C</button><button id='pause'>P</button></div></div>";

class EditorTreeTest : public StyleTest, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(EditorTreeTest, MatchesTheElementsItNames) {
  auto document = make_document(kEditorTree, {});
  by_id(*document, "row-0").set_pseudo_state(true, false, false, false);
  by_id(*document, "pause").set_pseudo_state(false, true, true, true);
  by_id(*document, "centerall").set_pseudo_state(false, true, false, false);
  const auto list = style::parse_selector_list(GetParam().selector);
  ASSERT_TRUE(list) << log_.text();
  EXPECT_EQ(matching_ids(*document, *list), GetParam().ids);
}

const MatchCase kEditorCases[] = {
    {"div", "boxes hud-1 piece-1 panel list row-0 buttons"},
    {"body", "?"},
    {"BUTTON", "centerall pause"},
    {"#panel", "panel"},
    {".box", "hud-1 piece-1"},
    {".box.hud.left", "hud-1"},
    {".box.hud.right", ""},
    {"#panel.listmode", "panel"},
    {"div#panel.listmode", "panel"},
    {"span#panel", ""},
    {"#panel.missing", ""},
    {"#panel span", "sw lbl"},
    {"#panel > span", ""},
    {"#list > .row > .lbl", "lbl"},
    {"#panel > #list .lbl", "lbl"},
    {"body #boxes .tag", "tag"},
    {"body > div", "boxes panel"},
    {".box.hud.left .tag", "tag"},
    {"#panel.listmode #centerall", "centerall"},
    {".row:hover", "row-0"},
    {".row:hover .lbl", "lbl"},
    {"span:hover", ""},
    {"button:focus", "centerall pause"},
    {"button:focus-visible", "pause"},
    {"button:active", "pause"},
    {"button:focus:focus-visible:active", "pause"},
    {"h1, #tag", "tag title"},
    {"#tag, h1, #tag", "tag title"},
    {"*", "? boxes hud-1 tag piece-1 panel title list row-0 sw lbl buttons centerall pause"},
    {"#panel *", "title list row-0 sw lbl buttons centerall pause"},
    {"* > .lbl", "lbl"},
};

INSTANTIATE_TEST_SUITE_P(Selectors, EditorTreeTest, ::testing::ValuesIn(kEditorCases));

// A chain where the nearest `b` above `c` has the wrong parent: a matcher
// that takes the nearest ancestor for a whole `a > b` segment without
// trying farther ones fails here.
constexpr const char* kChainTree =
    "<a id='a1'><b id='b1'><x id='x1'><b id='b2'><c id='c1'></c></b></x><c id='c2'></c></b></a>";

class ChainTest : public StyleTest, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(ChainTest, CombinatorChainsMatchAsCssDefinesThem) {
  auto document = make_document(kChainTree, {});
  const auto list = style::parse_selector_list(GetParam().selector);
  ASSERT_TRUE(list) << log_.text();
  EXPECT_EQ(matching_ids(*document, *list), GetParam().ids);
}

const MatchCase kChainCases[] = {
    {"a > b c", "c1 c2"},
    {"a > b > c", "c2"},
    {"x > b > c", "c1"},
    {"a b > c", "c1 c2"},
    {"a > b x > b > c", "c1"},
    {"a > b > x > b > c", "c1"},
    {"a > b b > c", "c1"},
    {"b b c", "c1"},
    {"b b b c", ""},
    {"a > x c", ""},
    {"b > x b", "b2"},
    {"a b", "b1 b2"},
    {"a > b", "b1"},
    {"body > a > b > c", "c2"},
    {"body a b x b c", "c1"},
    {"x b c", "c1"},
    {"x > c", ""},
    {"a > b > x c", "c1"},
};

INSTANTIATE_TEST_SUITE_P(Chains, ChainTest, ::testing::ValuesIn(kChainCases));

struct InvalidCase {
  const char* selector;
  const char* reason;
};

std::ostream& operator<<(std::ostream& out, const InvalidCase& c) { return out << c.selector; }

class InvalidSelectorTest : public StyleTest, public ::testing::WithParamInterface<InvalidCase> {};

TEST_P(InvalidSelectorTest, IsRefusedWithAWarning) {
  EXPECT_FALSE(style::parse_selector_list(GetParam().selector));
  EXPECT_TRUE(log_.has_warning(GetParam().reason)) << log_.text();
}

const InvalidCase kInvalidCases[] = {
    {"input[type=text]", "attribute selectors"},
    {"a + b", "sibling combinators"},
    {"a ~ b", "sibling combinators"},
    {"li:nth-child(2)", "':nth-child' is not supported"},
    {":checked", "':checked' is not supported"},
    {"p::before", "pseudo-elements"},
    {"a >", "empty selector"},
    {"> a", "unexpected character"},
    {"a > > b", "unexpected character"},
    {"a,,b", "empty selector"},
    {"a,", "empty selector"},
    {"", "empty selector"},
    {"#", "an id needs a name"},
    {".", "a class needs a name"},
    {"#a#b", "two ids"},
    {"a\\b", "unexpected character"},
    {".box .ok, .box.bad[x]", "attribute selectors"},
};

INSTANTIATE_TEST_SUITE_P(Invalid, InvalidSelectorTest, ::testing::ValuesIn(kInvalidCases));

struct SpecificityCase {
  const char* selector;
  style::Specificity specificity;
};

TEST(SelectorSpecificity, CountsIdsClassesAndTypesAsCss) {
  const SpecificityCase cases[] = {
      {"*", {0, 0, 0}},
      {"div", {0, 0, 1}},
      {".a", {0, 1, 0}},
      {"#x", {1, 0, 0}},
      {"div.a:hover", {0, 2, 1}},
      {"#panel.listmode #centerall", {2, 1, 0}},
      {"select selectbox option:hover", {0, 1, 3}},
      {".box.piece", {0, 2, 0}},
      {"* > * .a", {0, 1, 0}},
      {"#a:focus:focus-visible", {1, 2, 0}},
  };
  for (const SpecificityCase& c : cases) {
    const auto list = style::parse_selector_list(c.selector);
    ASSERT_TRUE(list) << c.selector;
    EXPECT_EQ(list->selectors().front().specificity, c.specificity) << c.selector;
  }
}

// A chain of `depth` divs under the document, the deepest with id "leaf".
std::unique_ptr<Document> deep_chain(int depth) {
  auto document = std::make_unique<Document>(nullptr, "deep.rml");
  Element* parent = document.get();
  for (int i = 0; i < depth; ++i) {
    auto child = std::make_unique<Element>("div");
    if (i == 0) child->set_attribute("id", "root");
    if (i == depth - 1) child->set_attribute("id", "leaf");
    parent = parent->append_child(std::move(child));
  }
  return document;
}

std::string repeat(std::string_view part, std::string_view joint, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out.append(i ? joint : "").append(part);
  return out;
}

TEST_F(StyleTest, SelectorsOfTenThousandPartsParseAndMatchInBoundedTime) {
  auto document = deep_chain(100'000);
  const Element& leaf = by_id(*document, "leaf");
  struct Case {
    std::string selector;
    bool matches;
  };
  const Case cases[] = {
      {repeat("div", " ", 10'000), true},
      {repeat("div", " > ", 10'000), true},
      {"#root " + repeat("div", " ", 9'999), true},
      // The failing part sits at the far left, so every other part matches
      // first: the search above it runs to the root once, not per part.
      {".missing " + repeat("div", " ", 9'999), false},
      {".missing > " + repeat("div", " > ", 9'999), false},
      {repeat("div > div", " ", 5'000), true},
      {repeat(".a.b.c", " ", 10'000), false},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    const auto list = style::parse_selector_list(c.selector);
    ASSERT_TRUE(list) << log_.text();
    EXPECT_EQ(style::matches(*list, leaf), c.matches) << c.selector.substr(0, 40);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 5.0) << c.selector.substr(0, 40);
  }
}

// One matcher's remembered answers, shared across every element of a tree
// with long ancestor paths, must agree with a fresh match of each element.
TEST_F(StyleTest, RememberedAnswersAgreeWithFreshMatches) {
  auto document = std::make_unique<Document>(nullptr, "comb.rml");
  // A spine 300 deep whose levels carry classes in a pattern, with a
  // short branch of two at every level.
  std::vector<Element*> all;
  Element* spine = document.get();
  for (int level = 0; level < 300; ++level) {
    auto next = std::make_unique<Element>(level % 3 ? "div" : "p");
    if (level % 7 == 0) next->set_class("a", true);
    if (level % 11 == 0) next->set_class("b", true);
    if (level == 150) next->set_attribute("id", "mid");
    spine = spine->append_child(std::move(next));
    Element* branch = spine->append_child(std::make_unique<Element>("span"));
    if (level % 5 == 0) branch->set_class("a", true);
    Element* leaf = branch->append_child(std::make_unique<Element>(level % 2 ? "div" : "span"));
    all.insert(all.end(), {spine, branch, leaf});
  }
  const char* selectors[] = {
      "body div", ".a div", ".a > div", ".b .a span", "#mid div", "#mid > span > span", ".a > .b div",
      "p > div > div span", ".b > span > span", "p .a > span", "#mid .b .a p > span", ".zzz div", "body > p span",
      "div .a span.a > span", ".a .a .a .a .a .a .a .a .a .a .a .a .a .a .a .a .a .a .a .a span",
  };
  for (const char* text : selectors) {
    const auto list = style::parse_selector_list(text);
    ASSERT_TRUE(list) << text;
    style::SelectorMatcher shared;
    size_t matched = 0;
    for (const Element* element : all) {
      const bool fresh = style::matches(*list, *element);
      EXPECT_EQ(shared.matches(*list, *element), fresh) << text;
      matched += fresh;
    }
    // Every selector but the one naming no class in the tree finds some.
    EXPECT_EQ(matched == 0, std::string_view(text) == ".zzz div") << text;
  }
}

// Each element of a deep chain tested against descendant selectors: the
// remembered answers keep this linear (quadratic, it takes minutes under
// the sanitizers).
TEST_F(StyleTest, DescendantSelectorsOverADeepChainStyleInLinearTime) {
  auto document = deep_chain(100'000);
  document->add_style_sheet(style::parse_style_sheet(
      "body div { color: #102030 } .missing div { width: 1px } div > div .missing div { height: 1px }", "deep"));
  const auto start = std::chrono::steady_clock::now();
  style::update_styles(*document, 1);
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 10.0);
  const Element& leaf = by_id(*document, "leaf");
  EXPECT_EQ(leaf.computed().color, (Colour{0x10, 0x20, 0x30, 255}));
  EXPECT_TRUE(leaf.computed().width.is_auto());
  EXPECT_TRUE(leaf.computed().height.is_auto());
}

}  // namespace
}  // namespace vantrel::ui::style_test
