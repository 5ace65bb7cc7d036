// libFuzzer target for the layer's parsers and cascade. One input holds an
// RML document, an RCSS sheet and a list of operations, separated by the
// byte 0x1e. The sheet is linked from the document's head through an
// in-memory file interface; the operations change the tree and its state
// between updates. Queries must come back in document order without
// duplicates, and every computed length must stay finite and in range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pages_harness.h"
#include "ui/context.h"
#include "ui/dom/document.h"
#include "ui/dom/element.h"
#include "ui/dom/select.h"
#include "ui/ui.h"

namespace {

using namespace vantrel::ui;

constexpr char separator = '\x1e';
constexpr size_t max_operations = 48;

class QuietSystem : public SystemInterface {
 public:
  bool LogMessage(LogType, const std::string&) override { return true; }
};

void check(bool ok) {
  if (!ok) std::abort();
}

std::string_view take_part(std::string_view& rest) {
  size_t end = rest.find(separator);
  std::string_view part = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  return part;
}

// Links the sheet the way the launcher links its port sheet: before the
// first "</head>", or in a head of its own when there is none.
std::string with_sheet(std::string_view rml) {
  constexpr std::string_view link = R"(<link type="text/rcss" href="fuzz.rcss"/>)";
  size_t head_end = rml.find("</head>");
  if (head_end == std::string_view::npos) return "<head>" + std::string(link) + "</head>" + std::string(rml);
  return std::string(rml.substr(0, head_end)) + std::string(link) + std::string(rml.substr(head_end));
}

// Preorder positions of every element, without recursion: deep trees are
// part of the input.
std::unordered_map<const Element*, size_t> document_order(const Element& root) {
  std::unordered_map<const Element*, size_t> order;
  std::vector<const Element*> pending{&root};
  while (!pending.empty()) {
    const Element* element = pending.back();
    pending.pop_back();
    order.emplace(element, order.size());
    for (size_t i = element->child_count(); i-- > 0;) pending.push_back(element->child(i));
  }
  return order;
}

void check_query(const Document& document, std::string_view selectors) {
  std::vector<Element*> found = document.query_selector_all(selectors);
  auto order = document_order(document);
  size_t previous = 0;
  for (size_t i = 0; i < found.size(); ++i) {
    auto position = order.find(found[i]);
    check(position != order.end());
    // Strictly increasing from the document's own 0: descendants only, in
    // order, each once.
    check(position->second > previous);
    previous = position->second;
  }
  check(document.query_selector(selectors) == (found.empty() ? nullptr : found.front()));
}

// Pixel lengths are clamped when computed, so later conversions to int
// stay defined; percentages only need to be numbers.
bool in_range(const style::Length& length) {
  if (!std::isfinite(length.value)) return false;
  return length.unit != style::Length::Unit::px || std::fabs(length.value) <= style::kLengthLimit;
}

bool in_range(float px) { return std::isfinite(px) && std::fabs(px) <= style::kLengthLimit; }

void check_computed(const Document& document) {
  std::vector<const Element*> pending{&document};
  while (!pending.empty()) {
    const Element* element = pending.back();
    pending.pop_back();
    const style::ComputedValues& v = element->computed();
    check(in_range(v.font_size) && v.font_size >= 0);
    check(v.line_height.kind == style::LineHeight::Kind::normal || in_range(v.line_height.value));
    for (const style::Length* length : {&v.left, &v.top, &v.right, &v.bottom, &v.width, &v.height, &v.min_width,
                                        &v.min_height, &v.max_width, &v.max_height, &v.flex_basis}) {
      check(in_range(*length));
    }
    for (int side = 0; side < 4; ++side) {
      check(in_range(v.margin[side]) && in_range(v.padding[side]));
      check(in_range(v.border_width[side]) && v.border_width[side] >= 0);
    }
    check(std::isfinite(v.flex_grow) && std::isfinite(v.flex_shrink));
    for (size_t i = 0; i < element->child_count(); ++i) pending.push_back(element->child(i));
  }
}

// On the document in the capture phase: rewrites the target's parent
// while the event is on its way, as the menus' handlers rebuild the page.
class Rewriter : public EventListener {
 public:
  std::string rml;
  void ProcessEvent(Event& event) override {
    Element* target = event.target_element();
    if (target && target->parent_node()) target->parent_node()->set_inner_rml(rml);
  }
};

// Operations, one a line: a letter, then fields separated by tabs. The
// first field is a selector naming the element (empty: the document).
//   i sel rml     set_inner_rml       c sel name 0|1   set_class
//   p sel name v  set_property        q selectors      query_selector_all
//   f sel 0|1     focus (visible?)    h sel            hover
//   r ratio       dp ratio            u                update
//   e sel rml     "click" to the element, whose parent the capture
//                 listener rewrites with rml
//   m x y         pointer move            d n / D n  button n down / up
//   w dy          wheel                   k n        key n down
//   s sel value   a select's set_value    o sel      opens a select
void run(Context& context, Document& document, std::string_view operations) {
  Rewriter rewriter;
  document.add_event_listener("click", &rewriter, true);
  size_t count = 0;
  while (!operations.empty() && count++ < max_operations) {
    size_t end = operations.find('\n');
    std::string_view line = operations.substr(0, end);
    operations = end == std::string_view::npos ? std::string_view{} : operations.substr(end + 1);
    if (line.empty()) continue;
    char op = line[0];
    std::vector<std::string_view> fields;
    std::string_view rest = line.substr(1);
    for (size_t tab; (tab = rest.find('\t')) != std::string_view::npos; rest = rest.substr(tab + 1)) {
      fields.push_back(rest.substr(0, tab));
    }
    fields.push_back(rest);
    auto field = [&](size_t i) { return i < fields.size() ? fields[i] : std::string_view{}; };
    Element* target = field(0).empty() ? &document : document.query_selector(field(0));
    switch (op) {
      case 'i':
        if (target) target->set_inner_rml(field(1));
        break;
      case 'c':
        if (target) target->set_class(field(1), field(2) != "0");
        break;
      case 'p':
        if (target) target->set_property(field(1), field(2));
        break;
      case 'q':
        check_query(document, field(0));
        break;
      case 'f':
        if (target) target->focus(field(1) != "0");
        break;
      case 'h':
        context.set_hover(target);
        break;
      case 'r':
        context.set_density_independent_pixel_ratio(std::strtof(std::string(field(0)).c_str(), nullptr));
        break;
      case 'u':
        context.update();
        check_computed(document);
        break;
      case 'e':
        if (target) {
          rewriter.rml = std::string(field(1));
          target->dispatch_event("click", {}, true);
        }
        break;
      case 'm':
        context.process_mouse_move(std::atoi(std::string(field(0)).c_str()), std::atoi(std::string(field(1)).c_str()),
                                   0);
        break;
      case 'd':
      case 'D': {
        const int button = std::atoi(std::string(field(0)).c_str());
        if (op == 'd')
          context.process_mouse_button_down(button, 0);
        else
          context.process_mouse_button_up(button, 0);
        break;
      }
      case 'w':
        context.process_mouse_wheel(std::strtof(std::string(field(0)).c_str(), nullptr), 0);
        break;
      case 'k':
        context.process_key_down(static_cast<KeyId>(std::atoi(std::string(field(0)).c_str()) & 0xff), 0);
        break;
      case 's':
        if (target && target->as_select()) target->as_select()->set_value(field(1));
        break;
      case 'o':
        if (target && target->as_select()) target->as_select()->open();
        break;
      default:
        break;
    }
  }
  document.remove_event_listener("click", &rewriter, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view rml = take_part(input);
  std::string_view sheet = take_part(input);

  pages_test::MemoryFiles files;
  files.files["fuzz.rcss"] = std::string(sheet);
  QuietSystem system;
  set_file_interface(&files);
  set_system_interface(&system);
  set_render_interface(nullptr);
  check(initialise());
  Context* context = create_context("fuzz", {1280, 720});
  check(context != nullptr);
  Document* document = context->load_document_from_memory(with_sheet(rml), "fuzz.rml");
  if (document) {
    document->show();
    context->update();
    check_computed(*document);
    run(*context, *document, input);
    context->update();
    check_computed(*document);
  }
  shutdown();
  set_file_interface(nullptr);
  set_system_interface(nullptr);
  return 0;
}
