// Line break opportunities. Each case marks with '|' where a line may end;
// the marks are taken out before the text is given to the finder.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/text/line_break.h"

namespace vantrel::ui::text {
namespace {

// Turns marked strings into plain text and expected byte offsets, then compares those with what
// find_line_breaks reports. Ill-formed and very long texts have no marks and are checked against
// general rules instead, such as offsets lying strictly inside the text.
struct Marked {
  std::string text;
  std::vector<size_t> breaks;
};

Marked unmark(std::string_view marked) {
  Marked out;
  for (char c : marked) {
    if (c == '|')
      out.breaks.push_back(out.text.size());
    else
      out.text += c;
  }
  return out;
}

TEST(LineBreak, TableOfCases) {
  const char* cases[] = {
      "",
      "word",
      "two |words",
      "many   |spaces",
      " |leading",
      "trailing ",
      "tools/|hud_promote",
      "1/2",
      "a/ |b",
      "left\u2014|right",
      "dash-|case",
      "minus |-5",
      "range |3-|a",
      "10\u00A0km",
      "a |\u00A0b",
      "wait\u2026",
      "wait |\u2026",
      "Save |\u2192 |Quit",
      "\u2717 |clear",
      "caf\u00E9 |menu",
  };
  for (const char* marked : cases) {
    Marked c = unmark(marked);
    std::vector<size_t> found;
    find_line_breaks(c.text, found);
    // Vectors compare in order, so the finder must report its breaks ascending.
    EXPECT_EQ(found, c.breaks) << "\"" << marked << "\"";
  }
}

TEST(LineBreak, IllFormedUtf8StaysInsideTheText) {
  // The explicit length of 9 keeps the NUL and what follows it in the string.
  const std::string cases[] = {"\xFF \xFE", "a\xC3", "\xE2\x80 x", "\xF0\x9F\x98 \x80", "\xED\xA0\x80 -",
                               std::string("nul\0 byte", 9)};
  for (const std::string& text : cases) {
    std::vector<size_t> found;
    find_line_breaks(text, found);
    for (size_t offset : found) {
      EXPECT_GT(offset, 0u);
      // The end of the text is not a break, even after a trailing space.
      EXPECT_LT(offset, text.size());
    }
    // A space followed by something else always breaks.
    size_t space = text.find(' ');
    if (space != std::string::npos && space + 1 < text.size() && text[space + 1] != ' ') {
      EXPECT_NE(std::find(found.begin(), found.end(), space + 1), found.end()) << text;
    }
  }
}

TEST(LineBreak, OneMegabyteWordHasNoBreak) {
  std::string word(size_t{1} << 20, 'm');
  std::vector<size_t> found;
  find_line_breaks(word, found);
  EXPECT_TRUE(found.empty());
}

}  // namespace
}  // namespace vantrel::ui::text
