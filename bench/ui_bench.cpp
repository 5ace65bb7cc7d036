// The UI layer's parse and style cost on a page the size of the keyboard
// profile editor (600 elements): loading the whole document, and the
// rebuild the menu does on every change (new rows into an existing page).
// The launcher's own sheets style it.
#include <benchmark/benchmark.h>

#include <string>

#include "ui/dom/element.h"
#include "ui_bench_page.h"

namespace {

using namespace vantrel::ui;
using namespace ui_bench_page;

void load_and_style(benchmark::State& state) {
  Layer layer;
  time_whole_page(state, styled, "the page was not styled");
}
BENCHMARK(load_and_style)->Unit(benchmark::kMicrosecond);

void rebuild_rows(benchmark::State& state) {
  Layer layer;
  const std::string rows_rml = editor_rows();
  time_page_change(
      state, "prows", [&rows_rml](Element& prows) { prows.set_inner_rml(rows_rml); }, styled,
      "the page was not styled");
}
BENCHMARK(rebuild_rows)->Unit(benchmark::kMicrosecond);

}  // namespace
