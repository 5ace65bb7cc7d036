// Shared pieces of the element tree's tests: a log that keeps what the
// layer says, the layer set up around each test, and a short text form of
// a tree ("div#a.x[act=go](\"text\" span)").
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "ui/dom/element.h"
#include "ui/interfaces.h"
#include "ui/ui.h"

namespace vantrel::ui::test {

class RecordingSystem : public SystemInterface {
 public:
  bool LogMessage(LogType type, const std::string& message) override {
    entries.push_back({type, message});
    bytes += message.size();
    return true;
  }
  bool logged(std::string_view part, LogType type = LogType::warning) const {
    for (const auto& entry : entries)
      if (entry.type == type && entry.message.find(part) != std::string::npos) return true;
    return false;
  }
  bool any_at_most(LogType type) const {
    for (const auto& entry : entries)
      if (static_cast<int>(entry.type) <= static_cast<int>(type)) return true;
    return false;
  }
  std::string all() const {
    std::string text;
    for (const auto& entry : entries) text += std::to_string(static_cast<int>(entry.type)) + " " + entry.message + "\n";
    return text;
  }
  void clear() {
    entries.clear();
    bytes = 0;
  }

  struct Entry {
    LogType type;
    std::string message;
  };
  std::vector<Entry> entries;
  size_t bytes = 0;
};

// The layer initialised with a recording system interface.
class LayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_system_interface(&system);
    ASSERT_TRUE(initialise());
  }
  void TearDown() override { shutdown(); }

  RecordingSystem system;
};

inline void append_tree_text(std::string& out, const Element& element) {
  if (element.is_text()) {
    out += '"';
    for (char c : element.text()) {
      if (c == '\n')
        out += "\\n";
      else if (c == '"')
        out += "\\\"";
      else
        out += c;
    }
    out += '"';
    return;
  }
  out += element.tag_name();
  if (!element.id().empty()) out += "#" + element.id();
  for (const auto& name : element.classes()) out += "." + name;
  for (const auto& [name, value] : element.attributes()) {
    if (name == "id" || name == "class") continue;
    out += "[" + name;
    if (!value.empty()) out += "=" + value;
    out += "]";
  }
  if (element.child_count() == 0) return;
  out += '(';
  for (size_t i = 0; i < element.child_count(); ++i) {
    if (i > 0) out += ' ';
    append_tree_text(out, *element.child(i));
  }
  out += ')';
}

// The children of `parent` in the short form, blank-separated.
inline std::string children_text(const Element& parent) {
  std::string out;
  for (size_t i = 0; i < parent.child_count(); ++i) {
    if (i > 0) out += ' ';
    append_tree_text(out, *parent.child(i));
  }
  return out;
}

}  // namespace vantrel::ui::test
