// Elements in a document: attributes kept in step with id, class and
// style, inner RML, local properties, queries and restyle marks.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "dom_support.h"
#include "ui/context.h"
#include "ui/dom/document.h"
#include "ui/dom/tree_walk.h"

namespace vantrel::ui::test {
namespace {

// Loads small RML pages into a context, changes or queries their elements, and compares the result
// with short strings or the captured log. Most tests go through load, which makes the context and
// shows the page, and then look elements up by id. Changes to attributes and the tree can be read
// back at once, while computed values and the release of removed elements wait for the context's
// update. Tests that depend on either therefore call update between the change and the check.
class DomElementTest : public LayerTest {
 protected:
  // The page is shown here but not updated, so a test that reads computed values has to call
  // update itself. To put a second document beside the first, use the context member, as another
  // call would ask for a new context.
  Document* load(std::string_view rml) {
    context = create_context("test", {1280, 720});
    Document* document = context->load_document_from_memory(rml, "/pages/page.rml");
    document->show();
    return document;
  }

  std::string ids(const std::vector<Element*>& elements) {
    std::string out;
    for (Element* element : elements) out += (out.empty() ? "" : " ") + element->id();
    return out;
  }

  Context* context = nullptr;
};

// The class list is split on spaces and keeps the first of each repeated name, so " x  y x " gives
// x and y. Adding z at the end and removing x then rewrites the attribute as "y z". The checks go
// both ways, from attribute to parsed form and back.
TEST_F(DomElementTest, AttributesKeepIdClassAndStyleInStep) {
  Document* document = load(R"(<body><div id="a" class=" x  y x " style="width: 10px;" act="mod:A&amp;B"/></body>)");
  Element* a = document->element_by_id("a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->attribute("act"), "mod:A&B");
  EXPECT_EQ(a->classes(), (std::vector<std::string>{"x", "y"}));
  EXPECT_FALSE(a->inline_style().empty());

  a->set_class("z", true);
  a->set_class("x", false);
  EXPECT_EQ(a->attribute("class"), "y z");
  // The upper-case name must reach the same id attribute, and the lookup by id must follow: "b"
  // finds the element and "a" finds nothing.
  a->set_attribute("ID", "b");
  EXPECT_EQ(a->id(), "b");
  EXPECT_EQ(document->element_by_id("b"), a);
  EXPECT_EQ(document->element_by_id("a"), nullptr);
  a->remove_attribute("style");
  EXPECT_TRUE(a->inline_style().empty());
  a->remove_attribute("class");
  EXPECT_TRUE(a->classes().empty());
  EXPECT_FALSE(a->is_class_set("y"));
  // Gives "w" alone, which shows that removing the attribute also emptied the stored class list; a
  // leftover y or z would come back here.
  a->set_class("w", true);
  EXPECT_EQ(a->attribute("class"), "w");
  EXPECT_FALSE(a->has_attribute("missing"));
  EXPECT_EQ(a->attribute("missing"), "");
}

// Leading space and a sign are accepted and reading stops at the first character that is no digit,
// so " -3x" gives -3 and "abc" gives 0. Values outside int are clamped to its ends. The element
// belongs to no document, so attributes have to work without one.
TEST_F(DomElementTest, IntegerAttributesReadTheAtoiWay) {
  const std::pair<const char*, int> cases[] = {
      {"12", 12}, {" -3x", -3}, {"abc", 0}, {"", 0}, {"+7", 7}, {"99999999999", INT_MAX}, {"-99999999999", INT_MIN},
  };
  Element element("div");
  for (const auto& [text, value] : cases) {
    element.set_attribute("data-li", text);
    EXPECT_EQ(element.attribute_int("data-li"), value) << text;
  }
}

// The document is itself the body element, so looking up the body's id returns the document. Both
// twins share an id; the text "1" and the parent tell that the first in document order was found
// and not the nested one.
TEST_F(DomElementTest, BodyAttributesBecomeTheDocumentsAndTheFirstIdWins) {
  Document* document = load(R"(<rml><head><title>T</title></head><body id="doc" class="ingame">
      <div id="twin">1</div><div><div id="twin">2</div></div></body></rml>)");
  EXPECT_EQ(document->tag_name(), "body");
  EXPECT_EQ(document->title(), "T");
  EXPECT_TRUE(document->is_class_set("ingame"));
  EXPECT_EQ(document->element_by_id("doc"), document);
  Element* twin = document->element_by_id("twin");
  ASSERT_NE(twin, nullptr);
  EXPECT_EQ(twin->child(0)->text(), "1");
  EXPECT_EQ(twin->parent_node(), document);
  EXPECT_EQ(twin->owner_document(), document);
}

// Without a body the content hangs directly under the document and a message is logged. Even text
// with no tags gives a document, and the count of 2 shows that it joined the first one in the
// context.
TEST_F(DomElementTest, ADocumentWithoutBodyKeepsItsContent) {
  Document* document = load(R"(<rml><head><style>p { color: red; }</style></head><p id="p">x</p></rml>)");
  EXPECT_NE(document->element_by_id("p"), nullptr);
  EXPECT_EQ(document->style_sheets().size(), 1u);
  EXPECT_TRUE(system.logged("no <body>")) << system.all();
  Document* bare = context->load_document_from_memory("just text", "bare.rml");
  EXPECT_EQ(children_text(*bare), R"("just text")");
  EXPECT_EQ(context->document_count(), 2u);
}

// The unclosed span is still built, and the log names the element whose inner RML was at fault.
// The old children leave the lookup at once but stay in memory, since a caller may still hold a
// pointer to one.
TEST_F(DomElementTest, InnerRmlReplacesTheChildrenAndKeepsTheOldOnesUntilUpdate) {
  Document* document = load(R"(<body><div id="list"><p id="old">x</p></div></body>)");
  Element* list = document->element_by_id("list");
  Element* old = document->element_by_id("old");
  list->set_inner_rml(R"(<p id="new" act="a&amp;b">y</p><span>unclosed)");
  EXPECT_EQ(children_text(*list), R"(p#new[act=a&b]("y") span("unclosed"))");
  EXPECT_NE(document->element_by_id("new"), nullptr);
  EXPECT_EQ(document->element_by_id("old"), nullptr);
  EXPECT_TRUE(system.logged("inner RML of <div#list>")) << system.all();
  // Detached, still alive until the update (ASan checks the reads).
  EXPECT_FALSE(old->in_document());
  EXPECT_EQ(old->parent_node(), nullptr);
  EXPECT_EQ(old->id(), "old");
  // From here on the old pointer must not be used, because the update may release removed
  // elements.
  context->update();
  EXPECT_EQ(document->element_by_id("new")->owner_document(), document);
}

// Results follow the document and not the order of the selectors: the first two cases swap the
// list and expect the same ids. In ".focusable, .litem" l-start matches both parts and still
// appears once.
TEST_F(DomElementTest, QueriesReturnDescendantsInDocumentOrderWithoutDuplicates) {
  Document* document = load(R"(<body>
      <div id="first" class="focusable"/>
      <div id="lmenu">
        <div id="l-start" class="litem focusable"/>
        <div id="l-mods" class="litem focusable"><span id="inner" class="focusable"/></div>
        <div id="l-quit" class="litem"/>
      </div>
      <div id="l-change" class="focusable"/>
    </body>)");
  struct QueryCase {
    const char* selectors;
    const char* ids;
  };
  const QueryCase cases[] = {
      {"#lmenu .focusable, #l-change", "l-start l-mods inner l-change"},
      {"#l-change, #lmenu .focusable", "l-start l-mods inner l-change"},
      {".focusable, .litem", "first l-start l-mods inner l-quit l-change"},
      {"#lmenu > .focusable", "l-start l-mods"},
      {"body #first", "first"},
      {"#nothing", ""},
  };
  for (const QueryCase& c : cases) EXPECT_EQ(ids(document->query_selector_all(c.selectors)), c.ids) << c.selectors;

  Element* lmenu = document->element_by_id("lmenu");
  // The element a query starts from is not among its own results, although "#lmenu" matches it.
  EXPECT_EQ(ids(lmenu->query_selector_all("#lmenu, .focusable")), "l-start l-mods inner");
  EXPECT_EQ(lmenu->query_selector(".litem")->id(), "l-start");
  // "#first" stands last in the list but first in the document, so it wins.
  EXPECT_EQ(document->query_selector("#lmenu .focusable, #first")->id(), "first");

  system.clear();
  // A selector that cannot be parsed finds nothing and is logged with its text.
  EXPECT_TRUE(document->query_selector_all("#lmenu[").empty());
  EXPECT_EQ(document->query_selector("a + b"), nullptr);
  EXPECT_TRUE(system.logged("#lmenu[")) << system.all();
}

TEST_F(DomElementTest, ChangesMarkTheElementAndItsAncestorsForRestyle) {
  Document* document = load(R"(<body><div id="outer"><div id="mid"><p id="p" class="a">t</p></div></div></body>)");
  Element* p = document->element_by_id("p");
  // The order matters: "property removed" needs the width that "local property" set just before.
  // The id changes on the way, so p is held as a pointer and not looked up again.
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"class", [&] { p->set_class("b", true); }},
      {"attribute", [&] { p->set_attribute("act", "x"); }},
      {"id", [&] { p->set_attribute("id", "q"); }},
      {"pseudo state", [&] { p->set_pseudo_state(true, false, false, false); }},
      {"local property", [&] { ASSERT_TRUE(p->set_property("width", "12dp")); }},
      {"property removed", [&] { p->remove_property("width"); }},
      {"inner RML", [&] { p->set_inner_rml("<b>x</b>"); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    context->update();
    // The marks left by the previous change are cleared by hand on the document and everything
    // below it, so those found afterwards come from this change alone.
    document->clear_style_dirty();
    for_each_descendant(*document, [](Element& element) {
      element.clear_style_dirty();
      return true;
    });
    change();
    EXPECT_TRUE(p->style_dirty());
    for (Element* at = p->parent_node(); at != nullptr; at = at->parent_node())
      EXPECT_TRUE(at->descendant_style_dirty()) << at->tag_name() << "#" << at->id();
  }
}

// 10dp is 10px at ratio 1 and 15px at 1.5. No element was changed, so the new ratio alone has to
// make the shown page compute its styles again.
TEST_F(DomElementTest, ARatioChangeRestylesDocumentsThatChangedNothingElse) {
  const char* page = R"(<rml><head><style>p { width: 10dp; }</style></head><body><p id="p"/></body></rml>)";
  Document* shown = load(page);
  Document* hidden = context->load_document_from_memory(page, "hidden.rml");
  context->update();
  EXPECT_EQ(shown->element_by_id("p")->computed().width, style::Length::px(10));
  context->set_density_independent_pixel_ratio(1.5f);
  context->update();
  EXPECT_EQ(shown->element_by_id("p")->computed().width, style::Length::px(15));
  // Shown after the change, the other document is styled at the new ratio.
  hidden->show();
  context->update();
  EXPECT_EQ(hidden->element_by_id("p")->computed().width, style::Length::px(15));
}

TEST_F(DomElementTest, AnInvalidLocalPropertyIsRefusedAndLogged) {
  Document* document = load(R"(<body><div id="a"/></body>)");
  Element* a = document->element_by_id("a");
  EXPECT_FALSE(a->set_property("no-such-property", "1px"));
  EXPECT_TRUE(a->local_properties().empty());
  EXPECT_TRUE(system.logged("no-such-property")) << system.all();
}

}  // namespace
}  // namespace vantrel::ui::test
