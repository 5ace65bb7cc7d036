// The vertical scrollbar: its parts' boxes at the right of the padding box,
// the bar's length and place after the scroll offset, shown only when the
// content overflows, drawn over the rows, and hit.
#include "layout_support.h"

namespace vantrel::ui::layout::test {
namespace {

std::string rows(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += "<div class='row' id='r" + std::to_string(i) + "'/>";
  return out;
}

// A list 100 px tall inside a 2 px border: its padding box spans x 2..302
// and y 52..152, and the scrollbar's border box is 10 px wide at x 292.
const std::string kList =
    "div { display: block; } #list { margin-top: 50px; width: 300px; height: 100px; overflow-y: auto; "
    "border-width: 2px; } .row { height: 20px; background-color: #f00; } "
    "#list scrollbarvertical { width: 10px; margin-left: 4px; } "
    "#list scrollbarvertical slidertrack { background-color: #0f0; } "
    "#list scrollbarvertical sliderbar { background-color: #00f; } ";
// The HUD editor's shape: no arrows and a bar of at least 24 px.
const std::string kFlat =
    kList + "#list scrollbarvertical sliderbar { min-height: 24px; } "
            "#list scrollbarvertical sliderarrowdec, #list scrollbarvertical sliderarrowinc { width: 0; height: 0; }";
// A track with a 1 px border: the bar travels inside it.
const std::string kBordered = kFlat + " #list scrollbarvertical slidertrack { border-width: 1px; }";
// Arrows 10 px tall, as wide as the scrollbar.
const std::string kArrows =
    kList + "#list scrollbarvertical sliderarrowdec, #list scrollbarvertical sliderarrowinc { height: 10px; }";

struct PartBox {
  const char* part;
  float x, y, width, height;
};

struct BarCase {
  const char* name;
  const std::string* sheet;
  int rows;
  float scroll;
  std::vector<PartBox> boxes;
};

class ScrollbarTest : public LayoutTest {
 protected:
  Element* part(Document* document, const char* tag) {
    Element* element = document->query_selector(std::string("#list ") + tag);
    EXPECT_NE(element, nullptr) << tag;
    return element;
  }
  void expect_parts(Document* document, const std::vector<PartBox>& boxes, const std::string& name) {
    for (const PartBox& box : boxes) {
      Element* element = part(document, box.part);
      if (element == nullptr) continue;
      const Vector2f at = element->absolute_offset(), size = element->border_box_size();
      EXPECT_NEAR(at.x, box.x, 0.01f) << name << ": " << box.part << " x";
      EXPECT_NEAR(at.y, box.y, 0.01f) << name << ": " << box.part << " y";
      EXPECT_NEAR(size.x, box.width, 0.01f) << name << ": " << box.part << " width";
      EXPECT_NEAR(size.y, box.height, 0.01f) << name << ": " << box.part << " height";
    }
  }
  // The index of the first and last draw of `colour`, -1 without one.
  std::pair<int, int> draws_of(PremultipliedColour colour) {
    std::pair<int, int> found{-1, -1};
    for (size_t i = 0; i < render.draws.size(); ++i) {
      auto it = render.geometry.find(render.draws[i].geometry);
      if (it == render.geometry.end() || it->second.empty() || !(it->second[0].colour == colour)) continue;
      if (found.first < 0) found.first = static_cast<int>(i);
      found.second = static_cast<int>(i);
    }
    return found;
  }
};

constexpr PremultipliedColour kRow{255, 0, 0, 255}, kTrack{0, 255, 0, 255}, kBar{0, 0, 255, 255};

TEST_F(ScrollbarTest, TheBarShowsTheVisibleFractionAtTheScrollOffset) {
  // 40 rows: 800 px of content in a 100 px view, 700 px of scrolling. The
  // bar is an eighth of its track, or its min-height, and travels the rest.
  const BarCase cases[] = {
      {"flat, top", &kFlat, 40, 0,
       {{"scrollbarvertical", 292, 52, 10, 100}, {"sliderarrowdec", 292, 52, 0, 0}, {"slidertrack", 292, 52, 10, 100},
        {"sliderbar", 292, 52, 10, 24}, {"sliderarrowinc", 292, 152, 0, 0}}},
      {"flat, middle", &kFlat, 40, 350,
       {{"scrollbarvertical", 292, 52, 10, 100}, {"slidertrack", 292, 52, 10, 100}, {"sliderbar", 292, 90, 10, 24}}},
      {"flat, end", &kFlat, 40, 700,
       {{"scrollbarvertical", 292, 52, 10, 100}, {"slidertrack", 292, 52, 10, 100}, {"sliderbar", 292, 128, 10, 24}}},
      {"arrows, top", &kArrows, 40, 0,
       {{"sliderarrowdec", 292, 52, 10, 10}, {"slidertrack", 292, 62, 10, 80}, {"sliderbar", 292, 62, 10, 10},
        {"sliderarrowinc", 292, 142, 10, 10}}},
      {"arrows, middle", &kArrows, 40, 350, {{"slidertrack", 292, 62, 10, 80}, {"sliderbar", 292, 97, 10, 10}}},
      {"arrows, end", &kArrows, 40, 700,
       {{"sliderarrowdec", 292, 52, 10, 10}, {"sliderbar", 292, 132, 10, 10}, {"sliderarrowinc", 292, 142, 10, 10}}},
      {"bordered track, top", &kBordered, 40, 0, {{"slidertrack", 292, 52, 10, 100}, {"sliderbar", 293, 53, 8, 24}}},
      {"bordered track, end", &kBordered, 40, 700, {{"sliderbar", 293, 127, 8, 24}}},
      // 2,000,000 px of content: the bar keeps its min-height to the end.
      {"100,000 rows, top", &kFlat, 100000, 0, {{"sliderbar", 292, 52, 10, 24}}},
      {"100,000 rows, end", &kFlat, 100000, 1e9f, {{"sliderbar", 292, 128, 10, 24}}},
  };
  for (const BarCase& c : cases) {
    Document* document = show(*c.sheet, "<div id='list'>" + rows(c.rows) + "</div>");
    by_id(document, "list")->set_scroll_top(c.scroll);
    expect_parts(document, c.boxes, c.name);
    // A layout afterwards keeps them where they are.
    context->update();
    expect_parts(document, c.boxes, std::string(c.name) + " after update");
    EXPECT_FLOAT_EQ(by_id(document, "r0")->border_box_size().x, 286) << c.name;
    document->hide();
  }
}

TEST_F(ScrollbarTest, ContentThatFitsShowsNoScrollbar) {
  Document* document = show(kFlat, "<div id='list'>" + rows(3) + "</div>");
  for (const char* tag : {"scrollbarvertical", "slidertrack", "sliderbar", "sliderarrowdec", "sliderarrowinc"}) {
    Element* element = part(document, tag);
    ASSERT_NE(element, nullptr);
    EXPECT_FALSE(element->layout_geometry().laid_out) << tag;
    EXPECT_EQ(element->border_box_size(), (Vector2f{0, 0})) << tag;
  }
  EXPECT_FLOAT_EQ(by_id(document, "r0")->border_box_size().x, 300);
  Element* hit = context->element_at_point({297, 60});
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->id(), "r0");
  context->render();
  EXPECT_EQ(draws_of(kTrack).first, -1);
  EXPECT_EQ(draws_of(kBar).first, -1);
  // Rows added later bring it in.
  by_id(document, "list")->set_inner_rml(rows(40));
  context->update();
  expect_parts(document, {{"sliderbar", 292, 52, 10, 24}}, "after the rows came");
}

TEST_F(ScrollbarTest, TrackAndBarAreDrawnOverTheRowsUnderTheAncestorsClipOnly) {
  // The frame clips at y 140; the list's own clip would end the scrollbar
  // at x 302 and start it at y 52 like the rows'.
  Document* document = show(kFlat + " #frame { overflow: hidden; height: 140px; }",
                            "<div id='frame'><div id='list'>" + rows(40) + "</div></div>");
  // A row added after the scrollbar, scrolled into sight at y 132, is
  // drawn under it too.
  Element* list = by_id(document, "list");
  list->append_child(std::make_unique<Element>("div"))->set_attribute("class", "row");
  context->update();
  list->set_scroll_top(1e9f);
  context->render();
  const auto row = draws_of(kRow), track = draws_of(kTrack), bar = draws_of(kBar);
  ASSERT_GE(row.first, 0);
  ASSERT_GE(track.first, 0);
  ASSERT_GE(bar.first, 0);
  EXPECT_LT(row.second, track.first);
  EXPECT_LT(track.second, bar.first);
  const RecordingRender::Draw& row_draw = render.draws[row.first];
  EXPECT_TRUE(row_draw.scissor_on);
  EXPECT_EQ(row_draw.scissor, (Rectanglei{2, 52, 302, 140}));
  for (int index : {track.first, bar.first}) {
    const RecordingRender::Draw& draw = render.draws[index];
    EXPECT_TRUE(draw.scissor_on);
    EXPECT_EQ(draw.scissor, (Rectanglei{0, 0, 800, 140})) << index;
  }
  EXPECT_EQ(render.draws[bar.first].translation, (Vector2f{292, 128}));
  const std::vector<Vertex>& vertices = render.geometry[render.draws[bar.first].geometry];
  ASSERT_EQ(vertices.size(), 4u);
  EXPECT_EQ(vertices[2].position, (Vector2f{10, 24}));
}

struct PartHit {
  float scroll;
  float x, y;
  const char* hit;  // a tag, or "#id"
};

TEST_F(ScrollbarTest, HitTestsReachTheBarAndTrack) {
  const PartHit cases[] = {
      {0, 297, 60, "sliderbar"},     {0, 297, 120, "slidertrack"}, {0, 292, 52, "sliderbar"},
      {0, 290, 60, "#list"},         {0, 100, 60, "#r0"},          {700, 297, 60, "slidertrack"},
      {700, 297, 140, "sliderbar"},  {700, 100, 60, "#r35"},       {700, 303, 60, "#list"},
  };
  Document* document = show(kFlat, "<div id='list'>" + rows(40) + "</div>");
  Element* list = by_id(document, "list");
  for (const PartHit& c : cases) {
    list->set_scroll_top(c.scroll);
    Element* hit = context->element_at_point({c.x, c.y});
    ASSERT_NE(hit, nullptr) << c.x << "," << c.y;
    const std::string got = c.hit[0] == '#' ? "#" + hit->id() : hit->tag_name();
    EXPECT_EQ(got, c.hit) << "at " << c.x << "," << c.y << " scrolled " << c.scroll;
  }
}

}  // namespace
}  // namespace vantrel::ui::layout::test
