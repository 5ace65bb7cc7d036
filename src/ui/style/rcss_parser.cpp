/*
 * Turns RCSS text into style sheets and declaration blocks without a token list: small scanners
 * return offsets, and the parse functions cut the text at them. For each rule, find_stop finds the
 * '{' and block_end the matching '}'; the text before goes to parse_selector_list, the body to
 * parse_declarations, and the results to the sheet. The scanners step over comments and strings
 * whole, so a ';' or brace inside one ends nothing. One LineCounter serves a whole sheet, which is
 * why offsets in a body are shifted by `base` before a line is asked for.
 */
#include "ui/style/rcss_parser.h"

#include <algorithm>
#include <array>
#include <vector>

#include "ui/style/sheet.h"
#include "ui/style/text_scan.h"

namespace vantrel::ui::style {
namespace {

// The end of a comment starting at `i` ("/*"), or npos when it is unclosed.
size_t comment_end(std::string_view text, size_t i) {
  const size_t close = text.find("*/", i + 2);
  return close == std::string_view::npos ? close : close + 2;
}

// The end of a quoted string at `i`: after the closing quote, or at the
// line's end as CSS ends a broken string.
size_t string_end(std::string_view text, size_t i) {
  const char quote = text[i];
  for (size_t j = i + 1; j < text.size(); ++j) {
    if (text[j] == quote) return j + 1;
    if (text[j] == '\n') return j;
    // The character after a backslash is skipped, so an escaped quote or newline does not end the
    // string.
    if (text[j] == '\\') ++j;
  }
  return text.size();
}

// The text with comments replaced by a blank; a view of the text itself
// when it has none.
std::string_view without_comments(std::string_view text, std::string& storage) {
  if (text.find("/*") == std::string_view::npos) return text;
  // The result is now a view of `storage`, good only until the next call that is given the same
  // `storage`.
  storage.clear();
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, 2, "/*") == 0) {
      const size_t end = comment_end(text, i);
      storage += ' ';
      if (end == std::string_view::npos) break;
      i = end;
    } else if (text[i] == '"' || text[i] == '\'') {
      const size_t end = string_end(text, i);
      storage.append(text, i, end - i);
      i = end;
    } else {
      storage += text[i++];
    }
  }
  return storage;
}

struct Stop {
  size_t offset;  // of the stop character, or the text's size
  char found;     // the character, or '\0' at the end
};

// The characters the scanners below must look at; everything else is
// stepped over in a tight loop.
constexpr std::array<bool, 256> kSpecial = [] {
  std::array<bool, 256> special{};
  for (unsigned char c : std::string_view("/\"'()[]{};")) special[c] = true;
  return special;
}();

size_t next_special(std::string_view text, size_t i) {
  while (i < text.size() && !kSpecial[static_cast<unsigned char>(text[i])]) ++i;
  return i;
}

// The first ';' (and, with `braces`, '{' or '}') at nesting depth 0 from
// `i`, stepping over comments, strings and bracketed groups.
Stop find_stop(std::string_view text, size_t i, bool braces) {
  // Round and square brackets share one depth. In "url(a;b);" the ';' at 5 is passed at depth 1
  // and the one at 8 is the stop. An unclosed '(' hides all later stops, so the result is the
  // text's end.
  int depth = 0;
  while ((i = next_special(text, i)) < text.size()) {
    const char c = text[i];
    if (c == '/') {
      if (i + 1 < text.size() && text[i + 1] == '*') {
        i = comment_end(text, i);
        if (i == std::string_view::npos) break;
      } else {
        ++i;
      }
      continue;
    }
    if (c == '"' || c == '\'') {
      i = string_end(text, i);
      continue;
    }
    if (depth == 0 && (c == ';' || (braces && (c == '{' || c == '}')))) return {i, c};
    if (c == '(' || c == '[') ++depth;
    if ((c == ')' || c == ']') && depth > 0) --depth;
    ++i;
  }
  return {text.size(), '\0'};
}

// The offset just after the block whose '{' is at `open`; `closed` false
// when the text ends first.
size_t block_end(std::string_view text, size_t open, bool& closed) {
  // Only braces count here, not brackets. In "{a{b}c}" from 0 the depth goes 1, 2, 1, 0 and the
  // result is 7. `open` must be at a '{' for the count to start at 1.
  int depth = 0;
  size_t i = open;
  while ((i = next_special(text, i)) < text.size()) {
    const char c = text[i];
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      i = comment_end(text, i);
      if (i == std::string_view::npos) break;
      continue;
    }
    if (c == '"' || c == '\'') {
      i = string_end(text, i);
      continue;
    }
    if (c == '{') ++depth;
    if (c == '}' && --depth == 0) {
      closed = true;
      return i + 1;
    }
    ++i;
  }
  closed = false;
  return text.size();
}

bool is_property_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return false;
  return true;
}

size_t skip_blanks_and_comments(std::string_view text, size_t i, Diagnostics& log, LineCounter& line_of) {
  while (i < text.size()) {
    if (is_space(text[i])) {
      ++i;
    } else if (text.compare(i, 2, "/*") == 0) {
      const size_t end = comment_end(text, i);
      if (end == std::string_view::npos) {
        log.warn(line_of(i), "unclosed comment");
        return text.size();
      }
      i = end;
    } else {
      break;
    }
  }
  return i;
}

}  // namespace

