// UTF-8 checking and repair for text coming into the layer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel::ui::rml {

inline constexpr char32_t replacement_character = 0xFFFD;

struct Utf8Repairs {
  size_t invalid_sequences = 0;  // each became one U+FFFD
  size_t nul_bytes = 0;          // each became U+FFFD
  size_t first_invalid = 0;      // byte offsets in the input, when counted
  size_t first_nul = 0;
};

// Appends `code_point` as UTF-8; surrogates and values above U+10FFFF
// append U+FFFD.
void append_utf8(std::string& out, char32_t code_point);

// `text` with every ill-formed sequence (stray continuation bytes, overlong
// forms, surrogates, values above U+10FFFF, truncated sequences) and every
// NUL byte replaced by U+FFFD. An ill-formed sequence is replaced by one
// U+FFFD per maximal invalid prefix, as the Unicode standard recommends.
std::string repair_utf8(std::string_view text, Utf8Repairs& repairs);

}  // namespace vantrel::ui::rml
