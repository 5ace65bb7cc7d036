// Computed values: what the cascade gives each element, with dp already
// turned into px. Percentages stay percentages for the layout to resolve.
// (The style engineer completes this with every property of the inventory;
// the members below are the ones the element tree and focus already read.)
#pragma once

namespace vantrel::ui::style {

enum class Display { none, block, inline_, inline_block, flex };
enum class FocusMode { none, auto_ };
enum class TabIndex { none, auto_ };

struct ComputedValues {
  Display display = Display::inline_;
  FocusMode focus = FocusMode::none;
  TabIndex tab_index = TabIndex::none;
};

}  // namespace vantrel::ui::style
