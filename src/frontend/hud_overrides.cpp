/*
 * Translates the list of HUD overrides to and from its text form, one override a line. Loading
 * reads the whole file, then hands each line to a parser that fills a fresh entry; the first
 * faulty line ends the load. Saving formats the list in order and passes the finished text to
 * save_file_safely. The two directions must stay in step: whatever the formatter writes, the
 * parser has to accept.
 */
#include "frontend/hud_overrides.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/player_file.h"
#include "platform/safe_save.h"

namespace vantrel::hud {
namespace {

// In the order of Anchor's values, since both directions use the index as the value: anchor_name
// reads entry 3 for right, and parse_anchor turns a match at 3 into right.
constexpr const char* kAnchorNames[] = {"auto", "left", "center", "right", "stretch"};
constexpr const char* kExpected = ": expected rect=x0,y0,x1,y1 anchor=... [tcw=...] [full=1]";

// Bits 27-29 of a texture word all set: the reserved pixel format, which
// marks no real texture.
constexpr uint32_t kReservedFormat = 7u << 27;

void set_error(std::string* error, const std::string& text) {
  if (error) *error = text;
}

void add_texture_keys(Override& entry, const std::string& value) {
  std::stringstream items(value);
  std::string item;
  while (std::getline(items, item, ',')) {
    if (item.empty()) continue;
    // Base 0 reads "0x" hex, decimal and octal alike; text that is no number gives key 0.
    uint32_t key = static_cast<uint32_t>(std::strtoul(item.c_str(), nullptr, 0));
    // Folded before the duplicate test, so 0x38000000 and 0x3a001234 together leave a single key
    // 0. The list is then not empty, which keeps the entry from matching any texture.
    if ((key & kReservedFormat) == kReservedFormat) key = 0;
    if (std::find(entry.tcw.begin(), entry.tcw.end(), key) == entry.tcw.end()) entry.tcw.push_back(key);
  }
}

// A coordinate as the file holds it, however long: a whole number as "%.0f"
// writes it (up to 39 digits for a float), or nan, inf, -inf, all of which
// the reader's "%f" takes back.
std::string coordinate_text(float value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  const double wide = value;
  // The first call just measures; the second writes, its closing NUL landing on the string's own
  // terminator. A fraction is lost here: 12.6 is saved as 13.
  const int length = std::snprintf(nullptr, 0, "%.0f", wide);
  if (length <= 0) return "0";
  std::string text(static_cast<size_t>(length), '\0');
  std::snprintf(text.data(), text.size() + 1, "%.0f", wide);
  return text;
}

enum class LineResult { entry, skipped, faulty };

LineResult read_line(std::string line, Override& entry) {
  if (size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
  std::istringstream tokens(line);
  std::string token;
  bool has_rect = false, has_anchor = false;
  // Tokens end at blanks, so a value cannot contain one: "rect=0, 0,64,64" fails at its first
  // token, which holds one number of the four.
  while (tokens >> token) {
    size_t eq = token.find('=');
    if (eq == std::string::npos) return LineResult::faulty;
    std::string key = token.substr(0, eq);
    std::string value = token.substr(eq + 1);
    if (key == "rect") {
      if (std::sscanf(value.c_str(), "%f,%f,%f,%f", &entry.x0, &entry.y0, &entry.x1, &entry.y1) != 4)
        return LineResult::faulty;
      has_rect = true;
    } else if (key == "anchor") {
      if (!parse_anchor(value, entry.anchor)) return LineResult::faulty;
      has_anchor = true;
    } else if (key == "tcw") {
      add_texture_keys(entry, value);
    } else if (key == "full") {
      entry.full = value == "1" || value == "true";
    } else {
      return LineResult::faulty;
    }
  }
  // An override needs both. Having neither means a blank or comment line, or one with just tcw or
  // full, and is no error.
  if (has_rect && has_anchor) return LineResult::entry;
  if (!has_rect && !has_anchor) return LineResult::skipped;
  return LineResult::faulty;
}

std::string format_list(const std::vector<Override>& list) {
  std::string out =
      "# vantrel HUD overrides (docs/HUD.md): rect in the console's 640x480 coordinates\n"
      "# before correction, anchor left|center|right|stretch|auto, tcw = texture words of\n"
      "# the element's pieces (none: any). Later lines win. Edited with F1 in game.\n";
  for (const Override& o : list) {
    out += "rect=" + coordinate_text(o.x0) + ',' + coordinate_text(o.y0) + ',' + coordinate_text(o.x1) + ',' +
           coordinate_text(o.y1);
    out += " anchor=";
    out += anchor_name(o.anchor);
    for (size_t i = 0; i < o.tcw.size(); ++i) {
      char key[16];
      // The prefix matters: without it the reader's base 0 would take the digits as decimal or
      // octal.
      std::snprintf(key, sizeof key, "0x%08x", static_cast<unsigned>(o.tcw[i]));
      out += i == 0 ? " tcw=" : ",";
      out += key;
    }
    if (o.full) out += " full=1";
    out += '\n';
  }
  return out;
}

}  // namespace

const char* anchor_name(Anchor anchor) {
  auto value = static_cast<unsigned>(anchor);
  return value >= 1 && value <= 4 ? kAnchorNames[value] : "auto";
}

bool parse_anchor(const std::string& text, Anchor& out) {
  for (unsigned i = 0; i < 5; ++i) {
    if (text == kAnchorNames[i]) {
      out = static_cast<Anchor>(i);
      return true;
    }
  }
  return false;
}

bool hud_overrides_load(std::vector<Override>& list, const std::filesystem::path& path,
                        std::string* error) {
  const korvo::platform::PlayerFile file = korvo::platform::read_player_file(path, korvo::platform::kTextFileCap);
  if (!file) {
    if (!file.unreadable()) return true;  // no file: no overrides
    set_error(error, file.message);
    return false;
  }
  std::istringstream in(file.bytes);
  std::string line;
  // Blank and comment lines count too, so the number in the message is the one a text editor
  // shows.
  for (size_t number = 1; std::getline(in, line); ++number) {
    Override entry;
    switch (read_line(line, entry)) {
      case LineResult::entry: list.push_back(std::move(entry)); break;
      case LineResult::skipped: break;
      case LineResult::faulty:
        set_error(error, path.string() + ":" + std::to_string(number) + kExpected);
        return false;
    }
  }
  return true;
}

bool hud_overrides_save(const std::vector<Override>& list, const std::filesystem::path& path,
                        std::string* error) {
  korvo::platform::SaveResult saved = korvo::platform::save_file_safely(path, format_list(list));
  switch (saved.failed) {
    case korvo::platform::SaveResult::Failed::nothing: return true;
    case korvo::platform::SaveResult::Failed::write:
      set_error(error, "cannot write " + saved.temp.string());
      return false;
    case korvo::platform::SaveResult::Failed::replace:
      set_error(error, "cannot replace " + path.string() + ": " + saved.system);
      return false;
  }
  return false;
}

}  // namespace vantrel::hud
