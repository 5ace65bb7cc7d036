// Bad input: huge, NaN and negative local properties, trees far deeper
// than the stack, contexts of extreme sizes, and the dp ratio.
#include "layout_support.h"

namespace vantrel::ui::layout::test {
namespace {

// Feeds the layout extreme styles, nesting, context sizes and pixel ratios, and checks that it
// still ends with defined boxes. Each test builds a document with show, drives layout and, in most
// tests, painting on it, and hides it before the next case. The first two tests judge boxes mainly
// through finite_box, while the last two expect exact sizes and places. A size or ratio set on the
// context stays until the next case sets it again.
class BadInputTest : public LayoutTest {
 protected:
  static bool finite_box(const Element* element) {
    const Vector2f at = element->absolute_offset(), size = element->border_box_size();
    // An offset may be negative, as "left: -1e30dp" asks, but a size may not; isfinite is needed
    // besides, as infinity passes the >= 0 test.
    return std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(size.x) && std::isfinite(size.y) &&
           size.x >= 0 && size.y >= 0;
  }
};

TEST_F(BadInputTest, HugeNanAndNegativeLocalPropertiesGiveADefinedLayout) {
  const std::pair<const char*, const char*> properties[] = {
      {"width", "1e30dp"},   {"height", "1e30dp"},  {"left", "-1e30dp"},   {"top", "1e30px"},
      {"width", "NaNpx"},    {"left", "nan"},       {"width", "-50px"},    {"height", "-10px"},
      {"padding-left", "-5px"}, {"margin-top", "-1e30px"}, {"font-size", "1e30dp"}, {"line-height", "-4px"},
      {"min-width", "1e30px"}, {"max-height", "-3px"}, {"border-left-width", "-2px"}, {"flex-basis", "1e30px"},
  };
  for (const char* position : {"static", "relative", "absolute"}) {
    for (auto [name, value] : properties) {
      // A fresh document for each pair keeps one bad value from mixing with another. #r is a flex
      // container, so flex-basis bears on #a, and #b shows whether #a's value spoils a sibling.
      Document* document = show("div { display: block; } #r { display: flex; }",
                                "<div id='r'><div id='a'>text in a box</div><div id='b'/></div>");
      Element* a = by_id(document, "a");
      a->set_property("position", position);
      a->set_property(name, value);
      context->update();
      context->render();
      EXPECT_TRUE(finite_box(a)) << position << " " << name << ": " << value;
      EXPECT_TRUE(finite_box(by_id(document, "b"))) << position << " " << name << ": " << value;
      context->element_at_point({10, 10});
      document->hide();
    }
  }
}

std::string nested(const char* open, const char* close, int depth) {
  std::string out;
  for (int i = 0; i < depth; ++i) out += open;
  out += "<div id='deepest'>x</div>";
  for (int i = 0; i < depth; ++i) out += close;
  return out;
}

struct DeepCase {
  const char* name;
  const char* open;
  const char* close;
};

TEST_F(BadInputTest, TenThousandNestedBoxesAreRefusedPastTheDepthLimit) {
  const DeepCase cases[] = {
      {"flex", "<div class='f'>", "</div>"},
      {"block", "<div>", "</div>"},
      {"span", "<span>", "</span>"},
      {"inline-block", "<div class='ib'>", "</div>"},
      {"relative", "<div class='rel'>", "</div>"},
      {"scroller", "<div class='scroll'>", "</div>"},
  };
  for (const DeepCase& c : cases) {
    Document* document = show("div { display: block; } .f { display: flex; } .ib { display: inline-block; } "
                              ".rel { position: relative; top: 1px; } .scroll { overflow: auto; max-height: 50px; }",
                              nested(c.open, c.close, 10000));
    context->render();
    Element* deepest = by_id(document, "deepest");
    // The innermost div is still in the tree, so by_id finds it, but past the limit it gets no box
    // and its size is zero.
    EXPECT_EQ(deepest->border_box_size(), (Vector2f{0, 0})) << c.name;
    EXPECT_TRUE(finite_box(document)) << c.name;
    EXPECT_NE(log.all().find("not laid out"), std::string::npos) << c.name;
    // Neither call has a result to compare; they only have to return, the first on an element
    // without a box.
    deepest->scroll_into_view();
    context->element_at_point({1, 1});
    document->hide();
  }
}

TEST_F(BadInputTest, ExtremeContextSizesLayOutAndPaint) {
  for (Vector2i size : {Vector2i{1, 1}, Vector2i{16384, 16384}}) {
    context->set_dimensions(size);
    Document* document = show("body { height: 100%; } div { display: block; } #a { width: 50%; height: 100%; background-color: #f00; } "
                              "#b { position: absolute; right: 0; bottom: 0; width: 10px; height: 10px; "
                              "background-color: #0f0; overflow: hidden; }",
                              "<div id='a'>words that wrap in a tiny box</div><div id='b'>x</div>");
    context->render();
    const float side = static_cast<float>(size.x);
    EXPECT_EQ(by_id(document, "a")->border_box_size(), (Vector2f{side / 2, side})) << size.x;
    // In the 1 px context the 10 px box hangs out of the corner: 1 - 10 puts it at -9 on both
    // axes.
    EXPECT_EQ(by_id(document, "b")->absolute_offset(), (Vector2f{side - 10, side - 10})) << size.x;
    document->hide();
  }
}

TEST_F(BadInputTest, BoxesScaleWithTheDpRatio) {
  struct RatioCase {
    float ratio;
    Box a, b;
  };
  // At 1.5, #a starts at 7.5 and is 30 high, and the 7.5 px margins between the boxes collapse
  // into one, so #b starts at 7.5 + 30 + 7.5 = 45. Its 600dp would be 900 px, which max-width cuts
  // to the context's 800.
  const RatioCase cases[] = {
      {0.5f, {"a", 5, 2.5f, 50, 10}, {"b", 0, 15, 300, 10}},
      {1.0f, {"a", 10, 5, 100, 20}, {"b", 0, 30, 600, 20}},
      {1.5f, {"a", 15, 7.5f, 150, 30}, {"b", 0, 45, 800, 30}},
  };
  for (const RatioCase& c : cases) {
    context->set_density_independent_pixel_ratio(c.ratio);
    Document* document = show("div { display: block; } #a { margin: 5dp 10dp; width: 100dp; height: 20dp; } "
                              "#b { width: 600dp; max-width: 100%; height: 20dp; margin-top: 5dp; }",
                              "<div id='a'/><div id='b'/>");
    expect_boxes(document, {c.a, c.b}, "ratio " + std::to_string(c.ratio));
    document->hide();
  }
}

}  // namespace
}  // namespace vantrel::ui::layout::test
