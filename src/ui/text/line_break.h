// Where a line of text may end: a small table after the Unicode line
// breaking rules, for the characters the pages hold.
//  - after spaces (a run of them), before the next non-space;
//  - after U+2014 (em dash) and after '-' unless a digit follows ("-5");
//  - after '/' when a letter follows ("tools/hud_promote");
//  - never beside U+00A0 (no-break space) unless a space precedes it, and
//    never before U+2026 (ellipsis) unless a space precedes it.
// Mandatory breaks (br) and white-space handling are the layout's.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace vantrel::ui::text {

// Byte offsets in `utf8` before which a line may break, ascending; never 0
// or the text's end. Invalid UTF-8 counts as U+FFFD, one per bad byte.
void find_line_breaks(std::string_view utf8, std::vector<size_t>& offsets);

}  // namespace vantrel::ui::text
