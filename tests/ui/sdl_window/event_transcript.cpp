/*
 * Turns events into text lines and writes them out at once. ProcessEvent is the way in: it formats
 * the event with transcript_line, hands the line to write_line, and then notes a click on the quit
 * element in a flag that stays set.
 */
#include "event_transcript.h"

#include <string_view>
#include <variant>

#include "ui/dom/element.h"

namespace vantrel::ui::window_demo {

namespace {

constexpr std::string_view kModifierSuffix = "_key";

std::string name_of(const Element* element) {
  if (element == nullptr) return "null";
  return element->id().empty() ? element->tag_name() : element->id();
}

std::string value_text(const EventValue& value) {
  if (const int* number = std::get_if<int>(&value)) return std::to_string(*number);
  if (const float* number = std::get_if<float>(&value)) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(*number));
    return text;
  }
  return std::get<std::string>(value);
}

bool is_modifier(std::string_view name) {
  // The name must be longer than the suffix, so a modifier keeps a non-empty name once it is cut
  // off.
  return name.size() > kModifierSuffix.size() && name.ends_with(kModifierSuffix);
}

}  // namespace

std::string transcript_line(const Event& event) {
  std::string line = event.type() + " " + name_of(event.target_element());
  std::string mods;
  // Modifiers are set aside to go last: ctrl_key=1, shift_key=1 and alt_key=0 give "ctrl+shift" if
  // they come in that order. key_identifier lacks the suffix and prints as an ordinary parameter.
  for (const auto& [name, value] : event.parameters()) {
    if (is_modifier(name)) {
      if (value_text(value) == "0") continue;
      if (!mods.empty()) mods += "+";
      mods += name.substr(0, name.size() - kModifierSuffix.size());
      continue;
    }
    line += " " + name + "=" + value_text(value);
  }
  if (!mods.empty()) line += " mods=" + mods;
  return line;
}

void EventTranscript::ProcessEvent(Event& event) {
  // Heard on the way down, or at the document when it is the target
  // itself; the way back up would write a bubbling event twice.
  if (event.phase() == EventPhase::bubble) return;
  write_line(out_, transcript_line(event));
  if (event.type() == "click" && event.target_element() != nullptr && event.target_element()->id() == quit_id_)
    quit_clicked_ = true;
}

void write_line(std::FILE* out, const std::string& line) {
  std::fputs(line.c_str(), out);
  std::fputc('\n', out);
  // C streams are normally fully buffered on a pipe, so without this the reader could wait for a
  // line already written.
  std::fflush(out);
}

}  // namespace vantrel::ui::window_demo
