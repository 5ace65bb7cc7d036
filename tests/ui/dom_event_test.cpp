// Events through the tree (capture, target, bubble, stop propagation),
// focus and hover, and changes of the tree from inside listeners.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dom_support.h"
#include "ui/context.h"
#include "ui/dom/document.h"

namespace vantrel::ui::test {
namespace {

// Builds a page of nested elements, puts one recording listener on each of them for both
// directions, and compares the order of calls as a line of text. Transcript turns each event it
// receives into "phase:element:type", and the same text is the key for an action run at that
// point. Tests use such actions to stop an event or to change the tree in the middle of a
// dispatch. The transcript is usually cleared after the preparation, so that only the events under
// test are compared.
const char* phase_name(EventPhase phase) {
  switch (phase) {
    case EventPhase::capture: return "capture";
    case EventPhase::target: return "target";
    case EventPhase::bubble: return "bubble";
    case EventPhase::none: break;
  }
  return "none";
}

// The test page's body has no id, so the document shows up as "body".
std::string name_of(const Element* element) {
  return element->id().empty() ? element->tag_name() : element->id();
}

// Writes "phase:element:type" for every event it sees, then runs the
// action set for that line, if any.
class Transcript : public EventListener {
 public:
  // The line is stored before its action runs, so it is in the transcript even when the action
  // changes the tree or dispatches further events. The key must match the whole line, for example
  // "target:inner:click".
  void ProcessEvent(Event& event) override {
    std::string line = std::string(phase_name(event.phase())) + ":" + name_of(event.current_element()) + ":" + event.type();
    lines.push_back(line);
    if (auto it = actions.find(line); it != actions.end()) it->second(event);
  }
  std::string text() const {
    std::string out;
    for (const auto& line : lines) out += (out.empty() ? "" : " ") + line;
    return out;
  }
  std::vector<std::string> lines;
  std::map<std::string, std::function<void(Event&)>> actions;
};

class DomEventTest : public LayerTest {
 public:
  void SetUp() override {
    LayerTest::SetUp();
    context = create_context("test", {1280, 720});
    document = context->load_document_from_memory(
        R"(<body><div id="outer"><div id="mid"><div id="inner">x</div></div></div><div id="other"/></body>)",
        "events.rml");
    // Shown without taking focus, so a test starts with no focus event caused by the page itself.
    document->show(ModalFlag::none, FocusFlag::none);
    // The empty id stands for the document, which has none to look up.
    for (const char* id : {"", "outer", "mid", "inner", "other"}) {
      Element* element = *id ? document->element_by_id(id) : document;
      for (const char* type : {"click", "focus", "blur", "mouseover", "keydown"}) {
        // Registered once for the way down and once for the way up. Event types outside this list
        // leave no trace in the transcript.
        element->add_event_listener(type, &transcript, true);
        element->add_event_listener(type, &transcript, false);
      }
    }
  }

  void TearDown() override { LayerTest::TearDown(); }
  Element* by_id(const char* id) { return document->element_by_id(id); }

