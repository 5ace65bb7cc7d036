// Parsed sheets kept by source and text, so a sheet that several documents
// link, or a document loaded again, is parsed once. Whoever loads
// documents owns one (a context, or the layer's state, which shutdown
// resets); there is no cache of its own behind parse_style_sheet.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "ui/style/sheet.h"

namespace vantrel::ui::style {

class StyleSheetCache {
 public:
  // The sheet of this text, parsed now or earlier. Texts above
  // `kLargestCached` are parsed but not kept, and the cache is emptied
  // when it would hold more than `kTotalCached` bytes of text.
  std::shared_ptr<const StyleSheet> get(std::string_view text, const std::string& source);
  void clear();

  static constexpr size_t kLargestCached = size_t{1} << 20;
  static constexpr size_t kTotalCached = size_t{8} << 20;

 private:
  std::unordered_map<std::string, std::shared_ptr<const StyleSheet>> sheets_;
  size_t bytes_ = 0;
};

}  // namespace vantrel::ui::style
