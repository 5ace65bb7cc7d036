// The select control: `<select>` holding `<option value="…" [selected]>`
// labels. It keeps three parts that the sheets style as type selectors:
// `selectvalue` (the chosen option's label), `selectarrow` and
// `selectbox`, the drop-down, which holds the options, so an option's
// ancestors reach the select. The chosen option is the first one with
// `selected`, else the first: a choice moves the attribute, so the tree
// always says what is chosen, also after options are added or replaced.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/dom/element.h"

namespace vantrel::ui {

class SelectElement : public Element {
 public:
  SelectElement();
  ~SelectElement() override;

  SelectElement* as_select() override { return this; }
  // Options, and anything else that is not one of the parts, go into the
  // drop-down; the parts are made when the first of them arrives.
  Element* append_child(std::unique_ptr<Element> child) override;

  // The chosen option's "value"; "" without options.
  std::string value() const;
  // Chooses the first option whose value is `value` and raises "change"
  // when that changes what is chosen; nothing when no option has it.
  void set_value(std::string_view value);
  // Chooses `option` (one of options()) as the user does: closes the
  // drop-down, and raises "change" when the choice changed.
  void choose(Element* option);

  // The drop-down's options in order; the chosen one, or null.
  std::vector<Element*> options() const;
  Element* chosen_option() const;

  Element* value_part() const { return part("selectvalue"); }
  Element* arrow() const { return part("selectarrow"); }
  Element* box() const { return part("selectbox"); }

  // The drop-down, through the context: one is open at a time.
  bool is_open() const;
  void open();
  void close();
  // The option the keys move to while the drop-down is open (an index of
  // options(), -1 none); opening starts at the chosen one. That option
  // alone carries the class `highlight_class`, so the sheets can show it
  // as they show the hovered one.
  static constexpr std::string_view highlight_class = "highlighted";
  int highlighted() const { return highlighted_; }
  void set_highlighted(int index);

  // Makes missing parts and puts the chosen option's label into the value
  // part. The context calls it before styling.
  void show_chosen_label();

 protected:
  void on_inserted() override;
  void on_removed() override;

 private:
  Element* part(std::string_view tag) const;
  void make_missing_parts();
  // Sets `selected` on `option` alone and shows its label.
  void mark_chosen(Element* option);

  Context* registered_ = nullptr;
  int highlighted_ = -1;
};

// The element for a tag: a SelectElement for "select", else a plain one.
std::unique_ptr<Element> make_element(std::string tag);

}  // namespace vantrel::ui
