#include "ui/rml/entities.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "ui/rml/utf8.h"

namespace vantrel::ui::rml {

namespace {

constexpr std::array<std::pair<std::string_view, char32_t>, 6> named_references{{
    {"amp", U'&'}, {"lt", U'<'}, {"gt", U'>'}, {"quot", U'"'}, {"apos", U'\''}, {"nbsp", 0xA0},
}};

// Longer names and digit strings are not looked for, so a run of '&'
// costs a bounded scan each and the decoding stays linear.
constexpr size_t longest_reference = 12;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The reference after the '&' at `at`: its code point and its length
// including '&' and ';', or length 0 when there is none.
std::pair<char32_t, size_t> read_reference(std::string_view text, size_t at) {
  size_t limit = std::min(text.size(), at + 2 + longest_reference);
  size_t end = at + 1;
  while (end < limit && text[end] != ';' && text[end] != '&' && text[end] != '<') ++end;
  if (end >= limit || text[end] != ';') return {0, 0};
  std::string_view body = text.substr(at + 1, end - at - 1);
  size_t length = end - at + 1;
  if (body.size() >= 2 && body[0] == '#') {
    bool hex = body[1] == 'x' || body[1] == 'X';
    std::string_view digits = body.substr(hex ? 2 : 1);
    if (digits.empty()) return {0, 0};
    uint32_t value = 0;
    for (char c : digits) {
      int digit = hex ? hex_value(c) : (is_digit(c) ? c - '0' : -1);
      if (digit < 0) return {0, 0};
      value = value * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
      if (value > 0x10FFFF) value = 0x110000;  // stays out of range, no overflow
    }
    return {value, length};
  }
  for (const auto& [name, code_point] : named_references)
    if (body == name) return {code_point, length};
  return {0, 0};
}

}  // namespace

void append_decoded(std::string& out, std::string_view text, EntityRepairs& repairs) {
  size_t at = 0;
  while (at < text.size()) {
    size_t amp = text.find('&', at);
    if (amp == std::string_view::npos) {
      out.append(text, at);
      return;
    }
    out.append(text, at, amp - at);
    auto [code_point, length] = read_reference(text, amp);
    if (length == 0) {
      ++repairs.unknown;
      out.push_back('&');
      at = amp + 1;
      continue;
    }
    if (code_point == 0 || (code_point >= 0xD800 && code_point <= 0xDFFF) || code_point > 0x10FFFF) {
      ++repairs.bad_code_point;
      code_point = replacement_character;
    }
    append_utf8(out, code_point);
    at = amp + length;
  }
}

}  // namespace vantrel::ui::rml
