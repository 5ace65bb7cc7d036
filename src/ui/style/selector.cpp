/*
 * Reads selector text into compounds and tests them against elements. SelectorReader makes one
 * pass from left to right and gives up on the whole list at the first form it cannot take;
 * parse_selector_list logs why. Matching goes the other way: compounds joined by child combinators
 * form a segment, tested with one parent step per compound, and each descendant combinator is a
 * search up the ancestors for the next segment. All the `matches` overloads end in
 * SelectorMatcher::match, which keeps answers between calls only when it is given a matcher.
 */
#include "ui/style/selector.h"

#include "ui/dom/element.h"
#include "ui/style/diagnostics.h"
#include "ui/style/text_scan.h"

namespace vantrel::ui::style {
namespace {

// Bytes from 0x80 up count as name characters, so UTF-8 names are read whole without decoding. A
// digit cannot start a name: ".1a" fails with "a class needs a name".
bool is_name_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-' ||
         static_cast<unsigned char>(c) >= 0x80;
}
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

struct PseudoName {
  std::string_view name;
  uint8_t bit;
};
constexpr PseudoName kPseudoClasses[] = {
    {"hover", pseudo_hover}, {"focus", pseudo_focus}, {"focus-visible", pseudo_focus_visible}, {"active", pseudo_active}};

class SelectorReader {
 public:
  explicit SelectorReader(std::string_view text) : text_(text) {}

