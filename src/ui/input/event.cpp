/*
 * Reads event parameters as the type the caller wants, and gives listeners empty attach and detach
 * hooks so that they override only what they need. Each reader looks the name up, then converts
 * from whichever of int, float or string the variant holds.
 */
#include "ui/input/event.h"

#include <charconv>
#include <cstdlib>

namespace vantrel::ui {

void EventListener::on_attach(Element*) {}
void EventListener::on_detach(Element*) {}

Event::Event(std::string type, Element* target, EventParameters parameters, bool bubbles)
    : type_(std::move(type)), target_(target), parameters_(std::move(parameters)), bubbles_(bubbles) {}

namespace {

// to_chars writes the shortest text that reads back as the same float, so 0.5 gives "0.5". It adds
// no terminating zero, hence the string is built up to `end`.
std::string number_text(float value) {
  char buffer[32];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc{} ? std::string(buffer, end) : std::string{};
}

}  // namespace

int Event::parameter(std::string_view name, int fallback) const {
  auto it = parameters_.find(name);
  if (it == parameters_.end()) return fallback;
  if (const int* number = std::get_if<int>(&it->second)) return *number;
  if (const float* number = std::get_if<float>(&it->second)) {
    // Out-of-range and NaN floats would make the cast undefined.
    if (!(*number > -2147483648.0f && *number < 2147483648.0f)) return fallback;
    // The cast drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2.
    return static_cast<int>(*number);
  }
  // Only text is left here. "12px" gives 12, and text without a leading number gives 0, not the
  // fallback.
  return std::atoi(std::get<std::string>(it->second).c_str());
}

float Event::parameter(std::string_view name, float fallback) const {
  auto it = parameters_.find(name);
  if (it == parameters_.end()) return fallback;
  // Large ints can lose precision: 16777217 becomes 16777216.
  if (const int* number = std::get_if<int>(&it->second)) return static_cast<float>(*number);
  if (const float* number = std::get_if<float>(&it->second)) return *number;
  return static_cast<float>(std::atof(std::get<std::string>(it->second).c_str()));
}

std::string Event::parameter(std::string_view name, const std::string& fallback) const {
  auto it = parameters_.find(name);
  if (it == parameters_.end()) return fallback;
  if (const int* number = std::get_if<int>(&it->second)) return std::to_string(*number);
  if (const float* number = std::get_if<float>(&it->second)) return number_text(*number);
  return std::get<std::string>(it->second);
}

std::string Event::parameter(std::string_view name, const char* fallback) const {
  // A null fallback reads as empty text, since a std::string must not be built from null. The
  // std::string argument selects the overload above, so this does not call itself.
  return parameter(name, std::string(fallback != nullptr ? fallback : ""));
}

bool Event::has_parameter(std::string_view name) const { return parameters_.find(name) != parameters_.end(); }

}  // namespace vantrel::ui
