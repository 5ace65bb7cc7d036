// The settings pages' edits before the player applies them. Every page reads
// through this layer, so it shows what the player chose even before Apply;
// only apply() reaches the store and the settings file. Used by the one
// thread that drives its menu; the store takes its own lock per call.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "frontend/settings.h"

namespace vantrel::frontend {

class PendingSettings {
 public:
  explicit PendingSettings(Settings* store) : store_(store) {}

  // The pending edit's value, else the store's value or the fallback.
  std::string get(const std::string& key, const std::string& fallback) const;
  // Decimal, octal ("010") or hexadecimal ("0x10") after leading blanks;
  // anything not wholly a number gives the fallback; out-of-range values
  // give the nearest 32-bit limit.
  int get_int(const std::string& key, int fallback) const;
  // "1", "on", "yes", "true" / "0", "off", "no", "false", exactly.
  bool get_bool(const std::string& key, bool fallback) const;

  // Choosing the stored value again drops the key's edit.
  void set(const std::string& key, const std::string& value);
  bool has(const std::string& key) const;
  // True while an edit waits or a failed save is still owed, so Apply stays
  // offered until the file really holds the settings.
  bool any() const;

  // Writes the edits to the store in key order and saves the file. Edits
  // the store refuses (a value with a line break, a malformed key) stay
  // pending and are listed in `refused`; a failed save is owed to the next
  // apply. True only when every edit was stored and the file was written.
  bool apply(std::vector<std::string>* refused = nullptr);

  Settings* store() const { return store_; }

 private:
  Settings* store_;
  std::map<std::string, std::string> edits_;
  bool save_owed_ = false;
};

}  // namespace vantrel::frontend