  // Empty with `error` set when the text is not a valid list.
  std::optional<SelectorList> read() {
    std::vector<Selector> selectors;
    while (true) {
      Selector selector;
      if (!read_selector(selector)) return std::nullopt;
      selectors.push_back(std::move(selector));
      // read_selector succeeds only at the end or on a ',', so what is skipped next is a comma. A
      // trailing one, as in "a,", makes the next round fail with "empty selector".
      if (at_end()) return SelectorList(std::move(selectors));
      ++pos_;  // the ','
    }
  }
  const std::string& error() const { return error_; }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  // A NUL byte in the text also gives '\0', so the end is told by at_end(), not by this value.
  char peek() const { return at_end() ? '\0' : text_[pos_]; }
  bool skip_space() {
    const size_t start = pos_;
    while (!at_end() && is_space(text_[pos_])) ++pos_;
    return pos_ != start;
  }
  bool fail(std::string why) {
    error_ = std::move(why);
    return false;
  }
  std::string_view read_name() {
    const size_t start = pos_;
    if (!at_end() && is_name_start(text_[pos_]))
      while (!at_end() && is_name_char(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
  }

  // The combinator found after one compound is stored on the next. "div > .a b" gives div with
  // none, .a with child and b with descendant, and a specificity of 0 ids, 1 class and 2 types.
  bool read_selector(Selector& selector) {
    skip_space();
    Combinator combinator = Combinator::none;
    while (true) {
      Compound compound;
      if (!read_compound(compound)) return false;
      compound.combinator = combinator;
      selector.specificity.ids += compound.id.empty() ? 0 : 1;
      // Each pseudo-class bit counts once, so ":hover:hover" adds 1, while ".a.a" adds 2.
      selector.specificity.classes +=
          static_cast<uint32_t>(compound.classes.size()) + static_cast<uint32_t>(__builtin_popcount(compound.pseudo));
      selector.specificity.types += compound.tag.empty() ? 0 : 1;
      selector.compounds.push_back(std::move(compound));
      // Blanks mean a descendant combinator only if another compound follows; before '>', ',' or
      // the end they are padding.
      const bool spaced = skip_space();
      const char c = peek();
      if (at_end() || c == ',') return true;
      if (c == '>') {
        ++pos_;
        skip_space();
        combinator = Combinator::child;
      } else if (c == '+' || c == '~') {
        return fail("sibling combinators are not supported");
      } else if (spaced) {
        combinator = Combinator::descendant;
      } else {
        return fail("unexpected character");
      }
    }
  }

  bool read_compound(Compound& compound) {
    bool any = false;
    if (peek() == '*') {
      ++pos_;
      any = true;
    } else if (const std::string_view tag = read_name(); !tag.empty()) {
      compound.tag = lower_case(tag);
      any = true;
    }
    while (!at_end()) {
      const char c = text_[pos_];
      if (c == '#' || c == '.') {
        ++pos_;
        const std::string_view name = read_name();
        if (name.empty()) return fail(c == '#' ? "an id needs a name" : "a class needs a name");
        if (c == '.') {
          compound.classes.emplace_back(name);
        } else {
          if (!compound.id.empty()) return fail("two ids in one compound");
          compound.id = std::string(name);
        }
      } else if (c == ':') {
        ++pos_;
        if (peek() == ':') return fail("pseudo-elements are not supported");
        const std::string_view name = read_name();
        uint8_t bit = 0;
        // The whole name was read first, so `focus-visible` cannot pass as `focus`. An unknown
        // name leaves `bit` 0, as does a ':' with no name after it.
        for (const PseudoName& pseudo : kPseudoClasses)
          if (equals_ignoring_case(name, pseudo.name)) bit = pseudo.bit;
        if (bit == 0) return fail("pseudo-class ':" + printable(name) + "' is not supported");
        compound.pseudo |= bit;
      } else if (c == '[') {
        return fail("attribute selectors are not supported");
      } else {
        break;
      }
      any = true;
    }
    if (!any) return fail(at_end() || peek() == ',' ? "empty selector" : "unexpected character");
    return true;
  }

  std::string_view text_;
  size_t pos_ = 0;
  std::string error_;
};

// Matches compounds [first, last] right to left with `element` taking
// `last`, each step to the parent (the segment's combinators are all
// child combinators). The element taking `first`, or null.
const Element* match_segment(const std::vector<Compound>& compounds, size_t first, size_t last, const Element* element) {
  // The test against `first` comes before the decrement; with `first` 0 the unsigned `i` would
  // otherwise wrap. `first` must not be above `last`.
  for (size_t i = last;; --i) {
    if (!matches_compound(compounds[i], *element)) return nullptr;
    if (i == first) return element;
    element = element->parent_node();
    if (!element) return nullptr;
  }
}

// A compound's combinator looks left, so the walk stops at the first one not joined by child. In
// "a b > c > d", `last` 3 gives 1, and `last` 0 gives 0.
size_t segment_start(const std::vector<Compound>& compounds, size_t last) {
  size_t first = last;
  while (first > 0 && compounds[first].combinator == Combinator::child) --first;
  return first;
}

}  // namespace

std::optional<SelectorList> parse_selector_list(std::string_view text) {
  Diagnostics log("selector");
  return parse_selector_list(text, log, 0);
}

std::optional<SelectorList> parse_selector_list(std::string_view text, Diagnostics& log, int line) {
  SelectorReader reader(text);
  auto list = reader.read();
  if (!list) log.warn(line, "selector '" + printable(trim(text)) + "' skipped: " + reader.error());
  return list;
}

bool matches(const SelectorList& selectors, const Element& element) {
  for (const Selector& selector : selectors.selectors())
    if (matches(selector, element)) return true;
  return false;
}

// One element alone: remembering answers would only cost.
bool matches(const Selector& selector, const Element& element) {
  return SelectorMatcher::match(selector, element, nullptr);
}

// Answers stay from call to call under the addresses of compounds and elements, so both must keep
// their place and state while this matcher is in use.
bool SelectorMatcher::matches(const SelectorList& selectors, const Element& element) {
  for (const Selector& selector : selectors.selectors())
    if (match(selector, element, this)) return true;
  return false;
}

bool SelectorMatcher::matches(const Selector& selector, const Element& element) {
  return match(selector, element, this);
}

// Right to left, one segment of child-joined compounds at a time. The
// rightmost segment is anchored at the element; each earlier one, joined
// by a descendant combinator, takes the nearest ancestor where it matches.
// The nearest is never worse than a farther one, since it leaves the most
// ancestors for the segments still to match, so there is no backtracking.
// So every search step of one call leads to the same answer, and past the
// first few steps each is remembered with it.
bool SelectorMatcher::match(const Selector& selector, const Element& element, SelectorMatcher* memory) {
  constexpr size_t kShortSearch = 16;
  if (element.is_text() || selector.compounds.empty()) return false;
  const std::vector<Compound>& compounds = selector.compounds;
  size_t last = compounds.size() - 1;
  size_t first = segment_start(compounds, last);
  const Element* top = match_segment(compounds, first, last, &element);
  if (!top) return false;
  if (memory) memory->walked_.clear();
  size_t steps = 0;
  bool answer = true;
  while (first > 0) {
    last = first - 1;
    first = segment_start(compounds, last);
    const Compound* segment = &compounds[last];
    // A descendant combinator needs a proper ancestor, so the search starts above the element that
    // took the leftmost compound of the segment before.
    const Element* candidate = top->parent_node();
    top = nullptr;
    std::optional<bool> known;
    for (; candidate; candidate = candidate->parent_node()) {
      // Steps count over all segments of the call; the 17th is the first looked up and noted. In a
      // deep chain of b elements without an a, "a b" tested on a child after its parent walks 17
      // steps and finds the parent's answer at the 18th.
      if (memory && ++steps > kShortSearch) {
        const Key key{segment, candidate};
        if (const auto found = memory->answers_.find(key); found != memory->answers_.end()) {
          known = found->second;
          break;
        }
        memory->walked_.push_back(key);
      }
      if ((top = match_segment(compounds, first, last, candidate))) break;
    }
    if (known || !top) {
      answer = known.value_or(false);
      break;
    }
  }
  // Written only now, since finding one segment does not settle the answer while others remain to
  // its left.
  if (memory)
    for (const Key& key : memory->walked_) memory->answers_.emplace(key, answer);
  return answer;
}

// An empty tag, id or class list and a zero `pseudo` ask for nothing, so `*` matches every element
// given.
bool matches_compound(const Compound& compound, const Element& element) {
  if (!compound.tag.empty() && compound.tag != element.tag_name()) return false;
  if (!compound.id.empty() && compound.id != element.id()) return false;
  for (const std::string& name : compound.classes)
    if (!element.is_class_set(name)) return false;
  if (compound.pseudo) {
    if ((compound.pseudo & pseudo_hover) && !element.is_hovered()) return false;
    if ((compound.pseudo & pseudo_focus) && !element.is_focused()) return false;
    if ((compound.pseudo & pseudo_focus_visible) && !element.is_focus_visible()) return false;
    if ((compound.pseudo & pseudo_active) && !element.is_active()) return false;
  }
  return true;
}

}  // namespace vantrel::ui::style
