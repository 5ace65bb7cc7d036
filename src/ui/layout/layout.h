// Layout's entry points for the context: laying out a shown document,
// placing its boxes in context pixels after scroll offsets, the paint
// order, and hit testing over it.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/types.h"

namespace vantrel::ui {
class Document;
class Element;
}

namespace vantrel::ui::layout {

// Gives every element that scrolls vertically a `scrollbarvertical` child
// (last) holding `sliderarrowdec`, `slidertrack` > `sliderbar` and
// `sliderarrowinc`, which the sheets style; its margin box narrows the
// content.
// True when one was added (the new elements need styling).
bool add_scrollbars(Document& document);
// Lays the document out in a context of `viewport` pixels (the initial
// containing block), then places it. `pass` differs from every earlier
// pass's number. `drop_down`, when given, is an open select's `selectbox`,
// laid out beside its select once the rest is placed.
void lay_out_document(Document& document, Vector2f viewport, uint32_t pass, Element* drop_down = nullptr);
// Context-pixel offsets and clip rectangles from the laid-out positions
// and the current scroll offsets.
void place_document(Document& document, Vector2f viewport);
// The laid-out elements and text nodes in paint order, back to front; an
// open `drop_down` and its content come last, over everything.
void build_paint_order(Document& document, std::vector<Element*>& out, Element* drop_down = nullptr);
// How far the scroller's scrollbar bar moves along its track between the
// first and the last scroll offset, in px; 0 without a laid-out bar.
float slider_travel(const Element& scroller);
// The topmost element of `paint_order` hit at `point`, honouring clips and
// pointer-events; null when none.
Element* hit_test(const std::vector<Element*>& paint_order, Vector2f point);

}  // namespace vantrel::ui::layout
