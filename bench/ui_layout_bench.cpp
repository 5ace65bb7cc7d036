// The UI layer's layout cost on the 600-element profile editor page with
// the built fonts: parsing, styling and laying it out whole, and the
// restyle and relayout after one class changes.
#include <benchmark/benchmark.h>

#include <string>

#include "ui/context.h"
#include "ui/text/font_engine.h"
#include "ui/ui.h"
#include "ui_bench_page.h"

namespace {

using namespace vantrel::ui;
using namespace ui_bench_page;

struct Layer {
  SheetFiles files;
  QuietSystem system;
  Layer() {
    set_file_interface(&files);
    set_system_interface(&system);
    initialise();
    for (auto [file, family, weight] : {std::tuple{"Inter-Regular.ttf", "Inter", 400},
                                        std::tuple{"Inter-SemiBold.ttf", "Inter", 600},
                                        std::tuple{"Inter-Bold.ttf", "Inter", 700},
                                        std::tuple{"promptfont.ttf", "promptfont", 400}})
      load_font_face(std::string(KORVO_FONT_DIR) + "/" + file, family, FontStyle::normal, weight);
  }
  ~Layer() {
    shutdown();
    set_file_interface(nullptr);
    set_system_interface(nullptr);
  }
};

// A figure for a page that was not laid out would mean nothing.
bool laid_out(const Document& document) {
  const Element* row = document.element_by_id("c-0");
  return row && row->border_box_size().x > 0 && row->border_box_size().y > 0;
}

void parse_style_and_lay_out(benchmark::State& state) {
  Layer layer;
  time_whole_page(state, laid_out, "the page was not laid out");
}
BENCHMARK(parse_style_and_lay_out)->Unit(benchmark::kMicrosecond);

void restyle_after_one_class(benchmark::State& state) {
  Layer layer;
  Context* context = create_context("launcher", {1280, 720});
  Document* document = context->load_document_from_memory(whole_document(), "launcher.rml");
  document->show();
  context->update();
  Element* tab = document->element_by_id("tab-controls");
  bool on = false;
  for (auto _ : state) {
    on = !on;
    tab->set_class("active", on);
    context->update();
    benchmark::DoNotOptimize(tab);
  }
  if (!laid_out(*document)) state.SkipWithError("the page was not laid out");
}
BENCHMARK(restyle_after_one_class)->Unit(benchmark::kMicrosecond);

}  // namespace
