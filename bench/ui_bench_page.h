// The page the UI benchmarks measure: the keyboard profile editor (600
// elements) inside the launcher's panel, with the launcher's sheets served
// from memory so disk reads stay out of the figures.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>

#include "ui/context.h"
#include "ui/dom/document.h"
#include "ui/dom/element.h"
#include "ui/interfaces.h"
#include "ui/text/font_engine.h"
#include "ui/ui.h"

namespace ui_bench_page {

using namespace vantrel::ui;

constexpr int rows = 75;  // 8 elements a row

// Serves the launcher's sheets from memory; other paths (fonts) go to the
// disk, read once.
class SheetFiles : public FileInterface {
 public:
  SheetFiles() {
    for (const char* name : {"launcher.rcss", "panel.rcss", "controls.rcss"}) {
      std::ifstream in(std::string(KORVO_FRONTEND_ASSETS) + "/" + name, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      files_[name] = text.str();
    }
  }
  FileHandle Open(const std::string& path) override {
    auto found = files_.find(path);
    if (found == files_.end()) {
      std::ifstream in(path, std::ios::binary);
      if (!in) return 0;
      std::stringstream text;
      text << in.rdbuf();
      found = files_.emplace(path, text.str()).first;
    }
    open_[next_] = {&found->second, 0};
    return next_++;
  }
  void Close(FileHandle file) override { open_.erase(file); }
  size_t Read(void* buffer, size_t size, FileHandle file) override {
    auto& [text, position] = open_.at(file);
    size_t count = std::min(size, text->size() - position);
    std::memcpy(buffer, text->data() + position, count);
    position += count;
    return count;
  }
  bool Seek(FileHandle file, long offset, SeekOrigin origin) override {
    auto& [text, position] = open_.at(file);
    long base = origin == SeekOrigin::set ? 0 : origin == SeekOrigin::current ? long(position) : long(text->size());
    if (base + offset < 0 || base + offset > long(text->size())) return false;
    position = size_t(base + offset);
    return true;
  }
  size_t Tell(FileHandle file) override { return open_.at(file).second; }

 private:
  std::map<std::string, std::string> files_;
  std::map<FileHandle, std::pair<const std::string*, size_t>> open_;
  FileHandle next_ = 1;
};

class QuietSystem : public SystemInterface {
 public:
  bool LogMessage(LogType, const std::string&) override { return true; }
};

// The layer set up over the in-memory sheets for one benchmark; with a
// font folder, the built Inter faces and the prompt font are loaded too,
// so that text is shaped and laid out.
struct Layer {
  SheetFiles files;
  QuietSystem system;
  explicit Layer(const std::string& font_folder = "") {
    set_file_interface(&files);
    set_system_interface(&system);
    initialise();
    if (font_folder.empty()) return;
    for (auto [file, family, weight] : {std::tuple{"Inter-Regular.ttf", "Inter", 400},
                                        std::tuple{"Inter-SemiBold.ttf", "Inter", 600},
                                        std::tuple{"Inter-Bold.ttf", "Inter", 700},
                                        std::tuple{"promptfont.ttf", "promptfont", 400}})
      load_font_face(font_folder + "/" + file, family, FontStyle::normal, weight);
  }
  ~Layer() {
    shutdown();
    set_file_interface(nullptr);
    set_system_interface(nullptr);
  }
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;
};

// The profile editor's rows: a label, two binding slots and a clear button.
std::string editor_rows() {
  std::string out = R"(<div class="chead"><div class="ctitle">Keyboard</div><div class="pspacer"></div>)"
                    R"(<div id="c-back" class="button focusable" act="ctl-back">Go back</div></div>)";
  for (int i = 0; i < rows; ++i) {
    std::string n = std::to_string(i);
    out += R"(<div id="c-)" + n + R"(" class="crow"><div class="clabel">Control )" + n + R"(</div><div class="cslots">)";
    out += R"(<div id="s-)" + n + R"(-0" class="cslot focusable" act="bind:)" + n + R"(:0"><span class="btext">Key )" + n + "</span></div>";
    out += R"(<div id="s-)" + n + R"(-1" class="cslot focusable" act="bind:)" + n + R"(:1"><span class="bglyph">)" "\u21a7" "</span></div>";
    out += R"(<div id="t-)" + n + R"(" class="ctrash focusable" act="ctl-clear:)" + n + R"(">)" "\u2717" "</div></div></div>";
  }
  return out;
}

std::string panel_with(const std::string& rows_rml) {
  return R"(<div id="shade"></div><div id="panel"><div id="ptabs"><div id="tab-controls" class="ptab focusable active" act="tab:1">Controls</div></div>)"
         R"(<div id="pbody"><div id="prows">)" + rows_rml +
         R"(</div><div id="pdesc"><div id="pdesc-title"></div><div id="pdesc-text"></div><div id="pdesc-note"></div></div></div>)"
         R"(<div id="pfoot"><div id="phints"></div><div id="pending"></div></div></div>)";
}

std::string whole_document() {
  return R"(<rml><head><title>Launcher</title><link type="text/rcss" href="launcher.rcss"/>)"
         R"(<link type="text/rcss" href="panel.rcss"/><link type="text/rcss" href="controls.rcss"/></head>)"
         R"(<body class="panel-open"><div id="page">)" + panel_with(editor_rows()) + "</div></body></rml>";
}

// A figure for a page the sheets did not reach would mean nothing.
bool styled(const Document& document) {
  const Element* row = document.element_by_id("c-0");
  return row && row->computed().display == style::Display::flex;
}

// The whole page loaded, shown and updated in a fresh context each round;
// `check` says whether the round reached what is being measured.
template <typename State, typename Check>
void time_whole_page(State& state, Check check, const char* error) {
  const std::string text = whole_document();
  for (auto _ : state) {
    Context* context = create_context("launcher", {1280, 720});
    Document* document = context->load_document_from_memory(text, "launcher.rml");
    document->show();
    context->update();
    benchmark::DoNotOptimize(document);
    state.PauseTiming();
    if (!check(*document)) state.SkipWithError(error);
    remove_context("launcher");
    state.ResumeTiming();
  }
}

// The whole page loaded, shown and updated once; each round applies
// `change` to the element `id` and updates again. `check` says whether the
// page reached what is being measured.
template <typename State, typename Change, typename Check>
void time_page_change(State& state, const char* id, Change change, Check check, const char* error) {
  Context* context = create_context("launcher", {1280, 720});
  Document* document = context->load_document_from_memory(whole_document(), "launcher.rml");
  document->show();
  context->update();
  Element* changed = document->element_by_id(id);
  if (changed == nullptr) {
    state.SkipWithError(error);
    return;
  }
  for (auto _ : state) {
    change(*changed);
    context->update();
    benchmark::DoNotOptimize(changed);
  }
  if (!check(*document)) state.SkipWithError(error);
}

}  // namespace ui_bench_page
