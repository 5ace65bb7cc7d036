// The lenient RML parser: malformed forms give a defined tree and a
// warning, text is decoded, and huge or hostile input stays bounded.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <string>

#include "dom_support.h"
#include "ui/context.h"
#include "ui/dom/document.h"
#include "ui/dom/tree_walk.h"
#include "ui/rml/parser.h"

namespace vantrel::ui::test {
namespace {

using namespace std::string_literals;

// Feeds RML strings to rml::parse and judges two results: the tree, written by children_text as a
// short string, and the repairs, read from the warnings the recording system keeps. LayerTest
// installs that system and starts the layer before a test, then shuts it down afterwards. The
// table tests take one malformed form or byte sequence a row and clear the log between rows. The
// later tests build very large inputs and check limits on depth, attributes, nodes, log size and
// memory.
class DomParserTest : public LayerTest {
 protected:
  // The tree lives only until this expression ends, which is long enough because the text is
  // copied out of it. The root itself is not written.
  std::string parse_text(std::string_view rml) { return children_text(*rml::parse(rml, "case.rml")); }
};

struct TreeCase {
  const char* rml;
  // Id and classes appear as # and . while other attributes stand in brackets. An empty value is
  // left out, so act="" and a bare attribute look alike.
  const char* tree;
  const char* warning;  // part of the warning logged; "" when none may be
};

// Rows without a warning are accepted forms; the others are repairs. In "<div><span>a</div>b" the
// end tag matches the div above the open span, so the span is closed with a warning and "b"
// becomes the div's sibling. A stray "</span>" is dropped without splitting the text around it, so
// "a" and "b" join as "ab".
const TreeCase tree_cases[] = {
    {R"(<div id="a" class="x y" act="go">hi</div>)", R"(div#a.x.y[act=go]("hi"))", ""},
    {R"(<DIV ID="a" Class="X">t</Div>)", R"(div#a.X("t"))", ""},
    {R"(<option selected value="1">x</option>)", R"(option[selected][value=1]("x"))", ""},
    {R"(<div act=""></div>)", R"(div[act])", ""},
    {R"(<div act='say "hi"'></div>)", R"(div[act=say "hi"])", ""},
    {R"(<div/><span />x<img src="a.png"/>)", R"(div span "x" img[src=a.png])", ""},
    {R"(<foo-bar x="1">t</foo-bar>)", R"(foo-bar[x=1]("t"))", ""},
    {"a<!-- <div> -->b", R"("ab")", ""},
    {"<?xml version=\"1.0\"?><!DOCTYPE rml><rml/>", "rml", ""},
    {"<![CDATA[<b>&amp;]]>", R"("<b>&amp;")", ""},
    {"<div> <p/>\n  two  blanks </div>", R"(div(" " p "\n  two  blanks "))", ""},
    {R"(<style>a > b { content: "</div>"; }</style>)", R"(style("a > b { content: \"</div>\"; }"))", ""},
    {R"(<div act="mod:A&amp;B">&lt;&#160;&#x2014;&gt;</div>)", "div[act=mod:A&B](\"<\u00a0\u2014>\")", ""},
    {"<div><span>a", R"(div(span("a")))", "element closed at its parent's end (span)"},
    {"<div><span>a</div>b", R"(div(span("a")) "b")", "element closed at its parent's end (span)"},
    {"<a><b><c></a>x", R"(a(b(c)) "x")", "element closed at its parent's end (c)"},
    {"<rml><head><title>t<body>b</body></rml>", R"(rml(head(title("t")) body("b")))",
     "element closed at its parent's end (title)"},
    {"<div>a</span>b</div>", R"(div("ab"))", "end tag without an open element dropped (span)"},
    {"a < b <3 c<", R"("a < b <3 c<")", "'<' that starts no tag kept as text"},
    {"x</ y>", R"("x</ y>")", "'<' that starts no tag kept as text"},
    {"<1div>", R"("<1div>")", "'<' that starts no tag kept as text"},
    {"<div act=go>x</div>", R"(div[act=go]("x"))", "attribute value without quotes"},
    {R"(<div act="go>x</div>)", R"(div[act=go]("x"))", "without its closing quote"},
    {R"(<div = a="1">t</div>)", R"(div[a=1]("t"))", "unexpected character in a tag"},
    {R"(<div a="1"<span>t</span></div>)", R"(div[a=1](span("t")))", "tag without its closing '>' (div)"},
    {R"(<div a="1" a="2"/>)", R"(div[a=1])", "repeated attribute ignored (a)"},
    {"<br>x<br/>", R"(br "x" br)", "element that is always empty written without '/>' (br)"},
    {"</div x>t", R"("t")", "unexpected text in an end tag"},
    {"a<!-- b", R"("a")", "comment without its closing"},
    {"<style>p { color: red; }", R"(style("p { color: red; }"))", "<style> without its closing tag"},
    {"<p>a &bogus; & b &#xZZ; &#;</p>", R"(p("a &bogus; & b &#xZZ; &#;"))", "'&' that starts no character reference"},
    {"<p>&#0;&#xD800;&#x110000;&#99999999999;</p>", "p(\"\uFFFD\uFFFD\uFFFD\uFFFD\")", "invalid code point"},
    {"<p title=\"a&lt;b &nope;\"/>", "p[title=a<b &nope;]", "'&' that starts no character reference"},
};

TEST_F(DomParserTest, MalformedFormsGiveADefinedTreeAndAWarning) {
  for (const TreeCase& c : tree_cases) {
    SCOPED_TRACE(c.rml);
    // Without this, a warning from an earlier row could satisfy this one.
    system.clear();
    EXPECT_EQ(parse_text(c.rml), c.tree);
    if (*c.warning != 0) {
      EXPECT_TRUE(system.logged(c.warning)) << system.all();
      EXPECT_TRUE(system.logged("case.rml:1:")) << system.all();
    } else {
      EXPECT_FALSE(system.any_at_most(LogType::warning)) << system.all();
    }
  }
}

struct Utf8Case {
  const char* name;
  std::string_view bytes;
  const char* text;
};

// A sequence cut short gives one U+FFFD for its valid start, as E2 82 does, while bytes that can
// never form a character give one each, as E0 80 AF gives three. Some literals are split because a
// hex escape takes in every hex digit that follows: "\xAF" directly before "b" would read as one
// longer escape.
const Utf8Case utf8_cases[] = {
    {"valid two, three and four bytes", "\xC3\xA9\xE2\x80\x94\xF0\x9F\x98\x80", "\u00E9\u2014\U0001F600"},
    {"overlong two bytes", "a\xC0\xAF" "b", "a\uFFFD\uFFFDb"},
    {"overlong three bytes", "\xE0\x80\xAF", "\uFFFD\uFFFD\uFFFD"},
    {"surrogate", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
    {"above U+10FFFF", "\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"truncated at the end", "x\xE2\x82", "x\uFFFD"},
    {"truncated before ASCII", "\xE2\x82" "A", "\uFFFDA"},
    {"stray continuation", "\x80\xBF", "\uFFFD\uFFFD"},
    {"five-byte form", "\xF8\x88\x80\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"invalid lead", "\xFF" "z", "\uFFFDz"},
};

TEST_F(DomParserTest, InvalidUtf8BecomesReplacementCharacters) {
  for (const Utf8Case& c : utf8_cases) {
    SCOPED_TRACE(c.name);
    system.clear();
    // In text and in attribute values alike.
    std::string rml = "<p act=\"" + std::string(c.bytes) + "\">" + std::string(c.bytes) + "</p>";
    auto root = rml::parse(rml, "case.rml");
    // Stops here on failure, since the next line uses the child.
    ASSERT_EQ(root->child_count(), 1u);
    Element* p = root->child(0);
    EXPECT_EQ(p->attribute("act"), c.text);
    ASSERT_EQ(p->child_count(), 1u);
    EXPECT_EQ(p->child(0)->text(), c.text);
    // The expected text decides whether a warning is due, so a row must not contain a well-formed
    // U+FFFD in its input.
    bool valid = std::string_view(c.text).find("\uFFFD") == std::string_view::npos;
    EXPECT_EQ(system.logged("invalid UTF-8 replaced by U+FFFD"), !valid) << system.all();
  }
}

TEST_F(DomParserTest, NulBytesBecomeReplacementCharacters) {
  // The s suffix keeps the full length; a plain literal would end at the first NUL. "1\0" and "2"
  // are separate because \02 would be a single octal escape. The NUL after the end tag becomes a
  // text node of its own.
  std::string rml = "<p a=\"x\0y\">1\0" "2</p>\0"s;
  auto root = rml::parse(rml, "nul.rml");
  EXPECT_EQ(children_text(*root), "p[a=x\uFFFDy](\"1\uFFFD2\") \"\uFFFD\"");
  EXPECT_TRUE(system.logged("NUL byte replaced by U+FFFD")) << system.all();
}

// Counts text nodes too but not the root. Returning true lets the walk go on into the children.
size_t count_nodes(const Element& root) {
  size_t nodes = 0;
  for_each_descendant(root, [&](Element&) {
    ++nodes;
    return true;
  });
  return nodes;
}

TEST_F(DomParserTest, RepeatedRepairsLogOneLineAndACount) {
  std::string rml;
  for (int i = 0; i < 1000; ++i) rml += "a < b & c </x>";
  parse_text(rml);
  // Each round has one such '<' and one stray end tag, 1000 of each in all: the first is logged in
  // full and the other 999 as a count.
  EXPECT_TRUE(system.logged("999 more: '<' that starts no tag kept as text")) << system.all();
  EXPECT_TRUE(system.logged("999 more: end tag without an open element dropped")) << system.all();
  EXPECT_LE(system.entries.size(), 6u) << system.all();
}

TEST_F(DomParserTest, NestingOfAHundredThousandLevelsParsesQueriesAndIsDestroyed) {
  // Deep enough that one call per level in the parser, a query or the destructor could exhaust the
  // stack.
  constexpr int depth = 100'000;
  std::string rml;
  for (int i = 0; i < depth; ++i) rml += "<div class=\"level\">";
  rml += "<span id=\"leaf\">deep</span>";
  for (int i = 0; i < depth; ++i) rml += "</div>";
  auto root = rml::parse(rml, "deep.rml");
  EXPECT_FALSE(system.any_at_most(LogType::warning)) << system.all();
  Element* leaf = root->query_selector("#leaf");
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(leaf->child(0)->text(), "deep");
  // Every one of the 100,000 divs satisfies .level for the same span, yet it must be returned
  // once.
  EXPECT_EQ(root->query_selector_all(".level span").size(), 1u);
  size_t levels = 0;
  // Climbs from the leaf and stops at the root, which is not a level, so only the divs are
  // counted.
  for (Element* at = leaf->parent_node(); at != root.get(); at = at->parent_node()) ++levels;
  EXPECT_EQ(levels, size_t{depth});
  root.reset();  // destroyed without recursion

  // As a document: styled, focused at the bottom, emptied, destroyed.
  Context* context = create_context("deep", {1280, 720});
  Document* document = context->load_document_from_memory(rml, "deep.rml");
  document->show();
  context->update();
  // The earlier leaf was destroyed with root, so the pointer has to be looked up again in the
  // document.
  leaf = document->element_by_id("leaf");
  ASSERT_NE(leaf, nullptr);
  EXPECT_TRUE(leaf->focus());
  context->set_hover(leaf);
  EXPECT_EQ(document->query_selector_all(".level #leaf").size(), 1u);
  // Replaces the subtree that holds the focused and hovered leaf while the document is live. Focus
  // must fall back to the document instead of pointing at a destroyed element.
  document->child(0)->set_inner_rml(rml);
  EXPECT_EQ(context->focus_element(), document);
  context->update();
  remove_context("deep");
}

TEST_F(DomParserTest, UnclosedDeepNestingClosesAtTheEnd) {
  std::string rml;
  for (int i = 0; i < 100'000; ++i) rml += "<b>";
  auto root = rml::parse(rml, "open.rml");
  EXPECT_EQ(count_nodes(*root), 100'000u);
  // All 100,000 elements are closed by the end of the input: one line for the first and a count
  // for the rest.
  EXPECT_TRUE(system.logged("99999 more: element closed at its parent's end")) << system.all();
}

TEST_F(DomParserTest, HugeTagsStayBounded) {
  // A tag of 200,000 attributes and a class list of 200,000 names (half
  // of them repeats): both would take quadratic time if searched per name.
  std::string rml = "<div class=\"";
  // The modulo makes each name occur twice, so 100,000 classes remain once repeats are dropped.
  for (int i = 0; i < 200'000; ++i) rml += "c" + std::to_string(i % 100'000) + " ";
  rml += "\"";
  // These names are all different, so the number kept is set by the limit and not by the removal
  // of repeats.
  for (int i = 0; i < 200'000; ++i) rml += " a" + std::to_string(i) + "=\"\"";
  rml += "/>";
  auto root = rml::parse(rml, "wide.rml");
  Element* div = root->child(0);
  EXPECT_EQ(div->classes().size(), 100'000u);
  EXPECT_EQ(div->attributes().size(), rml::max_attributes_per_element);
  EXPECT_TRUE(system.logged("too many attributes")) << system.all();
}

// The peak for the whole process, which never falls; Linux gives it in KiB.
long max_resident_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST_F(DomParserTest, FiftyMegabytesOfJunkStayBounded) {
  // Every kind of repair, many times over, and far more nodes than a page.
  const std::string chunk =
      "<div class='a' x=1 \"><span>t &bogus; \xFF\xC0 <3 </p></b><br>\0<!-- c --><p a=\"q\" a='r'>&#0;"s;
  std::string rml;
  rml.reserve(size_t{50} << 20);
  while (rml.size() < (size_t{50} << 20)) rml += chunk;
  // Taken after the input is built, so its 50 MiB are not counted as growth.
  long before = max_resident_kib();
  auto root = rml::parse(rml, "junk.rml");
  long grown_mib = (max_resident_kib() - before) / 1024;
  EXPECT_LE(count_nodes(*root), rml::max_nodes_per_parse);
  // Dropped input is an error, not a repair, so the type must be passed: logged looks for warnings
  // by default.
  EXPECT_TRUE(system.logged("too many nodes: the rest of the input is dropped", LogType::error)) << system.all();
  // 8192 bytes of messages in all, which holds only if repeated repairs are folded into counts.
  EXPECT_LT(system.bytes, size_t{8} << 10) << system.all();
  // Bounded by the node limit (and the copy of the input), not by the
  // input's millions of tags; the sanitiser's shadow memory is counted too.
  EXPECT_LT(grown_mib, 2048);
  root.reset();
}

}  // namespace
}  // namespace vantrel::ui::test
