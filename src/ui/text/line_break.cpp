/*
 * Walks UTF-8 text one code point at a time, sorts each into a small set of classes and decides
 * from each neighbouring pair whether a line may break between them. Only the previous class is
 * carried along, so the cost is linear and no other context affects a break.
 */
#include "ui/text/line_break.h"

namespace vantrel::ui::text {

namespace {

enum class BreakClass { other, space, no_break_space, em_dash, hyphen, slash, ellipsis, letter, digit };

BreakClass classify(char32_t c) {
  switch (c) {
    case U' ': case U'\t': return BreakClass::space;
    case 0x00A0: return BreakClass::no_break_space;
    case 0x2014: return BreakClass::em_dash;
    case U'-': return BreakClass::hyphen;
    case U'/': return BreakClass::slash;
    case 0x2026: return BreakClass::ellipsis;
    default: break;
  }
  if (c >= U'0' && c <= U'9') return BreakClass::digit;
  // Letters as far as the pages need them: ASCII and Latin-1's.
  if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7))
    return BreakClass::letter;
  return BreakClass::other;
}

// Decodes one code point at `offset`, returning its length in bytes. An ill-
// formed byte is one U+FFFD.
size_t decode(std::string_view text, size_t offset, char32_t& out) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned lead = byte(offset);
  out = 0xFFFD;
  if (lead < 0x80) {
    out = lead;
    return 1;
  }
  // Leads 0xC0 and 0xC1 could only start overlong forms, so they count as bad bytes. Every failure
  // from here on returns 1 with U+FFFD still set, so decoding resumes at the very next byte.
  size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  if (length == 0 || offset + length > text.size()) return 1;
  // Keeps the payload bits of the lead: for E2 80 94 the value goes from 0x2 to 0x80 to 0x2014.
  char32_t value = lead & (0x7Fu >> length);
  for (size_t i = 1; i < length; ++i) {
    unsigned next = byte(offset + i);
    if ((next & 0xC0) != 0x80) return 1;
    value = (value << 6) | (next & 0x3F);
  }
  bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
  if (overlong || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 1;
  out = value;
  return length;
}

// Whether a line may break between `before` and `after`.
bool may_break(BreakClass before, BreakClass after) {
  // The order of the tests matters. Refusing a break before a space moves it to the end of a run
  // of spaces, and testing for a preceding space next lets it win over the no-break space and
  // ellipsis rules.
  if (after == BreakClass::space) return false;
  if (before == BreakClass::space) return true;
  if (before == BreakClass::no_break_space || after == BreakClass::no_break_space) return false;
  if (after == BreakClass::ellipsis) return false;
  if (before == BreakClass::em_dash) return true;
  if (before == BreakClass::hyphen) return after != BreakClass::digit;
  if (before == BreakClass::slash) return after == BreakClass::letter;
  return false;
}

}  // namespace

void find_line_breaks(std::string_view utf8, std::vector<size_t>& offsets) {
  offsets.clear();
  size_t offset = 0;
  BreakClass previous = BreakClass::other;
  bool first = true;
  while (offset < utf8.size()) {
    char32_t code_point = 0;
    size_t length = decode(utf8, offset, code_point);
    BreakClass current = classify(code_point);
    // The offset is where the current character starts: "a b" gives 2, and "a-b" gives 2 as well.
    if (!first && may_break(previous, current)) offsets.push_back(offset);
    first = false;
    previous = current;
    offset += length;
  }
}

}  // namespace vantrel::ui::text
