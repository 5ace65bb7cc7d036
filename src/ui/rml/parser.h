// The lenient RML parser. It never fails: whatever the input, it gives a
// tree, and every repair it makes is logged as a warning through the
// system interface (the first of each kind with its line, then one line
// with how many more there were, so junk input cannot flood the log).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace vantrel::ui {
class Element;
}

namespace vantrel::ui::rml {

// Beyond this many nodes (elements and text) in one parse, the rest of the
// input is dropped with an error line: a page holds a few thousand, and
// each node costs some hundred bytes, so junk input stays bounded.
inline constexpr size_t max_nodes_per_parse = 250'000;
// Attributes are looked up by a linear search, so one tag holding a
// million of them would take hours; pages write a handful.
inline constexpr size_t max_attributes_per_element = 256;

// The parse's top-level nodes, as the children of an element tagged
// "#fragment". `source` names the input in log lines.
//
// Text is decoded (character references, invalid UTF-8 and NUL bytes made
// U+FFFD) and kept as "#text" children, whitespace-only runs included; no
// blanks are collapsed. Tag and attribute names are lower case. The
// content of <style> is raw text up to </style>. br, img and link are
// always empty.
std::unique_ptr<Element> parse(std::string_view text, const std::string& source);

}  // namespace vantrel::ui::rml
