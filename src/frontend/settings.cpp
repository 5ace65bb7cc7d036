/*
 * Keeps the settings as a sorted map of strings and converts it to and from lines of "key =
 * value". Loading fills the map and remembers the path that saving later writes to; the typed
 * getters parse the stored string on each call. Setting an entry changes memory only, so a caller
 * must save to keep it. The mutex is recursive because some methods call others while holding it.
 */
#include "frontend/settings.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <system_error>

#include "platform/player_file.h"
#include "platform/safe_save.h"

namespace vantrel::frontend {
namespace {

constexpr const char* kHeader =
    "# vantrel settings. Edited by the game's menus; safe to edit by hand while the\n"
    "# game is closed. Delete the file to return to the defaults.\n";

bool is_trimmed_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_trimmed_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_trimmed_blank(s.back())) s.remove_suffix(1);
  return s;
}

// Refuses keys that loading would read back differently: a leading "#" would make the line a
// comment, a "=" would move the split, and outer blanks would be trimmed.
bool key_fits_a_line(const std::string& key) {
  if (key.empty() || key.front() == '#') return false;
  if (key.find_first_of("=\r\n", 0) != std::string::npos || key.find('\0') != std::string::npos) return false;
  return !is_trimmed_blank(key.front()) && !is_trimmed_blank(key.back());
}

bool value_fits_a_line(const std::string& value) {
  return value.find('\r') == std::string::npos && value.find('\n') == std::string::npos &&
         value.find('\0') == std::string::npos;
}

}  // namespace

bool Settings::load(const std::filesystem::path& path, std::string* error) {
  std::lock_guard lock(mutex_);
  path_ = path;
  // The old entries go before the file is read, so a failed load does not keep them.
  values_.clear();
  dirty_ = false;
  const korvo::platform::PlayerFile file = korvo::platform::read_player_file(path, korvo::platform::kTextFileCap);
  if (error) *error = file.unreadable() ? file.message : std::string();
  // A missing file ends here as a success with an empty store; only an unreadable one returns
  // false.
  if (!file) return !file.unreadable();
  std::string_view rest = file.bytes;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = trim(rest.substr(0, end));
    // The last line may lack a newline: the rest then becomes empty and the loop ends.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    // Splits at the first "=", so "a = b=c" gives key "a" and value "b=c". When a key appears
    // twice, the later line wins.
    values_[std::string(trim(line.substr(0, eq)))] = std::string(trim(line.substr(eq + 1)));
  }
  return true;
}

std::string Settings::text() const {
  std::lock_guard lock(mutex_);
  std::string out = kHeader;
  for (const auto& [key, value] : values_) {
    out += key;
    out += " = ";
    out += value;
    out += '\n';
  }
#ifdef _WIN32
  // A text file as Windows editors expect it; the reader takes either.
  std::string crlf;
  for (char c : out) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  out.swap(crlf);
#endif
  return out;
}

bool Settings::save() const {
  std::lock_guard lock(mutex_);
  if (path_.empty()) return false;
  std::error_code ec;
  // The error code keeps a failure from throwing; the result returned is that of the file save
  // alone.
  if (path_.has_parent_path()) std::filesystem::create_directories(path_.parent_path(), ec);
  // text() locks the mutex again on this thread, which only a recursive mutex permits.
  return static_cast<bool>(korvo::platform::save_file_safely(path_, text()));
}

std::string Settings::get(const std::string& key, const std::string& fallback) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  return it == values_.end() ? fallback : it->second;
}

// The words are matched exactly, case included: "On" or an empty value gives the fallback.
bool Settings::get_bool(const std::string& key, bool fallback) const {
  std::string v = get(key, "");
  if (v == "1" || v == "on" || v == "yes" || v == "true") return true;
  if (v == "0" || v == "off" || v == "no" || v == "false") return false;
  return fallback;
}

int32_t Settings::get_int(const std::string& key, int32_t fallback) const {
  std::string v = get(key, "");
  if (v.empty()) return fallback;
  char* end = nullptr;
  errno = 0;
  // Base 0 accepts prefixes: "0x10" is 16 and "010" is 8. Text left after the number, as in
  // "12px", gives the fallback.
  long long parsed = std::strtoll(v.c_str(), &end, 0);
  if (*end != '\0') return fallback;
  // Numbers out of range are clamped, not refused: "3000000000" gives 2147483647. strtoll itself
  // stops at the long long limits, so longer numbers end here too.
  if (parsed > INT32_MAX) return INT32_MAX;
  if (parsed < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(parsed);
}

bool Settings::set(const std::string& key, const std::string& value) {
  if (!key_fits_a_line(key) || !value_fits_a_line(value)) return false;
  std::lock_guard lock(mutex_);
  auto [it, inserted] = values_.try_emplace(key);
  // An unchanged value returns before the dirty flag is touched.
  if (it->second == value) return true;
  it->second = value;
  dirty_ = true;
  return true;
}

std::filesystem::path Settings::path() const {
  std::lock_guard lock(mutex_);
  return path_;
}

bool Settings::dirty() const {
  std::lock_guard lock(mutex_);
  return dirty_;
}

}  // namespace vantrel::frontend
