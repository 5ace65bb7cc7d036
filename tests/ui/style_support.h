// What the style tests share: a system interface that keeps the log, a
// fixture that installs it, documents built from an RML body and sheets,
// and computed values written out as text so tables can state them.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/dom/document.h"
#include "ui/interfaces.h"
#include "ui/style/computed.h"
#include "ui/style/properties.h"
#include "ui/style/sheet.h"

namespace vantrel::ui::style_test {

class LogCapture : public SystemInterface {
 public:
  bool LogMessage(LogType type, const std::string& message) override;
  std::vector<std::string> warnings;  // warning or worse
  std::vector<std::string> others;
  // All warnings, one a line, for failure messages.
  std::string text() const;
  bool has_warning(std::string_view part) const;
};

class StyleTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  LogCapture log_;
};

// A document (no context) whose body holds `body_rml`, with `sheets` as its
// style sheets in order, styled at `dp_ratio`.
std::unique_ptr<Document> make_document(std::string_view body_rml, std::initializer_list<std::string_view> sheets,
                                        float dp_ratio = 1);
Element& by_id(Document& document, std::string_view id);

// One longhand of computed values as text: lengths "12px", "50%", "auto",
// "none"; colours "#rrggbbaa"; keywords as sheets write them; numbers
// with %g.
std::string describe(const style::ComputedValues& values, style::PropertyId id);
// By property name; "margin", "padding", "border-width" and "border-color"
// give their four sides, "flex" grow, shrink and basis, "overflow" x y.
std::string describe(const style::ComputedValues& values, std::string_view name);

// A sheet's rules as "selector{name:value;...}" joined by blanks, with
// values as read: "10px", "3dp", "50%", "#rrggbbaa", "auto", "none",
// "inherit", keywords as "k<N>", numbers with %g, texts as written.
std::string describe_sheet(const style::StyleSheet& sheet);
std::string describe_block(const style::DeclarationBlock& block);

}  // namespace vantrel::ui::style_test
