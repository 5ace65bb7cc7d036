// Listeners that change the document while input is dispatched: the
// entry points go on with what remains, and nothing is used after it left.
#include <functional>

#include "input_support.h"

namespace vantrel::ui::input::test {
namespace {

class MutationTest : public LayoutTest {};

class Callback : public EventListener {
 public:
  explicit Callback(std::function<void(Event&)> run) : run_(std::move(run)) {}
  void ProcessEvent(Event& event) override { run_(event); }

 private:
  std::function<void(Event&)> run_;
};

const char* kSheet = "div { display: block; height: 20px; } #box { height: 60px; } .t { focus: auto; tab-index: auto; }";
const char* kBody = "<div id='box'><div class='t' id='one'/><div class='t' id='two'/></div><div id='desc'/>";

TEST_F(MutationTest, APressThatRemovesItsTargetFocusesWhatRemains) {
  Document* document = show(kSheet, kBody);
  Element* box = by_id(document, "box");
  Callback rebuild([&](Event&) { box->set_inner_rml("<div class='t' id='fresh'/>"); });
  by_id(document, "one")->add_event_listener("mousedown", &rebuild, false);
  context->process_mouse_move(5, 5, 0);
  context->process_mouse_button_down(0, 0);
  // The press went with its target: no click, and the box holds the hover.
  Transcript transcript;
  transcript.attach(document, {"click"});
  context->process_mouse_button_up(0, 0);
  EXPECT_TRUE(transcript.lines.empty());
  EXPECT_EQ(context->hover_element(), box);
  EXPECT_EQ(context->focus_element(), document);
  context->update();
  EXPECT_EQ(name_of(context->hover_element()), "fresh");
}

TEST_F(MutationTest, AMoveBeforeTheUpdateAfterARemovalKeepsWhatRemains) {
  Document* document = show(kSheet, kBody);
  Element* box = by_id(document, "box");
  context->process_mouse_move(5, 5, 0);
  box->set_inner_rml("<div class='t' id='fresh'/>");
  EXPECT_EQ(context->hover_element(), box);
  // The layout still has the removed #two there.
  EXPECT_TRUE(context->process_mouse_move(5, 25, 0));
  EXPECT_EQ(context->hover_element(), box);
  EXPECT_TRUE(box->is_hovered());
  context->update();
  EXPECT_EQ(context->hover_element(), box);
  context->process_mouse_move(5, 5, 0);
  EXPECT_EQ(name_of(context->hover_element()), "fresh");
}

TEST_F(MutationTest, MouseoverMayRewriteTheDocument) {
  Document* document = show(kSheet, kBody);
  Element* desc = by_id(document, "desc");
  Callback describe([&](Event& event) {
    desc->set_inner_rml("<div id='line'>" + name_of(event.target_element()) + "</div>");
    context->update();
  });
  document->add_event_listener("mouseover", &describe, true);
  const int ys[] = {5, 25, 65, 5, 65};
  for (int y : ys) {
    context->process_mouse_move(5, y, 0);
    context->update();
  }
  // The last update's mouseover rewrote the line under the pointer, so its
  // parent holds the hover until the next update.
  EXPECT_EQ(name_of(context->hover_element()), "desc");
  EXPECT_TRUE(desc->is_hovered());
  EXPECT_FALSE(by_id(document, "line")->is_hovered());
  EXPECT_EQ(by_id(document, "line")->child_count(), 1u);
}

// The update after a rebuild hovers what now lies under the resting
// pointer; what that mouseover writes is in the layout the next frame
// draws, without a further update.
TEST_F(MutationTest, WhatTheUpdatesMouseoverWritesIsLaidOut) {
  Document* document = show(kSheet, kBody);
  Element* desc = by_id(document, "desc");
  Callback describe([&](Event& event) {
    if (name_of(event.target_element()) == "fresh") desc->set_inner_rml("<div id='line'>fresh</div>");
  });
  document->add_event_listener("mouseover", &describe, true);
  context->process_mouse_move(5, 5, 0);
  by_id(document, "box")->set_inner_rml("<div class='t' id='fresh'/>");
  context->update();
  EXPECT_EQ(name_of(context->hover_element()), "fresh");
  Element* line = by_id(document, "line");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->border_box_size().y, 20.0f);
  EXPECT_EQ(line->absolute_offset().y, 60.0f);
}

TEST_F(MutationTest, AKeyListenerThatMovesTheFocusStopsTheKeysClick) {
  Document* document = show(kSheet, kBody);
  Element* one = by_id(document, "one");
  Element* box = by_id(document, "box");
  Callback rebuild([&](Event&) { box->set_inner_rml("<div class='t' id='fresh'/>"); });
  one->add_event_listener("keydown", &rebuild, false);
  one->focus(true);
  Transcript transcript;
  transcript.attach(document, {"click"});
  EXPECT_FALSE(context->process_key_down(KeyId::return_key, 0));
  EXPECT_TRUE(transcript.lines.empty());
  EXPECT_EQ(context->focus_element(), document);
  context->update();
  EXPECT_TRUE(context->process_key_down(KeyId::tab, 0));
  EXPECT_EQ(name_of(context->focus_element()), "fresh");
}

}  // namespace
}  // namespace vantrel::ui::input::test
