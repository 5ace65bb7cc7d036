// Events and listeners. An event walks from the root to its target
// (capture), runs the target's listeners, then walks back up (bubble) when
// its type bubbles; `stop_propagation` ends the walk.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace vantrel::ui {

class Element;
class Event;

class EventListener {
 public:
  virtual ~EventListener() = default;
  virtual void ProcessEvent(Event& event) = 0;
  // Told when the listener is added to or removed from an element by
  // add/remove_event_listener. Not told when the element is destroyed: by
  // then (shutdown, or the update after a rebuild) the host may already
  // have destroyed the listener.
  virtual void on_attach(Element* element);
  virtual void on_detach(Element* element);
};

enum class EventPhase { none, capture, target, bubble };

using EventValue = std::variant<int, float, std::string>;
using EventParameters = std::map<std::string, EventValue, std::less<>>;

class Event {
 public:
  Event(std::string type, Element* target, EventParameters parameters, bool bubbles);

  const std::string& type() const { return type_; }
  Element* target_element() const { return target_; }
  Element* current_element() const { return current_; }
  EventPhase phase() const { return phase_; }
  bool bubbles() const { return bubbles_; }

  // A parameter converted to the type asked for (numbers between int and
  // float, text read the atoi/atof way); `fallback` when absent.
  int parameter(std::string_view name, int fallback) const;
  float parameter(std::string_view name, float fallback) const;
  std::string parameter(std::string_view name, const std::string& fallback) const;
  std::string parameter(std::string_view name, const char* fallback) const;
  bool has_parameter(std::string_view name) const;
  const EventParameters& parameters() const { return parameters_; }

  void stop_propagation() { propagating_ = false; }
  bool is_propagating() const { return propagating_; }

  // Set by the dispatcher as the walk goes on.
  void set_phase(EventPhase phase, Element* current) {
    phase_ = phase;
    current_ = current;
  }

 private:
  std::string type_;
  Element* target_;
  Element* current_ = nullptr;
  EventParameters parameters_;
  EventPhase phase_ = EventPhase::none;
  bool bubbles_;
  bool propagating_ = true;
};

}  // namespace vantrel::ui
