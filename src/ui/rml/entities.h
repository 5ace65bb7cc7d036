// Character references in RML text and attribute values.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel::ui::rml {

struct EntityRepairs {
  size_t unknown = 0;         // a '&' that forms no reference, kept as text
  size_t bad_code_point = 0;  // &#0;, surrogates, above U+10FFFF: U+FFFD
};

// Appends `text` to `out` with &amp; &lt; &gt; &quot; &apos; &nbsp;, &#N;
// and &#xH; decoded. A '&' that forms no reference stays as it is.
void append_decoded(std::string& out, std::string_view text, EntityRepairs& repairs);

}  // namespace vantrel::ui::rml
