#include "ui/style/sheet_cache.h"

namespace vantrel::ui::style {

std::shared_ptr<const StyleSheet> StyleSheetCache::get(std::string_view text, const std::string& source) {
  if (text.size() > kLargestCached) return parse_style_sheet(text, source);
  // The source is part of the key: warnings name it, and a text that
  // parses with warnings should still log them under its own name once.
  std::string key;
  key.reserve(source.size() + 1 + text.size());
  key.append(source).append(1, '\0').append(text);
  if (const auto found = sheets_.find(key); found != sheets_.end()) return found->second;
  if (bytes_ + key.size() > kTotalCached) clear();
  auto sheet = parse_style_sheet(text, source);
  bytes_ += key.size();
  sheets_.emplace(std::move(key), sheet);
  return sheet;
}

void StyleSheetCache::clear() {
  sheets_.clear();
  bytes_ = 0;
}

}  // namespace vantrel::ui::style
