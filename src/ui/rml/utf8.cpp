#include "ui/rml/utf8.h"

#include <cstdint>

namespace vantrel::ui::rml {

void append_utf8(std::string& out, char32_t code_point) {
  if ((code_point >= 0xD800 && code_point <= 0xDFFF) || code_point > 0x10FFFF) code_point = replacement_character;
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

namespace {

// The length of the well-formed sequence at `at`, or the length of its
// maximal invalid prefix negated (at least one byte) when it is ill-formed.
// Table 3-7 of the Unicode standard gives the second byte's range per lead.
long sequence_length(std::string_view text, size_t at) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  uint8_t lead = byte(at);
  if (lead < 0x80) return 1;
  int length;
  uint8_t low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong below U+0800
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong below U+10000
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return -1;  // continuation byte, C0, C1 or F5..FF
  }
  for (int i = 1; i < length; ++i) {
    if (at + i >= text.size()) return -i;
    uint8_t next = byte(at + i);
    uint8_t min = i == 1 ? low : 0x80, max = i == 1 ? high : 0xBF;
    if (next < min || next > max) return -i;
  }
  return length;
}

}  // namespace

std::string repair_utf8(std::string_view text, Utf8Repairs& repairs) {
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    // Plain ASCII runs are the common case; copy them in one go.
    size_t run = at;
    while (run < text.size() && static_cast<uint8_t>(text[run]) < 0x80 && text[run] != '\0') ++run;
    out.append(text, at, run - at);
    at = run;
    if (at == text.size()) break;
    if (text[at] == '\0') {
      if (repairs.nul_bytes++ == 0) repairs.first_nul = at;
      append_utf8(out, replacement_character);
      ++at;
      continue;
    }
    long length = sequence_length(text, at);
    if (length > 0) {
      out.append(text, at, static_cast<size_t>(length));
      at += static_cast<size_t>(length);
    } else {
      if (repairs.invalid_sequences++ == 0) repairs.first_invalid = at;
      append_utf8(out, replacement_character);
      at += static_cast<size_t>(-length);
    }
  }
  return out;
}

}  // namespace vantrel::ui::rml
