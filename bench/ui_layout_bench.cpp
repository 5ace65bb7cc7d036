// The UI layer's layout cost on the 600-element profile editor page with
// the built fonts: parsing, styling and laying it out whole, and the
// restyle and relayout after one class changes.
#include <benchmark/benchmark.h>

#include "ui/dom/element.h"
#include "ui_bench_page.h"

namespace {

using namespace vantrel::ui;
using namespace ui_bench_page;

// A figure for a page that was not laid out would mean nothing.
bool laid_out(const Document& document) {
  const Element* row = document.element_by_id("c-0");
  return row && row->border_box_size().x > 0 && row->border_box_size().y > 0;
}

void parse_style_and_lay_out(benchmark::State& state) {
  Layer layer(KORVO_FONT_DIR);
  time_whole_page(state, laid_out, "the page was not laid out");
}
BENCHMARK(parse_style_and_lay_out)->Unit(benchmark::kMicrosecond);

void restyle_after_one_class(benchmark::State& state) {
  Layer layer(KORVO_FONT_DIR);
  bool on = false;
  time_page_change(
      state, "tab-controls",
      [&on](Element& tab) {
        on = !on;
        tab.set_class("active", on);
      },
      laid_out, "the page was not laid out");
}
BENCHMARK(restyle_after_one_class)->Unit(benchmark::kMicrosecond);

}  // namespace
