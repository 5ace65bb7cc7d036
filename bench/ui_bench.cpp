// The UI layer's parse and style cost on a page the size of the keyboard
// profile editor (600 elements): loading the whole document, and the
// rebuild the menu does on every change (new rows into an existing page).
// The launcher's own sheets style it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "ui/context.h"
#include "ui/dom/document.h"
#include "ui/dom/element.h"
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
  }
  ~Layer() {
    shutdown();
    set_file_interface(nullptr);
    set_system_interface(nullptr);
  }
};

void load_and_style(benchmark::State& state) {
  Layer layer;
  time_whole_page(state, styled, "the page was not styled");
}
BENCHMARK(load_and_style)->Unit(benchmark::kMicrosecond);

void rebuild_rows(benchmark::State& state) {
  Layer layer;
  Context* context = create_context("launcher", {1280, 720});
  Document* document = context->load_document_from_memory(whole_document(), "launcher.rml");
  document->show();
  context->update();
  Element* prows = document->element_by_id("prows");
  const std::string rows_rml = editor_rows();
  for (auto _ : state) {
    prows->set_inner_rml(rows_rml);
    context->update();
    benchmark::DoNotOptimize(prows);
  }
  if (!styled(*document)) state.SkipWithError("the page was not styled");
}
BENCHMARK(rebuild_rows)->Unit(benchmark::kMicrosecond);

}  // namespace
