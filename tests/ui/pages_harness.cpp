/*
 * Backs the page tests with files held in memory or on disk, a log kept line by line, and computed
 * styles turned into text. A Layer takes a file interface it does not own, installs it with its
 * own recording system, and only then initialises, so the file interface has to outlive the Layer.
 * A test makes a context through the Layer, loads a page and compares the strings of describe(),
 * text_content() or child_outline() with literals. The log gathers in the Layer's system, where
 * problems() picks out the serious lines. In both file classes handle 0 stands for a file that
 * could not be opened.
 */
#include "pages_harness.h"

#include <algorithm>
#include <cstring>

#include "ui/context.h"
#include "ui/dom/element.h"
#include "ui/ui.h"

namespace vantrel::ui::pages_test {

// The handle keeps a pointer to the string in `files`, not a copy, so an entry must stay in the
// map while it is open. Adding other entries is fine, since std::map does not move its nodes.
// Handles count up from 1, which keeps 0 free for "not found".
FileHandle MemoryFiles::Open(const std::string& path) {
  auto found = files.find(path);
  if (found == files.end()) return 0;
  FileHandle handle = next_++;
  open_[handle] = {&found->second, 0};
  return handle;
}

void MemoryFiles::Close(FileHandle file) { open_.erase(file); }

size_t MemoryFiles::Read(void* buffer, size_t size, FileHandle file) {
  auto found = open_.find(file);
  if (found == open_.end()) return 0;
  OpenFile& open = found->second;
  // Clamps to what is left: in a 10-byte file at position 8, asking for 5 bytes gives 2, and the
  // next read gives 0. The subtraction cannot wrap because Seek keeps the position within the
  // size.
  size_t count = std::min(size, open.content->size() - open.position);
  std::memcpy(buffer, open.content->data() + open.position, count);
  open.position += count;
  return count;
}

bool MemoryFiles::Seek(FileHandle file, long offset, SeekOrigin origin) {
  auto found = open_.find(file);
  if (found == open_.end()) return false;
  OpenFile& open = found->second;
  long base = origin == SeekOrigin::set       ? 0
              : origin == SeekOrigin::current ? static_cast<long>(open.position)
                                              : static_cast<long>(open.content->size());
  // An offset of -4 from the end of a 10-byte file gives 6. The end itself (10) is a valid target;
  // anything outside 0..10 is refused and leaves the position as it was.
  long target = base + offset;
  if (target < 0 || target > static_cast<long>(open.content->size())) return false;
  open.position = static_cast<size_t>(target);
  return true;
}

size_t MemoryFiles::Tell(FileHandle file) {
  auto found = open_.find(file);
  // Position 0 is a real answer, so an unknown handle is reported as SIZE_MAX instead.
  return found == open_.end() ? SIZE_MAX : found->second.position;
}

namespace {
// The handle is the FILE pointer itself, so no table of open files is needed, and a failed fopen
// turns into handle 0 by the cast alone.
FILE* as_file(FileHandle file) { return reinterpret_cast<FILE*>(file); }
}  // namespace

FileHandle FolderFiles::Open(const std::string& path) {
  std::string full = root_ + "/" + path;
  // Binary mode keeps bytes and offsets as they are on disk, also on platforms whose text mode
  // translates line ends.
  return reinterpret_cast<FileHandle>(std::fopen(full.c_str(), "rb"));
}

void FolderFiles::Close(FileHandle file) {
  // fclose must not be given a null pointer, so closing the handle of a failed Open does nothing.
  // Read, Seek and Tell need a handle from a successful Open.
  if (file) std::fclose(as_file(file));
}

size_t FolderFiles::Read(void* buffer, size_t size, FileHandle file) {
  return std::fread(buffer, 1, size, as_file(file));
}

bool FolderFiles::Seek(FileHandle file, long offset, SeekOrigin origin) {
  int whence = origin == SeekOrigin::set ? SEEK_SET : origin == SeekOrigin::current ? SEEK_CUR : SEEK_END;
  return std::fseek(as_file(file), offset, whence) == 0;
}

size_t FolderFiles::Tell(FileHandle file) {
  long position = std::ftell(as_file(file));
  return position < 0 ? SIZE_MAX : static_cast<size_t>(position);
}

bool RecordingSystem::LogMessage(LogType type, const std::string& message) {
  lines.push_back({type, message});
  return true;
}

std::string RecordingSystem::problems() const {
  std::string out;
  for (const Line& line : lines) {
    // Relies on LogType listing the most severe types first. An empty result means nothing of
    // warning level or above was logged, which lets a test compare it with "".
    if (line.type <= LogType::warning) out += line.text + "\n";
  }
  return out;
}

Layer::Layer(FileInterface* files) {
  set_file_interface(files);
  set_system_interface(&system);
  // The tests built on this read styles, layout and hits and do not draw, so there is no render
  // interface.
  set_render_interface(nullptr);
  initialise();
}

Layer::~Layer() {
  // Shutdown comes first, while the file and system interfaces can still be called. The pointers
  // are then cleared because `system` dies with this object and the global one would dangle.
  shutdown();
  set_file_interface(nullptr);
  set_system_interface(nullptr);
}

Context* Layer::make_context(const std::string& name) { return create_context(name, {1280, 720}); }

std::string text_content(const Element& element) {
  std::string out;
  std::vector<const Element*> pending{&element};
  while (!pending.empty()) {
    const Element* next = pending.back();
    pending.pop_back();
    if (next->is_text()) out += next->text();
    // Children go on the stack last to first, so the first child is popped next and the text comes
    // out in document order: for "a", a span holding "b", then "c", the result is "abc". The test
    // before the decrement makes the unsigned loop stop at an element without children.
    for (size_t i = next->child_count(); i-- > 0;) pending.push_back(next->child(i));
  }
  return out;
}

std::vector<std::string> child_outline(const Element& element) {
  std::vector<std::string> out;
  for (size_t i = 0; i < element.child_count(); ++i) {
    const Element* child = element.child(i);
    if (child->is_text()) continue;
    std::string line = child->tag_name();
    if (!child->id().empty()) line += "#" + child->id();
    for (const std::string& name : child->classes()) line += "." + name;
    out.push_back(line);
  }
  return out;
}

namespace {

using style::Length;

std::string number(float value) {
  char text[32];
  // %g drops trailing zeros, so 420 gives "420" and 22.5 gives "22.5". It keeps six significant
  // digits; 1234567 would come out as "1.23457e+06".
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

std::string length(const Length& value) {
  switch (value.unit) {
    case Length::Unit::px: return number(value.value) + "px";
    case Length::Unit::percent: return number(value.value) + "%";
    case Length::Unit::auto_: return "auto";
    case Length::Unit::none: return "none";
  }
  return "?";
}

std::string colour(Colour value) {
  char text[16];
  // Opaque colours lose their alpha digits; 74, 163, 255 with alpha 34 gives "#4aa3ff22".
  if (value.alpha == 255) {
    std::snprintf(text, sizeof text, "#%02x%02x%02x", value.red, value.green, value.blue);
  } else {
    std::snprintf(text, sizeof text, "#%02x%02x%02x%02x", value.red, value.green, value.blue, value.alpha);
  }
  return text;
}

// The array reference fixes the count at four in the type. Equal sides are not shortened: a zero
// margin reads "0px 0px 0px 0px".
template <typename T, typename Format>
std::string sides(const T (&values)[4], Format format) {
  return format(values[0]) + " " + format(values[1]) + " " + format(values[2]) + " " + format(values[3]);
}

std::string px(float value) { return number(value) + "px"; }

const char* display_name(style::Display value) {
  switch (value) {
    case style::Display::none: return "none";
    case style::Display::block: return "block";
    case style::Display::inline_: return "inline";
    case style::Display::inline_block: return "inline-block";
    case style::Display::flex: return "flex";
  }
  return "?";
}

const char* overflow_name(style::Overflow value) {
  switch (value) {
    case style::Overflow::visible: return "visible";
    case style::Overflow::hidden: return "hidden";
    case style::Overflow::auto_: return "auto";
    case style::Overflow::scroll: return "scroll";
  }
  return "?";
}

}  // namespace

std::string describe(const style::ComputedValues& v, std::string_view property) {
  using namespace style;
  // The index order here must be that of the four-element arrays in ComputedValues; "margin-left"
  // reads index 3.
  static constexpr std::string_view side_names[4] = {"top", "right", "bottom", "left"};
  for (int side = 0; side < 4; ++side) {
    std::string suffix = "-" + std::string(side_names[side]);
    if (property == "margin" + suffix) return length(v.margin[side]);
    if (property == "padding" + suffix) return length(v.padding[side]);
    if (property == "border" + suffix + "-width") return px(v.border_width[side]);
    if (property == "border" + suffix + "-color") return colour(v.border_color[side]);
  }
  if (property == "display") return display_name(v.display);
  if (property == "position") {
    return v.position == Position::absolute ? "absolute" : v.position == Position::relative ? "relative" : "static";
  }
  if (property == "left") return length(v.left);
  if (property == "top") return length(v.top);
  if (property == "right") return length(v.right);
  if (property == "bottom") return length(v.bottom);
  if (property == "width") return length(v.width);
  if (property == "height") return length(v.height);
  if (property == "min-width") return length(v.min_width);
  if (property == "min-height") return length(v.min_height);
  if (property == "max-width") return length(v.max_width);
  if (property == "max-height") return length(v.max_height);
  if (property == "margin") return sides(v.margin, length);
  if (property == "padding") return sides(v.padding, length);
  if (property == "border-width") return sides(v.border_width, px);
  if (property == "border-color") return sides(v.border_color, colour);
  if (property == "box-sizing") return v.box_sizing == BoxSizing::border_box ? "border-box" : "content-box";
  if (property == "background-color") return colour(v.background_color);
  if (property == "color") return colour(v.color);
  if (property == "font-family") return v.font_family;
  if (property == "font-size") return px(v.font_size);
  if (property == "font-weight") return std::to_string(v.font_weight);
  if (property == "line-height") {
    // A kind without a case leaves the switch, matches none of the later names and ends as
    // "?line-height".
    switch (v.line_height.kind) {
      case LineHeight::Kind::normal: return "normal";
      case LineHeight::Kind::number: return number(v.line_height.value);
      case LineHeight::Kind::px: return px(v.line_height.value);
    }
  }
  if (property == "text-align") {
    return v.text_align == TextAlign::center ? "center" : v.text_align == TextAlign::right ? "right" : "left";
  }
  if (property == "white-space") {
    if (v.white_space == WhiteSpace::nowrap) return "nowrap";
    return v.white_space == WhiteSpace::pre_wrap ? "pre-wrap" : "normal";
  }
  if (property == "overflow-x") return overflow_name(v.overflow_x);
  if (property == "overflow-y") return overflow_name(v.overflow_y);
  if (property == "pointer-events") return v.pointer_events == PointerEvents::none ? "none" : "auto";
  if (property == "cursor") return v.cursor;
  if (property == "flex-direction") return v.flex_direction == FlexDirection::column ? "column" : "row";
  if (property == "flex-grow") return number(v.flex_grow);
  if (property == "flex-shrink") return number(v.flex_shrink);
  if (property == "flex-basis") return length(v.flex_basis);
  if (property == "flex") return number(v.flex_grow) + " " + number(v.flex_shrink) + " " + length(v.flex_basis);
  if (property == "justify-content") {
    switch (v.justify_content) {
      case JustifyContent::flex_start: return "flex-start";
      case JustifyContent::center: return "center";
      case JustifyContent::flex_end: return "flex-end";
      case JustifyContent::space_between: return "space-between";
    }
  }
  if (property == "align-items") {
    switch (v.align_items) {
      case AlignItems::stretch: return "stretch";
      case AlignItems::flex_start: return "flex-start";
      case AlignItems::center: return "center";
      case AlignItems::flex_end: return "flex-end";
    }
  }
  if (property == "focus") return v.focus == FocusMode::auto_ ? "auto" : "none";
  if (property == "tab-index") return v.tab_index == TabIndex::auto_ ? "auto" : "none";
  // A misspelt property name in a table therefore shows up as a failed comparison and not as an
  // empty value.
  return "?" + std::string(property);
}

}  // namespace vantrel::ui::pages_test
