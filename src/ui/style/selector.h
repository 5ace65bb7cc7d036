// Selectors and selector lists, as sheets and queries write them: type,
// #id, .class, :hover, :focus, :focus-visible, :active and `*`, in
// compounds joined by the descendant and child combinators.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vantrel::ui {
class Element;
}

namespace vantrel::ui::style {

class Diagnostics;

// (ids, classes and pseudo-classes, types), compared as CSS does.
struct Specificity {
  uint32_t ids = 0, classes = 0, types = 0;
  auto operator<=>(const Specificity&) const = default;
};

enum PseudoClass : uint8_t {
  pseudo_hover = 1 << 0,
  pseudo_focus = 1 << 1,
  pseudo_focus_visible = 1 << 2,
  pseudo_active = 1 << 3,
};

// How a compound relates to the compound on its left.
enum class Combinator : uint8_t { none, descendant, child };

struct Compound {
  std::string tag;  // lower case; empty for `*` or no type
  std::string id;
  std::vector<std::string> classes;
  uint8_t pseudo = 0;  // PseudoClass bits
  Combinator combinator = Combinator::none;  // to the compound on the left
};

struct Selector {
  std::vector<Compound> compounds;  // left to right; never empty
  Specificity specificity;
};

class SelectorList {
 public:
  SelectorList() = default;
  explicit SelectorList(std::vector<Selector> selectors) : selectors_(std::move(selectors)) {}
  const std::vector<Selector>& selectors() const { return selectors_; }
  std::vector<Selector> take_selectors() { return std::move(selectors_); }

 private:
  std::vector<Selector> selectors_;
};

// Empty (and logged) when the text is not a valid selector list. An
// unsupported form anywhere (attribute selectors, `+`, `~`, other
// pseudo-classes, pseudo-elements, escapes, two ids in one compound)
// makes the whole list invalid. Type selectors match without regard to
// case; ids and classes with it.
std::optional<SelectorList> parse_selector_list(std::string_view text);
// As above, with the warning going to `log` under `line`.
std::optional<SelectorList> parse_selector_list(std::string_view text, Diagnostics& log, int line);
// Whether any selector of the list matches the element.
bool matches(const SelectorList& selectors, const Element& element);
// Whether the one selector matches. Iterative, and linear in the number of
// compounds times the depth of the tree.
bool matches(const Selector& selector, const Element& element);

// Matching over a tree that does not change meanwhile (one styling pass,
// one query), remembering the answers of long ancestor searches. Tested on
// every element of a chain n deep, a descendant combinator costs n²/2
// steps without it (seconds at 100,000 levels) and a bounded number per
// element with it. Searches of a few steps, all a normal page has, are not
// remembered. (For the element tree's queries: hold one matcher for the
// whole walk of a query_selector_all, not one per element.)
class SelectorMatcher {
 public:
  bool matches(const SelectorList& selectors, const Element& element);
  bool matches(const Selector& selector, const Element& element);

 private:
  // The match itself; `memory` null remembers nothing.
  static bool match(const Selector& selector, const Element& element, SelectorMatcher* memory);
  friend bool matches(const Selector& selector, const Element& element);

  struct Key {
    const Compound* segment;  // the last compound of a selector's segment
    const Element* from;      // where the search for that segment starts
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& key) const {
      return std::hash<const void*>{}(key.segment) * 31 + std::hash<const void*>{}(key.from);
    }
  };
  // Whether the selector matches when the search for the segment starts
  // at the element: the same answer for every search that passes there.
  std::unordered_map<Key, bool, KeyHash> answers_;
  std::vector<Key> walked_;
};
// The compound alone against the element (no combinators).
bool matches_compound(const Compound& compound, const Element& element);

}  // namespace vantrel::ui::style
