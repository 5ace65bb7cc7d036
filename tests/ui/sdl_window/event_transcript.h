// The demo's transcript: one line per layer event, with its target and
// parameters, written and flushed at once so a test reading the pipe sees
// each event as soon as the page has handled it.
#pragma once

#include <cstdio>
#include <string>

#include "ui/input/event.h"

namespace vantrel::ui::window_demo {

// "type target name=value ...": the target is the element's id, or its tag
// when it has none (the document is "body"). The modifiers come last as
// "mods=ctrl+shift", and only when one is held.
std::string transcript_line(const Event& event);

// Listening on the document in both phases, writes every event once to
// `out`; a click on the element with id `quit_id` asks the demo to end.
class EventTranscript : public EventListener {
 public:
  EventTranscript(std::FILE* out, std::string quit_id) : out_(out), quit_id_(std::move(quit_id)) {}
  void ProcessEvent(Event& event) override;
  bool quit_clicked() const { return quit_clicked_; }

 private:
  std::FILE* out_;
  std::string quit_id_;
  bool quit_clicked_ = false;
};

// A line of the demo's own, flushed.
void write_line(std::FILE* out, const std::string& line);

}  // namespace vantrel::ui::window_demo