int LineCounter::operator()(size_t offset) {
  offset = std::min(offset, text_.size());
  const auto begin = text_.begin();
  if (offset >= position_)
    line_ += static_cast<int>(std::count(begin + static_cast<long>(position_), begin + static_cast<long>(offset), '\n'));
  else
    line_ -= static_cast<int>(std::count(begin + static_cast<long>(offset), begin + static_cast<long>(position_), '\n'));
  position_ = offset;
  return line_;
}

void parse_declarations(std::string_view text, size_t base, DeclarationBlock& block, Diagnostics& log,
                        LineCounter& lines) {
  auto line_of = [&](size_t offset) { return lines(base + offset); };
  std::string storage;
  for (size_t i = 0; i < text.size();) {
    const Stop stop = find_stop(text, i, true);
    size_t end = stop.offset;
    if (stop.found == '{' || stop.found == '}') {
      // A nested block or a stray brace: the declaration runs to the next
      // ';' and is dropped whole, as CSS drops it.
      bool closed = false;
      if (stop.found == '{') end = block_end(text, stop.offset, closed);
      // In "a{b}c; d:e" the block ends at 4, the ';' is at 5 and reading goes on at 6, so `d` is
      // kept. For a stray '}' the search starts one past it.
      end = find_stop(text, stop.found == '{' ? end : end + 1, false).offset;
      size_t first = i;
      while (first < stop.offset && is_space(text[first])) ++first;
      log.warn(line_of(first), "declaration with a brace skipped");
      i = end + 1;
      continue;
    }
    const std::string_view piece = without_comments(text.substr(i, end - i), storage);
    // Taken from the raw text, because `piece` may be a copy whose offsets no longer fit, and
    // before `i` moves on.
    const int line = [&] {
      size_t first = i;
      while (first < end && is_space(text[first])) ++first;
      return line_of(first);
    }();
    // Moved before the checks below so that each `continue` makes progress. At the end of the text
    // this is one past its size, which the loop condition takes as finished.
    i = end + 1;
    const std::string_view declaration = trim(piece);
    if (declaration.empty()) continue;
    const size_t colon = declaration.find(':');
    if (colon == std::string_view::npos) {
      log.warn(line, "'" + printable(declaration) + "' is not a declaration");
      continue;
    }
    const std::string_view name = trim(declaration.substr(0, colon));
    if (!is_property_name(name)) {
      log.warn(line, "'" + printable(declaration) + "' is not a declaration");
      continue;
    }
    block.set(name, declaration.substr(colon + 1), log, line);
  }
}

DeclarationBlock parse_inline_style(std::string_view text) {
  Diagnostics log("style attribute");
  DeclarationBlock block;
  LineCounter lines(text);
  parse_declarations(text, 0, block, log, lines);
  return block;
}

std::shared_ptr<const StyleSheet> parse_style_sheet(std::string_view text, const std::string& source) {
  auto sheet = std::make_shared<StyleSheet>();
  Diagnostics log(source);
  LineCounter line_of(text);
  std::string storage;
  size_t i = 0;
  while ((i = skip_blanks_and_comments(text, i, log, line_of)) < text.size()) {
    const size_t start = i;
    const int line = line_of(start);
    // Has to come before find_stop: at a '}' the scan stops without moving, and the branch for
    // text that is not a rule would leave `i` there for ever.
    if (text[i] == '}') {
      log.warn(line, "unexpected '}' skipped");
      ++i;
      continue;
    }
    const Stop stop = find_stop(text, i, true);
    if (text[i] == '@') {
      size_t name_end = i + 1;
      while (name_end < text.size() && !is_space(text[name_end]) && text[name_end] != '{' && text[name_end] != ';')
        ++name_end;
      log.warn(line, "at-rule '" + printable(text.substr(i, name_end - i)) + "' skipped");
      bool closed = false;
      // With a block, everything nested in it goes too; otherwise reading resumes one past the
      // stop character.
      i = stop.found == '{' ? block_end(text, stop.offset, closed) : stop.offset + 1;
      continue;
    }
    if (stop.found != '{') {
      if (stop.found == '\0')
        log.warn(line, "text without a rule body at the end skipped");
      else
        log.warn(line, "'" + printable(trim(text.substr(i, stop.offset - i))) + "' is not a rule");
      // A stray '}' is consumed by the next round's check.
      i = stop.found == ';' ? stop.offset + 1 : stop.offset;
      continue;
    }
    bool closed = false;
    const size_t end = block_end(text, stop.offset, closed);
    i = end;
    const std::string_view prelude = without_comments(text.substr(start, stop.offset - start), storage);
    auto selectors = parse_selector_list(prelude, log, line);
    if (selectors) {
      DeclarationBlock block;
      const size_t body = stop.offset + 1;
      // A closed body leaves out its '}': in "a{b:c}" `body` is 2 and `end` 6, giving the 3
      // characters "b:c". An unclosed one runs to `end`.
      parse_declarations(text.substr(body, (closed ? end - 1 : end) - body), body, block, log, line_of);
      sheet->add_rule(std::move(*selectors), std::move(block));
    }
    if (!closed) log.warn(line_of(stop.offset), "block not closed before the end");
  }
  return sheet;
}

}  // namespace vantrel::ui::style
