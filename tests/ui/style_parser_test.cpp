// The RCSS reader's leniency: every malformed form keeps what can be read,
// drops the rest and says where.
#include <chrono>

#include "style_support.h"
#include "ui/style/declarations.h"
#include "ui/style/sheet.h"
#include "ui/style/sheet_cache.h"

namespace vantrel::ui::style_test {
namespace {

using namespace std::string_literals;

// The text is a std::string because some cases hold a NUL byte, at which a const char* would end.
struct LeniencyCase {
  const char* name;
  std::string text;
  const char* rules;    // what survives, as describe_sheet writes it
  const char* warning;  // part of a warning line; "" for none at all
};

// Prints the name alone, since the text may hold NUL bytes or invalid UTF-8.
std::ostream& operator<<(std::ostream& out, const LeniencyCase& c) { return out << c.name; }

class ParserTest : public StyleTest, public ::testing::WithParamInterface<LeniencyCase> {};

TEST_P(ParserTest, KeepsWhatCanBeReadAndWarnsAboutTheRest) {
  const LeniencyCase& c = GetParam();
  const auto sheet = style::parse_style_sheet(c.text, "test.rcss");
  EXPECT_EQ(describe_sheet(*sheet), c.rules);
  // An empty warning demands an empty log. Otherwise one matching line is enough, and further
  // warnings do not fail the case.
  if (*c.warning)
    EXPECT_TRUE(log_.has_warning(c.warning)) << "log:\n" << log_.text();
  else
    EXPECT_TRUE(log_.warnings.empty()) << "log:\n" << log_.text();
}

const LeniencyCase kLeniencyCases[] = {
    {"well_formed", ".a { color: #ff0000; width: 10px }\n#b > span:hover { height: 3dp; }",
     ".a{color:#ff0000ff;width:10px;} #b > span:hover{height:3dp;}", ""},
    {"garbage_between_rules", ".a { width: 1px } garbage ; .b { width: 2px }", ".a{width:1px;} .b{width:2px;}",
     "test.rcss:1: 'garbage' is not a rule"},
    {"declaration_without_colon", ".a {\n  color: red;\n  bogus;\n  width: 1px }", ".a{color:#ff0000ff;width:1px;}",
     "test.rcss:3: 'bogus' is not a declaration"},
    {"unknown_property", ".a { overlay: 5px; width: 1px }", ".a{width:1px;}", "test.rcss:1: unknown property 'overlay'"},
    {"unreadable_value", ".a { width: wide; height: 2px }", ".a{height:2px;}", "'width: wide' skipped"},
    {"at_rule_with_block", "@media screen { .x { color: red } }\n.a { width: 1px }", ".a{width:1px;}",
     "test.rcss:1: at-rule '@media' skipped"},
    {"at_rule_statement", "@import \"x.rcss\";\n.a { width: 1px }", ".a{width:1px;}", "at-rule '@import' skipped"},
    {"stray_closing_brace", ".a { width: 1px } }\n.b { width: 2px }", ".a{width:1px;} .b{width:2px;}",
     "test.rcss:1: unexpected '}' skipped"},
    {"unclosed_block", ".b { width: 2px }\n.a { width: 1px", ".b{width:2px;} .a{width:1px;}",
     "test.rcss:2: block not closed"},
    {"nested_block_in_body", ".a { width: 1px; .b { color: red } height: 2px; top: 3px } .c { width: 3px }",
     ".a{width:1px;top:3px;} .c{width:3px;}", "declaration with a brace skipped"},
    {"unclosed_comment", ".a { width: 1px }\n/* no end .b { width: 2px }", ".a{width:1px;}",
     "test.rcss:2: unclosed comment"},
    {"comments_anywhere", "/* a */ .a /* b */ .b /* c */ { /* d */ width: /* e */ 1px /* f */ ; } /* g */",
     ".a .b{width:1px;}", ""},
    {"invalid_selector_drops_the_whole_list", ".ok, .bad[x] { color: red }\n.ok { width: 5px }", ".ok{width:5px;}",
     "test.rcss:1: selector '.ok, .bad[x]' skipped: attribute selectors are not supported"},
    {"sibling_combinator", "a + b { color: red } .c { width: 1px }", ".c{width:1px;}", "sibling combinators"},
    {"pseudo_element", "p::before { color: red } .c { width: 1px }", ".c{width:1px;}", "pseudo-elements"},
    {"empty_selector", "{ width: 1px } .b { width: 2px }", ".b{width:2px;}", "empty selector"},
    {"important_is_refused", ".a { width: 10px !important; height: 1px }", ".a{height:1px;}",
     "!important is not supported"},
    {"text_without_body_at_end", ".a { width: 1px } .b", ".a{width:1px;}", "without a rule body"},
    {"braces_inside_strings", ".a { font-family: \"x}y\"; width: 1px }", ".a{font-family:x}y;width:1px;}", ""},
    {"nul_byte_in_selector", ".a\0b { width: 1px } .c { width: 2px }"s, ".c{width:2px;}", "selector '.a?b' skipped"},
    {"nul_byte_in_value", ".a { width: 1\0px; height: 2px }"s, ".a{height:2px;}", "'width: 1?px' skipped"},
    {"invalid_utf8_in_class_is_kept_as_bytes", ".caf\xff { width: 1px }", ".caf\xff{width:1px;}", ""},
    {"invalid_utf8_in_value", ".a { font-family: \xff\xfe; width: 1px }", ".a{width:1px;}", "not a family name"},
    {"line_numbers_count_comment_lines", "/*\n\n*/\n.a {\n  width: 1px;\n  wdth: 2px }", ".a{width:1px;}",
     "test.rcss:6: unknown property 'wdth'"},
    {"later_declaration_replaces_earlier", ".a { width: 1px; width: 2px }", ".a{width:2px;}", ""},
    {"property_names_ignore_case", ".a { WIDTH: 1PX; Color: RED }", ".a{width:1px;color:#ff0000ff;}", ""},
    {"empty_text", "", "", ""},
};

// The case name becomes part of the test name, so names must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Leniency, ParserTest, ::testing::ValuesIn(kLeniencyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StyleTest, InlineStyleKeepsTheReadableDeclarations) {
  // An attribute has no block to close, so the brace spoils the declaration it stands in: height
  // is dropped with it, while the colour before it is kept.
  const style::DeclarationBlock block = style::parse_inline_style("width: 10px; bad; color: #fff; } height: 1px");
  EXPECT_EQ(describe_block(block), "width:10px;color:#ffffffff;");
  EXPECT_TRUE(log_.has_warning("style attribute:1: 'bad' is not a declaration")) << log_.text();
  EXPECT_TRUE(log_.has_warning("brace")) << log_.text();
}

TEST_F(StyleTest, JunkSheetWarnsABoundedNumberOfTimes) {
  std::string junk;
  for (int i = 0; i < 5000; ++i) junk += ".a { nonsense" + std::to_string(i) + ": 1px }\n";
  const auto sheet = style::parse_style_sheet(junk, "junk.rcss");
  // A rule whose only declaration was refused still counts as a rule, with nothing in it.
  EXPECT_EQ(sheet->rules().size(), 5000u);
  EXPECT_LE(log_.warnings.size(), 101u);
  EXPECT_TRUE(log_.has_warning("junk.rcss:101: further problems are not reported")) << log_.warnings.back();
}

// Large junk of every kind reads in time linear in its size.
TEST_F(StyleTest, LargeJunkSheetReadsQuickly) {
  // The elements are std::string so that the NUL piece keeps its one byte; as a plain literal it
  // would be an empty string and add nothing.
  const std::string pieces[] = {"{", "}", ";", "/*x*/", "\"", "@x", ".a", " ", "\n", ":", "(", "[", "\0"s, "\xff"};
  std::string junk;
  // The fixed seed gives the same junk on each run, so a failure can be repeated. The unsigned
  // arithmetic wraps around by definition.
  uint32_t seed = 1;
  while (junk.size() < (size_t{8} << 20)) {
    seed = seed * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short periods, so the index comes from the
    // upper 16. The first step gives 1015568748, whose upper half is 15496; modulo 14 that is 12,
    // the NUL piece.
    junk += pieces[(seed >> 16) % std::size(pieces)];
  }
  const auto start = std::chrono::steady_clock::now();
  const auto sheet = style::parse_style_sheet(junk, "junk.rcss");
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The limit is loose enough for slow instrumented builds, yet work that grew with the square of
  // 8 MiB would far exceed it.
  EXPECT_LT(seconds, 20.0);
  EXPECT_LE(log_.warnings.size(), 101u);
}

TEST_F(StyleTest, SheetCacheParsesEachSourceAndTextOnce) {
  style::StyleSheetCache cache;
  const std::string text = ".a { width: 1px; bogus: 2px }";
  const auto first = cache.get(text, "a.rcss");
  EXPECT_EQ(describe_sheet(*first), ".a{width:1px;}");
  // This compares the returned pointers, so the second call must give the very same sheet and not
  // an equal one.
  EXPECT_EQ(cache.get(text, "a.rcss"), first);
  // The bogus property warns once per parse, so a single warning shows that the second call did
  // not parse again.
  EXPECT_EQ(log_.warnings.size(), 1u) << log_.text();
  // Another source logs under its own name; another text is another sheet.
  EXPECT_NE(cache.get(text, "b.rcss"), first);
  EXPECT_TRUE(log_.has_warning("b.rcss:1:")) << log_.text();
  const auto changed = cache.get(".a { width: 2px }", "a.rcss");
  EXPECT_EQ(describe_sheet(*changed), ".a{width:2px;}");
  // The boundary between source and text is part of the key.
  EXPECT_NE(cache.get("b{}", "a"), cache.get("{}", "ab"));
  // One byte over the largest size the cache keeps. Such a text is parsed on each call, so two
  // calls give two different sheets.
  const std::string large(style::StyleSheetCache::kLargestCached + 1, ' ');
  EXPECT_NE(cache.get(large, "big.rcss"), cache.get(large, "big.rcss"));
}

}  // namespace
}  // namespace vantrel::ui::style_test
