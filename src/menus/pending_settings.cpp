#include "menus/pending_settings.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>

namespace vantrel::frontend {

std::string PendingSettings::get(const std::string& key, const std::string& fallback) const {
  auto it = edits_.find(key);
  return it == edits_.end() ? store_->get(key, fallback) : it->second;
}

int PendingSettings::get_int(const std::string& key, int fallback) const {
  const std::string text = get(key, "");
  if (text.empty()) return fallback;
  char* end = nullptr;
  errno = 0;
  // A long long so that the clamp below is the same where long has 32 bits.
  const long long parsed = std::strtoll(text.c_str(), &end, 0);
  if (end == text.c_str() || end != text.c_str() + text.size()) return fallback;
  if (parsed > INT32_MAX) return INT32_MAX;
  if (parsed < INT32_MIN) return INT32_MIN;
  return static_cast<int>(parsed);
}

bool PendingSettings::get_bool(const std::string& key, bool fallback) const {
  const std::string text = get(key, "");
  if (text == "1" || text == "on" || text == "yes" || text == "true") return true;
  if (text == "0" || text == "off" || text == "no" || text == "false") return false;
  return fallback;
}

void PendingSettings::set(const std::string& key, const std::string& value) {
  // A fallback no stored value can equal, so an absent key never matches.
  if (store_->get(key, std::string(1, '\x01')) == value) {
    edits_.erase(key);
  } else {
    edits_[key] = value;
  }
}

bool PendingSettings::has(const std::string& key) const { return edits_.count(key) != 0; }

bool PendingSettings::any() const { return !edits_.empty() || save_owed_; }

bool PendingSettings::apply(std::vector<std::string>* refused) {
  if (refused) refused->clear();
  bool all_stored = true;
  for (auto it = edits_.begin(); it != edits_.end();) {
    if (store_->set(it->first, it->second)) {
      it = edits_.erase(it);
      continue;
    }
    // The file cannot hold it: dropping it would lose the player's choice
    // without a word, so it waits for a value the file can hold.
    all_stored = false;
    if (refused) refused->push_back(it->first);
    ++it;
  }
  const bool saved = store_->save();
  save_owed_ = !saved;
  return saved && all_stored;
}

}  // namespace vantrel::frontend
