// Painting through a recording render interface: paint order, scissors
// intersected down the tree, snapped offsets, premultiplied colours,
// pictures and text textures, and geometry compiled once.
#include "layout_support.h"

namespace vantrel::ui::layout::test {
namespace {

// The render interface records draws by geometry handle and knows nothing of elements, so the
// tests recognise a box by the colour of its first vertex. Boxes that a test must tell apart
// therefore need different colours.
class PaintTest : public LayoutTest {
 protected:
  // The first vertex colour of each draw, in draw order.
  std::vector<PremultipliedColour> drawn_colours() {
    std::vector<PremultipliedColour> out;
    for (const auto& draw : render.draws) {
      // find() rather than operator[], which would add an empty entry for an unknown handle. Such
      // draws, and those without vertices, are left out, so the result can be shorter than
      // render.draws.
      auto it = render.geometry.find(draw.geometry);
      if (it != render.geometry.end() && !it->second.empty()) out.push_back(it->second[0].colour);
    }
    return out;
  }
  // Returns the first match in draw order, or null. The pointer leads into render.draws and must
  // not be used once that list is cleared or another frame is rendered into it.
  const RecordingRender::Draw* draw_of_colour(PremultipliedColour colour) {
    for (const auto& draw : render.draws) {
      auto it = render.geometry.find(draw.geometry);
      if (it != render.geometry.end() && !it->second.empty() && it->second[0].colour == colour) return &draw;
    }
    return nullptr;
  }
};

// All are opaque, so premultiplying leaves the channels as the style sheet gives them and an exact
// comparison works.
constexpr PremultipliedColour kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255};
constexpr PremultipliedColour kYellow{255, 255, 0, 255}, kMagenta{255, 0, 255, 255};

// The source order is a, e, b, c, d. Painting starts with c at z-index -1, then b in flow, then a
// and d, which are positioned without a z-index and keep their source order, and ends with e at 5.
TEST_F(PaintTest, InFlowBoxesComeFirstThenPositionedOnesByZIndex) {
  show("div { display: block; height: 10px; width: 10px; } "
       "#a { position: relative; background-color: #f00; } #e { position: absolute; z-index: 5; "
       "background-color: #f0f; } #b { background-color: #0f0; } #c { position: absolute; z-index: -1; "
       "background-color: #00f; } #d { position: absolute; background-color: #ff0; }",
       "<div id='a'/><div id='e'/><div id='b'/><div id='c'/><div id='d'/>");
  context->render();
  const std::vector<PremultipliedColour> expected{kBlue, kGreen, kRed, kYellow, kMagenta};
  EXPECT_EQ(drawn_colours(), expected);
}

// #outer covers 10 to 110 on both axes. #inner starts at 10 + 40 = 50 and would reach 250, so the
// overlap is 50 to 110. The expected rectangle holds edges, not a size, which would be 60 by 60.
TEST_F(PaintTest, ScissorsIntersectDownTheTree) {
  show("div { display: block; } #outer { margin: 10px; width: 100px; height: 100px; overflow: hidden; } "
       "#inner { margin: 40px; width: 200px; height: 200px; overflow: hidden; } "
       "#leaf { width: 300px; height: 300px; background-color: #f00; } "
       "#free { position: absolute; left: 0; top: 500px; width: 5px; height: 5px; background-color: #0f0; }",
       "<div id='outer'><div id='inner'><div id='leaf'/></div></div><div id='free'/>");
  context->render();
  const RecordingRender::Draw* leaf = draw_of_colour(kRed);
  ASSERT_NE(leaf, nullptr);
  EXPECT_TRUE(leaf->scissor_on);
  EXPECT_EQ(leaf->scissor, (Rectanglei{50, 50, 110, 110}));
  const RecordingRender::Draw* free = draw_of_colour(kGreen);
  ASSERT_NE(free, nullptr);
  // #free has no clipping ancestor, so the scissor set for #leaf must not carry over to it.
  EXPECT_FALSE(free->scissor_on);
  EXPECT_FALSE(render.scissor_on) << "the scissor is off after the frame";
}

// Left and right edges are rounded separately, not the width. #a runs from 10.4 to 30.7 and paints
// 10 to 31; #b runs from 10.6 to 30.9 and paints 11 to 31. Equal widths of 20.3 thus become 21 and
// 20 pixels, and boxes that share an edge still meet.
TEST_F(PaintTest, EdgesSnapToWholePixelsAtPaintTime) {
  Document* document = show(
      "div { display: block; height: 10px; } #a { margin-left: 10.4px; width: 20.3px; background-color: #f00; } "
      "#b { margin-left: 10.6px; width: 20.3px; background-color: #0f0; }",
      "<div id='a'/><div id='b'/>");
  EXPECT_FLOAT_EQ(by_id(document, "a")->absolute_offset().x, 10.4f) << "layout keeps fractions";
  context->render();
  struct Expected {
    PremultipliedColour colour;
    float x, right;
  };
  for (const Expected& e : {Expected{kRed, 10, 31}, Expected{kGreen, 11, 31}}) {
    const RecordingRender::Draw* draw = draw_of_colour(e.colour);
    ASSERT_NE(draw, nullptr);
    EXPECT_FLOAT_EQ(draw->translation.x, e.x);
    // Indexing cannot add an entry here, since draw_of_colour found this handle with vertices in
    // it. Vertex 1 is on the right edge, relative to the translation.
    const std::vector<Vertex>& vertices = render.geometry[draw->geometry];
    EXPECT_FLOAT_EQ(draw->translation.x + vertices[1].position.x, e.right);
  }
}

// The 60px paragraph breaks the span between its words. The span's border box encloses both lines,
// 2 * 20 = 40 high, while the paint is one rectangle per line, both held in one geometry.
TEST_F(PaintTest, AnInlineBoxOverTwoLinesPaintsAPieceOnEach) {
  Document* document = show("div { display: block; } #p { width: 60px; line-height: 20px; } #s { background-color: #f00; }",
                            "<div id='p'><span id='s'>wwww wwww</span></div>");
  EXPECT_FLOAT_EQ(by_id(document, "s")->border_box_size().y, 40);
  context->render();
  const RecordingRender::Draw* span = draw_of_colour(kRed);
  ASSERT_NE(span, nullptr);
  const std::vector<Vertex>& vertices = render.geometry[span->geometry];
  // Four vertices per piece. The count must hold before the indexing below: 0 and 2 give the top
  // and bottom of the first piece, 4 and 6 those of the second.
  ASSERT_EQ(vertices.size(), 8u);
  EXPECT_FLOAT_EQ(vertices[0].position.y, 0);
  EXPECT_FLOAT_EQ(vertices[2].position.y, 20);
  EXPECT_FLOAT_EQ(vertices[4].position.y, 20);
  EXPECT_FLOAT_EQ(vertices[6].position.y, 40);
}

// Half of 255 is 127.5, which rounds to 128 in both red and alpha. The border's alpha of hex 80 is
// 128 already, and scales its green from 255 to 128.
TEST_F(PaintTest, ColoursArePremultiplied) {
  show("div { display: block; height: 10px; } #a { background-color: rgba(255, 0, 0, 0.5); border-width: 2px; "
       "border-color: #00ff0080; }",
       "<div id='a'/>");
  context->render();
  ASSERT_FALSE(render.draws.empty());
  // Background and border share the first draw's geometry: the background takes the first four
  // vertices, so the border starts at index 4.
  const std::vector<Vertex>& vertices = render.geometry[render.draws[0].geometry];
  EXPECT_EQ(vertices[0].colour, (PremultipliedColour{128, 0, 0, 128}));
  EXPECT_EQ(vertices[4].colour, (PremultipliedColour{0, 128, 0, 128}));
}

TEST_F(PaintTest, PicturesLoadFromTheDocumentsFolderAndDrawTextured) {
  Document* document = show("img { margin: 3px; }", "<img id='pic' src='pics/a.png'/><img id='gone' src='missing.png'/>");
  // Checked before render(), because layout needs the picture sizes and so has to load them first.
  // The missing picture is requested too, and ends up with an empty box.
  ASSERT_GE(render.loaded.size(), 2u);
  EXPECT_EQ(render.loaded[0], "/pages/pics/a.png");
  EXPECT_EQ(by_id(document, "pic")->border_box_size(), (Vector2f{40, 20}));
  EXPECT_EQ(by_id(document, "gone")->border_box_size(), (Vector2f{0, 0}));
  context->render();
  bool textured = false;
  // Gathered over the whole frame, so the picture's place in the draw order does not matter.
  for (const auto& draw : render.draws) textured |= draw.texture == 1001;
  EXPECT_TRUE(textured);
}

TEST_F(PaintTest, PicturesTakeTheirSizeInEveryFormattingContext) {
  // The recording interface's pictures are 40 x 20.
  Document* document = show(
      "div { display: block; } #r { display: flex; } #blk { display: block; } #abs { position: absolute; left: 0; "
      "top: 100px; } #wide { height: 30px; } #pct { position: absolute; right: 0; top: 0; height: 50%; }",
      "<div id='r'><img id='flexed' src='a.png'/></div><img id='blk' src='a.png'/><img id='abs' src='a.png'/>"
      "<div><img id='half' src='a.png' width='80'/><img id='wide' src='a.png'/></div><img id='pct' src='a.png'/>");
  // One given dimension sets the other by the 2:1 ratio: width 80 gives height 40, and height 30
  // gives width 60. #pct takes half of the context's 600 as its height, so it is 600 wide, and
  // right: 0 puts it at 800 - 600 = 200.
  expect_boxes(document,
               {{"flexed", 0, 0, 40, 20}, {"blk", 0, 20, 40, 20}, {"abs", 0, 100, 40, 20}, {"half", -1, -1, 80, 40},
                {"wide", -1, -1, 60, 30}, {"pct", 200, 0, 600, 300}},
               "pictures");
}

// The div has no background, so the text supplies the draws. Its colour travels in the vertices,
// not in the texture.
TEST_F(PaintTest, TextDrawsWithAnAtlasTextureInItsColour) {
  show("div { display: block; color: #0000ff; }", "<div>Hi</div>");
  context->render();
  ASSERT_FALSE(render.draws.empty());
  EXPECT_NE(render.draws.back().texture, 0u);
  EXPECT_EQ(render.geometry[render.draws.back().geometry][0].colour, kBlue);
}

TEST_F(PaintTest, GeometryIsCompiledOnceAndAgainOnlyWhenTheBoxChanges) {
  Document* document = show("div { display: block; height: 10px; background-color: #f00; } .on { background-color: #00f; }",
                            "<div id='a'/><div id='b'/>");
  context->render();
  // Taken after the first frame, when both boxes have been compiled, as the mark for the two
  // checks below.
  const size_t first = render.compiled;
  render.draws.clear();
  context->update();
  context->render();
  EXPECT_EQ(render.compiled, first) << "nothing changed";
  // The class rule outranks the div rule, so #b turns blue. update() has to come before render()
  // for the new style to reach the frame.
  by_id(document, "b")->set_class("on", true);
  context->update();
  render.draws.clear();
  context->render();
  // Asks for more compilations without fixing how many. The colours below then show that #a still
  // draws as before.
  EXPECT_GT(render.compiled, first);
  const std::vector<PremultipliedColour> expected{kRed, kBlue};
  EXPECT_EQ(drawn_colours(), expected);
}

TEST_F(PaintTest, HiddenDocumentsAndDisplayNoneAreNotPainted) {
  Document* document = show("div { display: block; height: 10px; background-color: #f00; } #n { display: none; "
                            "background-color: #0f0; }",
                            "<div id='a'/><div id='n'/>");
  context->render();
  // The red box proves that the frame was painted at all, so the absence of green means something.
  EXPECT_EQ(drawn_colours(), std::vector<PremultipliedColour>{kRed});
  document->hide();
  context->update();
  // Drops the draws of the visible frame, which would otherwise make the check below fail.
  render.draws.clear();
  context->render();
  EXPECT_TRUE(render.draws.empty());
}

}  // namespace
}  // namespace vantrel::ui::layout::test
