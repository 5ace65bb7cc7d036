// Pieces the UI layer's text and layout tests share: a log that keeps every
// line the layer says, and the build's font files loaded into the layer.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "ui/interfaces.h"
#include "ui/text/font_engine.h"

namespace vantrel::ui::test {

class LogRecorder : public SystemInterface {
 public:
  bool LogMessage(LogType type, const std::string& message) override {
    lines.push_back(std::to_string(static_cast<int>(type)) + " " + message);
    return true;
  }
  size_t count(std::string_view part) const {
    size_t n = 0;
    for (const auto& line : lines) n += line.find(part) != std::string::npos;
    return n;
  }
  std::string all() const {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
  }
  std::vector<std::string> lines;
};

inline std::string font_path(const char* file) { return std::string(KORVO_FONT_DIR) + "/" + file; }

// The faces the frontend loads, as it loads them; fails the test when one
// does not load.
inline void load_built_fonts(const LogRecorder& log) {
  for (auto [file, family, weight] : {std::tuple{"Inter-Regular.ttf", "Inter", 400},
                                      std::tuple{"Inter-SemiBold.ttf", "Inter", 600},
                                      std::tuple{"Inter-Bold.ttf", "Inter", 700},
                                      std::tuple{"promptfont.ttf", "promptfont", 400}})
    ASSERT_TRUE(load_font_face(font_path(file), family, FontStyle::normal, weight)) << log.all();
}

}  // namespace vantrel::ui::test