  Context* context = nullptr;
  Document* document = nullptr;
  Transcript transcript;
};

// Although each element holds the listener twice, the target writes a single line. A stopped event
// still finishes the element it is on and reaches none after it: stopped at "capture:outer:click",
// it never gets to mid. Focus and mouseover go down to the target but not back up.
TEST_F(DomEventTest, PhasesRunFromTheRootToTheTargetAndBack) {
  struct Case {
    const char* name;
    std::function<void(DomEventTest&)> send;
    const char* stop_at;  // a transcript line whose listener stops propagation
    const char* transcript;
  };
  auto click = [](DomEventTest& t) { t.by_id("inner")->dispatch_event("click", {{"button", 0}}, true); };
  const Case cases[] = {
      {"bubbling click", click, "",
       "capture:body:click capture:outer:click capture:mid:click target:inner:click "
       "bubble:mid:click bubble:outer:click bubble:body:click"},
      {"stopped in capture", click, "capture:outer:click", "capture:body:click capture:outer:click"},
      {"stopped at the target", click, "target:inner:click",
       "capture:body:click capture:outer:click capture:mid:click target:inner:click"},
      {"stopped in bubble", click, "bubble:mid:click",
       "capture:body:click capture:outer:click capture:mid:click target:inner:click bubble:mid:click"},
      {"focus does not bubble", [](DomEventTest& t) { t.by_id("inner")->focus(); }, "",
       "capture:body:focus capture:outer:focus capture:mid:focus target:inner:focus"},
      {"mouseover does not bubble", [](DomEventTest& t) { t.context->set_hover(t.by_id("inner")); }, "",
       "capture:body:mouseover capture:outer:mouseover capture:mid:mouseover target:inner:mouseover"},
      {"keydown on the document itself", [](DomEventTest& t) { t.document->dispatch_event("keydown", {}, true); }, "",
       "target:body:keydown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    transcript.lines.clear();
    transcript.actions.clear();
    if (*c.stop_at) transcript.actions[c.stop_at] = [](Event& event) { event.stop_propagation(); };
    c.send(*this);
    EXPECT_EQ(transcript.text(), c.transcript);
  }
}

// The whole blur dispatch comes before the focus dispatch. Focus visibility is set by the argument
// of focus and is not inherited: inner had it, and other, focused without it, does not.
TEST_F(DomEventTest, MovingFocusBlursTheOldElementAndMarksTheNew) {
  Element* inner = by_id("inner");
  Element* other = by_id("other");
  ASSERT_TRUE(inner->focus(true));
  EXPECT_TRUE(inner->is_focused());
  EXPECT_TRUE(inner->is_focus_visible());
  transcript.lines.clear();
  ASSERT_TRUE(other->focus());
  EXPECT_EQ(transcript.text(), "capture:body:blur capture:outer:blur capture:mid:blur target:inner:blur "
                               "capture:body:focus target:other:focus");
  EXPECT_FALSE(inner->is_focused());
  EXPECT_FALSE(inner->is_focus_visible());
  EXPECT_TRUE(other->is_focused());
  EXPECT_FALSE(other->is_focus_visible());
  EXPECT_EQ(context->focus_element(), other);
  // Blurring an element hands the focus to the document; it does not leave the context without
  // one.
  other->blur();
  EXPECT_EQ(context->focus_element(), document);
  EXPECT_TRUE(document->is_focused());
}

// Each case breaks one condition and returns the element to try. A refused focus must return false
// and also send no event.
TEST_F(DomEventTest, FocusIsRefusedWhereNothingCanHaveIt) {
  struct Case {
    const char* name;
    std::function<Element*(DomEventTest&)> prepare;  // gives the element to focus
  };
  const Case cases[] = {
      {"a removed element",
       [](DomEventTest& t) {
         // The pointer is taken before the removal, and no update runs before it is used, so the
         // removed element is still alive.
         Element* inner = t.by_id("inner");
         t.by_id("mid")->set_inner_rml("");
         return inner;
       }},
      {"under display: none",
       [](DomEventTest& t) {
         // Set on an ancestor and not on inner itself, so the refusal has to come from looking up
         // the tree.
         t.by_id("outer")->mutable_computed().display = style::Display::none;
         return t.by_id("inner");
       }},
      {"in a hidden document",
       [](DomEventTest& t) {
         t.document->hide();
         return t.by_id("inner");
       }},
      {"a text node", [](DomEventTest& t) { return t.by_id("inner")->child(0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case spoils the page, so it is built anew for the next one.
    TearDown();
    SetUp();
    Element* element = c.prepare(*this);
    transcript.lines.clear();
    EXPECT_FALSE(element->focus());
    EXPECT_FALSE(element->is_focused());
    EXPECT_EQ(transcript.text(), "");
  }
}

// Hiding clears focus and hover quietly, with no blur event. Unlike a plain blur, it leaves the
// context with no focused element at all, since the document cannot hold the focus while hidden.
// An event sent to a hidden document does not reach its listeners either.
TEST_F(DomEventTest, ShowingWithAutoFocusFocusesTheDocumentAndHidingDropsFocusAndHover) {
  document->show(ModalFlag::none, FocusFlag::auto_focus);
  EXPECT_EQ(context->focus_element(), document);
  Element* inner = by_id("inner");
  inner->focus();
  context->set_hover(inner);
  transcript.lines.clear();
  document->hide();
  EXPECT_EQ(transcript.text(), "");  // its listeners see nothing
  EXPECT_FALSE(inner->is_focused());
  EXPECT_FALSE(inner->is_hovered());
  EXPECT_FALSE(by_id("outer")->is_hovered());
  EXPECT_EQ(context->hover_element(), nullptr);
  EXPECT_EQ(context->focus_element(), nullptr);
  inner->dispatch_event("click", {}, true);
  EXPECT_EQ(transcript.text(), "");
}

// Hover covers the element and all its ancestors. Moving from inner to other clears inner, mid and
// outer, while the document stays hovered because it is an ancestor of both.
TEST_F(DomEventTest, HoverFollowsTheChain) {
  context->set_hover(by_id("inner"));
  for (const char* id : {"inner", "mid", "outer"}) EXPECT_TRUE(by_id(id)->is_hovered()) << id;
  EXPECT_TRUE(document->is_hovered());
  context->set_hover(by_id("other"));
  for (const char* id : {"inner", "mid", "outer"}) EXPECT_FALSE(by_id(id)->is_hovered()) << id;
  EXPECT_TRUE(by_id("other")->is_hovered());
  EXPECT_TRUE(document->is_hovered());
}

TEST_F(DomEventTest, RemovingTheFocusedSubtreeInsideAHandlerIsSafe) {
  // The handler rebuilds the page the way the menus do: the focused and
  // hovered element and its parent go, new elements come.
  Element* inner = by_id("inner");
  // Hover is set as well, so both of the context's pointers lie in the subtree about to go.
  context->set_hover(inner);
  std::string target_seen_after;
  transcript.actions["target:inner:focus"] = [&](Event& event) {
    by_id("outer")->set_inner_rml(R"(<div id="fresh" class="item">new</div>)");
    // The event still refers to the removed element, so its id must be readable for the rest of
    // the handler.
    target_seen_after = event.target_element()->id();
    EXPECT_FALSE(event.target_element()->in_document());
  };
  transcript.lines.clear();
  // Returns false because inner is no longer in the document when its own focus event has ended.
  // The focus falls back to the document, and the hover to outer, the nearest ancestor that
  // stayed.
  EXPECT_FALSE(inner->focus());
  EXPECT_EQ(target_seen_after, "inner");
  EXPECT_EQ(context->focus_element(), document);
  EXPECT_TRUE(document->is_focused());
  EXPECT_EQ(context->hover_element(), by_id("outer"));
  EXPECT_TRUE(by_id("outer")->is_hovered());
  EXPECT_NE(by_id("fresh"), nullptr);
  // May release the removed elements, so inner is not used after this line; the new element must
  // still take the focus.
  context->update();
  ASSERT_TRUE(by_id("fresh")->focus());
  EXPECT_EQ(context->focus_element(), by_id("fresh"));
}

// Removing the children of outer takes out mid and inner while the event is on its way down.
// Neither is called, but the event still turns round and bubbles through outer and body, so each
// step has to check that its element is still in the document.
TEST_F(DomEventTest, RemovingTheTargetInCaptureSkipsItAndBubblesThroughWhatRemains) {
  Element* inner = by_id("inner");
  inner->focus();
  transcript.actions["capture:outer:click"] = [&](Event&) { by_id("outer")->set_inner_rml("<p/>"); };
  transcript.lines.clear();
  inner->dispatch_event("click", {}, true);
  EXPECT_EQ(transcript.text(), "capture:body:click capture:outer:click bubble:outer:click bubble:body:click");
  EXPECT_EQ(context->focus_element(), document);
  context->update();
  EXPECT_EQ(by_id("inner"), nullptr);
}

TEST_F(DomEventTest, AnUpdateInsideADispatchKeepsRemovedElementsAlive) {
  Element* inner = by_id("inner");
  transcript.actions["target:inner:click"] = [&](Event& event) {
    by_id("outer")->set_inner_rml("");
    // Outside a dispatch this update could release the removed elements; inside one it has to
    // wait, because the event and the path still point at them. The last line,
    // "bubble:body:click", shows that the dispatch ran to its end.
    context->update();
    EXPECT_EQ(event.target_element()->id(), "inner");
  };
  inner->dispatch_event("click", {}, true);
  EXPECT_EQ(transcript.lines.back(), "bubble:body:click");
  context->update();
}

// Counts its calls and, when given a victim, takes that listener off its element in the middle of
// the dispatch. The capture argument is false to match how the victims are added. With no victim
// set it only counts.
class Remover : public EventListener {
 public:
  void ProcessEvent(Event&) override {
    ++calls;
    if (victim_element != nullptr) victim_element->remove_event_listener("click", victim, false);
  }
  void on_attach(Element*) override { ++attached; }
  void on_detach(Element*) override { ++detached; }
  Element* victim_element = nullptr;
  EventListener* victim = nullptr;
  int calls = 0, attached = 0, detached = 0;
};

TEST_F(DomEventTest, AListenerRemovedDuringTheDispatchIsNotCalledAfterwards) {
  struct Case {
    const char* name;
    const char* victim_on;  // where the removed listener sits
  };
  for (const Case& c : {Case{"on the same element", "inner"}, Case{"on an ancestor still to come", "outer"}}) {
    SCOPED_TRACE(c.name);
    Remover first, second;
    Element* inner = by_id("inner");
    Element* victim_on = by_id(c.victim_on);
    // Added before the victim, so on the same element it runs first; in the other case the victim
    // sits higher up and would run later, while bubbling.
    inner->add_event_listener("click", &first);
    victim_on->add_event_listener("click", &second);
    first.victim_element = victim_on;
    first.victim = &second;
    inner->dispatch_event("click", {}, true);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 0);
    // One attach and one detach show that removal during a dispatch is reported once and not again
    // when the dispatch ends.
    EXPECT_EQ(second.attached, 1);
    EXPECT_EQ(second.detached, 1);
    // The listener is a local of this round, so it has to leave the element before it goes out of
    // scope.
    inner->remove_event_listener("click", &first);
  }
}

// The type of the default decides the type of the result. As an int, 12.75 is cut to 12 and
// "42abc" gives 42 from its leading digits; as a string, the number 1 becomes "1". A missing name
// gives the default back.
TEST(DomEventParameters, ConvertBetweenTheirTypes) {
  Event event("click", nullptr, {{"button", 1}, {"mouse_x", 12.75f}, {"value", std::string("42abc")}}, true);
  EXPECT_EQ(event.parameter("button", -1), 1);
  EXPECT_EQ(event.parameter("button", -1.0f), 1.0f);
  EXPECT_EQ(event.parameter("mouse_x", -1), 12);
  EXPECT_EQ(event.parameter("mouse_x", -1.0f), 12.75f);
  EXPECT_EQ(event.parameter("value", -1), 42);
  EXPECT_EQ(event.parameter("value", ""), "42abc");
  EXPECT_EQ(event.parameter("button", ""), "1");
  EXPECT_EQ(event.parameter("missing", -1), -1);
  EXPECT_EQ(event.parameter("missing", "none"), "none");
  EXPECT_FALSE(event.has_parameter("missing"));
  // 1e30 does not fit in an int, and C++ leaves such a conversion undefined, so the default has to
  // come back.
  Event huge("x", nullptr, {{"mouse_x", 1e30f}}, false);
  EXPECT_EQ(huge.parameter("mouse_x", -1), -1);
}

}  // namespace
}  // namespace vantrel::ui::test
